// The shell's dependencies in the desktop program's page.
import { commands, currentWindow, getVersion, listen } from '../core';
import { listenWithTypewriter } from '../streaming/typewriter';
import type { ShellDeps } from './deps';

// A hidden window may get no display frames at all; the reveal waits for frames while the
// window is still hidden, so a frame that does not come within 100 ms is not waited for.
function nextFrame(): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, 100);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

export function realDeps(): ShellDeps {
  return {
    core: commands,
    listen: (event, cb) => listen(event, cb),
    listenWithTypewriter: (event, onUpdate, mounted, onReceive) =>
      listenWithTypewriter(
        event,
        onUpdate,
        {
          get current() {
            return mounted();
          },
        },
        { onReceive },
      ),
    window: {
      show: () => currentWindow.show(),
      scaleFactor: () => currentWindow.scaleFactor(),
      outerPosition: () => currentWindow.outerPosition(),
      outerSize: () => currentWindow.outerSize(),
      onMoved: (cb) => currentWindow.onMoved(() => cb()),
      onResized: (cb) => currentWindow.onResized(() => cb()),
      setPosition: (x, y) => currentWindow.setPosition(x, y),
      currentMonitor: async () => {
        const m = await currentWindow.currentMonitor();
        if (!m) return null;
        const area = m.workArea ?? { position: m.position, size: m.size };
        return { x: area.position.x, y: area.position.y, width: area.size.width, height: area.size.height };
      },
    },
    getVersion,
    frame: nextFrame,
    now: () => Date.now(),
    console,
    root: document.documentElement,
    userAgent: navigator.userAgent,
    prefersLight: () => window.matchMedia?.('(prefers-color-scheme: light)').matches ?? false,
  };
}
