// The shell's dependencies in the desktop program's page.
import { invoke, listen } from '../core/bridge';
import type { ShellDeps, TypewriterBuffer, Unlisten } from './deps';
import { createPacedBuffer } from './pacedBuffer';

function onWindowEvent(name: string) {
  return (cb: () => void): Promise<Unlisten> => listen(name, () => cb());
}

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
      show: () => invoke('plugin:window|show'),
      scaleFactor: () => invoke<number>('plugin:window|scale_factor'),
      outerPosition: () => invoke<{ x: number; y: number }>('plugin:window|outer_position'),
      outerSize: () => invoke<{ width: number; height: number }>('plugin:window|outer_size'),
      onMoved: onWindowEvent('window-moved'),
      onResized: onWindowEvent('window-resized'),
    },
    getVersion: () => invoke<string>('plugin:app|version'),
    frame: () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())),
    now: () => Date.now(),
    console,
    root: document.documentElement,
    userAgent: navigator.userAgent,
    prefersLight: () => window.matchMedia?.('(prefers-color-scheme: light)').matches ?? false,
  };
}
