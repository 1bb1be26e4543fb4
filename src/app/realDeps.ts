// The shell's dependencies in the desktop program's page.
import { currentWindow, getVersion, invoke, listen } from '../core';
import type { ShellDeps, TypewriterBuffer } from './deps';
import { createPacedBuffer } from './pacedBuffer';

export function realDeps(): ShellDeps {
  return {
    invoke: (name, args) => invoke(name, args),
    listen: (event, cb) => listen(event, cb),
    async listenWithTypewriter(event, onUpdate, mounted) {
      const buffer: TypewriterBuffer = createPacedBuffer(onUpdate);
      const unlisten = await listen<{ content?: string }>(event, (e) => {
        if (mounted()) buffer.append(e.payload?.content ?? '');
      });
      return { buffer, unlisten };
    },
    window: {
      show: () => currentWindow.show(),
      scaleFactor: () => currentWindow.scaleFactor(),
      outerPosition: () => currentWindow.outerPosition(),
      outerSize: () => currentWindow.outerSize(),
      onMoved: (cb) => currentWindow.onMoved(() => cb()),
      onResized: (cb) => currentWindow.onResized(() => cb()),
    },
    getVersion,
    frame: () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())),
    now: () => Date.now(),
    console,
    root: document.documentElement,
    userAgent: navigator.userAgent,
    prefersLight: () => window.matchMedia?.('(prefers-color-scheme: light)').matches ?? false,
  };
}
