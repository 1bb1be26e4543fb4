// Re-paces streamed text to an even speed: `chunkSize` characters every `delayMs` (± jitter).
import { listen, type Unlisten } from '../bridge/transport';
import type { ChunkPayload } from '../bridge/events';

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
export function createTypewriterBuffer(
  onUpdate: (shown: string) => void,
  options: TypewriterOptions = {},
): TypewriterBuffer {
  const chunkSize = Math.max(1, options.chunkSize ?? TYPEWRITER_DEFAULTS.chunkSize);
  const delayMs = Math.max(0, options.delayMs ?? TYPEWRITER_DEFAULTS.delayMs);
  const jitterMs = Math.max(0, options.jitterMs ?? TYPEWRITER_DEFAULTS.jitterMs);

  let text = '';
  let shown = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  // When the scheduled step is due. Steps keep to a timeline rather than waiting after each
  // other: the time a step takes (drawing what it shows) is not added to the pace.
  let dueAt = 0;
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

  // `from`: when the step that just ran was due.
  const schedule = (from: number) => {
    const jitter = jitterMs > 0 ? Math.random() * 2 * jitterMs - jitterMs : 0;
    dueAt = from + Math.max(0, delayMs + jitter);
    timer = setTimeout(step, Math.max(0, dueAt - now()));
  };

  const advance = (count: number, from: number) => {
    reveal(count);
    if (shown < text.length) schedule(from);
    else settle();
  };

  function step() {
    timer = undefined;
    if (aborted) return;
    // A timer that fires late (a hidden window's are held back, a busy page's wait for the task
    // before) is caught up with by the steps that were due meanwhile, so the pace holds in real
    // time and the end is still reached.
    const late = delayMs > 0 ? Math.floor(Math.max(0, now() - dueAt) / delayMs) : 0;
    advance(chunkSize * (1 + late), dueAt + late * delayMs);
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
      if (timer === undefined) advance(chunkSize, now());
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
