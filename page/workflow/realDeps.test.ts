import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { realDeps } from './realDeps';

// The page's display frames, run when the test says so.
let frames: FrameRequestCallback[] = [];
let visibility: DocumentVisibilityState = 'visible';

beforeEach(() => {
  vi.useFakeTimers();
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(document, 'visibilityState');
});

// Whether the promise has settled once the microtasks have run.
async function settled(p: Promise<void>): Promise<boolean> {
  let done = false;
  void p.then(() => (done = true));
  for (let i = 0; i < 5; i++) await Promise.resolve();
  return done;
}

describe('display frames', () => {
  // A page mapped unseen gets its frames, only maybe late; a hidden one gets none.
  it.each<[string, 'frame' | 'frameBeforeShow', DocumentVisibilityState, boolean]>([
    ['a frame of a visible page is given up after 100 ms', 'frame', 'visible', true],
    ['a frame of a hidden page is given up after 100 ms', 'frame', 'hidden', true],
    ["the reveal's frame of a hidden page is given up after 100 ms", 'frameBeforeShow', 'hidden', true],
    ["the reveal's frame of a visible page is waited for", 'frameBeforeShow', 'visible', false],
  ])('%s', async (_name, which, state, givesUp) => {
    visibility = state;
    const wait = realDeps()[which]();
    vi.advanceTimersByTime(99);
    expect(await settled(wait)).toBe(false);
    vi.advanceTimersByTime(5000);
    expect(await settled(wait)).toBe(givesUp);
    for (const f of frames.splice(0)) f(0);
    expect(await settled(wait)).toBe(true);
  });
});
