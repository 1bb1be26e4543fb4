// The shell's dependencies in the desktop program's page.
import { currentWindow, getVersion, invoke, listen } from '../core';
import { listenWithTypewriter } from '../streaming';
import type { ShellDeps } from './deps';

export function realDeps(): ShellDeps {
  return {
    invoke: (name, args) => invoke(name, args),
    listen: (event, cb) => listen(event, cb),
    listenWithTypewriter: (event, onUpdate, mounted) =>
      listenWithTypewriter(event, onUpdate, { get current() { return mounted(); } }),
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
