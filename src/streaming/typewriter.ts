// Re-paces streamed text to an even speed: `chunkSize` characters every `delayMs` (± jitter).
import { listen, type Unlisten } from '../core/bridge';
import type { ChunkPayload } from '../core/events';

export interface TypewriterOptions {
  chunkSize?: number;
  delayMs?: number;
  jitterMs?: number;
  // Told the whole text received so far at each append, ahead of what is shown.
  onReceive?: (received: string) => void;
}

export interface TypewriterBuffer {
  append(text: string): void;
  finish(): Promise<void>;
  abort(): void;
}

export const TYPEWRITER_DEFAULTS = { chunkSize: 50, delayMs: 50, jitterMs: 10 } as const;

const now = () => performance.now();

function pageHidden(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

// `onUpdate` receives the whole prefix shown so far.
export function createTypewriterBuffer(onUpdate: (shown: string) => void, options: TypewriterOptions = {}): TypewriterBuffer {
  const chunkSize = Math.max(1, options.chunkSize ?? TYPEWRITER_DEFAULTS.chunkSize);
  const delayMs = Math.max(0, options.delayMs ?? TYPEWRITER_DEFAULTS.delayMs);
  const jitterMs = Math.max(0, options.jitterMs ?? TYPEWRITER_DEFAULTS.jitterMs);

  let text = '';
  let shown = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let scheduledAt = 0;
  let aborted = false;
  let waiting: (() => void) | undefined;

  const settle = () => {
    const resolve = waiting;
    waiting = undefined;
    if (typeof document !== 'undefined') document.removeEventListener('visibilitychange', onVisibility);
    resolve?.();
  };

  const reveal = (count: number) => {
    shown = Math.min(text.length, shown + count);
    onUpdate(text.slice(0, shown));
  };

  const schedule = () => {
    const jitter = jitterMs > 0 ? Math.random() * 2 * jitterMs - jitterMs : 0;
    scheduledAt = now();
    timer = setTimeout(step, Math.max(0, delayMs + jitter));
  };

  const advance = (count: number) => {
    reveal(count);
    if (shown < text.length) schedule();
    else settle();
  };

  function step() {
    timer = undefined;
    if (aborted) return;
    // A throttled timer (hidden window) fires late: catch up by the time that passed, so the
    // pace holds in real time and the end is still reached.
    const steps = delayMs > 0 ? Math.floor((now() - scheduledAt) / delayMs) : 1;
    advance(chunkSize * Math.max(1, steps));
  }

  // Nobody watches a hidden page: a waiting finish shows the rest at once instead of waiting
  // for timers the browser may hold back.
  function onVisibility() {
    if (!pageHidden() || !waiting || aborted) return;
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    if (shown < text.length) reveal(text.length - shown);
    settle();
  }

  return {
    append(more: string) {
      if (aborted || more === '') return;
      text += more;
      options.onReceive?.(text);
      if (timer === undefined) advance(chunkSize);
    },
    finish() {
      settle(); // a newer finish replaces a waiting one
      if (aborted || shown >= text.length) return Promise.resolve();
      return new Promise<void>((resolve) => {
        waiting = resolve;
        document.addEventListener('visibilitychange', onVisibility);
        if (pageHidden()) onVisibility();
      });
    },
    abort() {
      aborted = true;
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      settle();
    },
  };
}

export interface TypewriterSubscription {
  buffer: TypewriterBuffer;
  unlisten: Unlisten;
}

// Feeds each chunk event's content into a new typewriter while `mounted.current` holds.
export async function listenWithTypewriter(
  event: string,
  onUpdate: (shown: string) => void,
  mounted: { readonly current: boolean },
  options?: TypewriterOptions,
): Promise<TypewriterSubscription> {
  const buffer = createTypewriterBuffer(onUpdate, options);
  const unlisten = await listen<ChunkPayload>(event, (e) => {
    if (mounted.current && typeof e.payload?.content === 'string') buffer.append(e.payload.content);
  });
  return { buffer, unlisten };
}
