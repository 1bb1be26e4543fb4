// The shell's dependencies in the desktop program's page.
import { commands, currentWindow, getVersion, listen } from '../bridge';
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

// A window mapped unseen gives its page frames (the page is visible), but a page that composites
// its frames may take a second or more for its first one; shown before it, the window would show
// its bare background until then. The reveal's own fallback ends a wait for a frame that never
// comes.
function nextFrameBeforeShow(): Promise<void> {
  if (document.visibilityState !== 'visible') return nextFrame();
  return new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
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
    frameBeforeShow: nextFrameBeforeShow,
    now: () => Date.now(),
    console,
    root: document.documentElement,
    userAgent: navigator.userAgent,
    prefersLight: () => window.matchMedia?.('(prefers-color-scheme: light)').matches ?? false,
  };
}
