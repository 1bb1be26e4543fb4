// Stand-in for the streaming module's typewriter until it is merged: same operations, 50
// characters about every 50 ms, `finish` waits for the display.
import type { TypewriterBuffer } from './deps';

export function createPacedBuffer(onUpdate: (shown: string) => void): TypewriterBuffer {
  let text = '';
  let shown = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let aborted = false;
  let waiting: (() => void) | null = null;
  const settle = () => {
    const w = waiting;
    waiting = null;
    w?.();
  };
  const step = () => {
    timer = null;
    if (aborted) return;
    shown = Math.min(text.length, shown + 50);
    onUpdate(text.slice(0, shown));
    if (shown < text.length) timer = setTimeout(step, 40 + Math.random() * 20);
    else settle();
  };
  return {
    append(t) {
      if (aborted) return;
      text += t;
      if (timer === null && shown < text.length) step();
    },
    finish() {
      settle();
      if (aborted || shown >= text.length) return Promise.resolve();
      return new Promise<void>((resolve) => {
        waiting = resolve;
      });
    },
    abort() {
      aborted = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      settle();
    },
  };
}
