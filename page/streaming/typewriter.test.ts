import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTypewriterBuffer, listenWithTypewriter } from './typewriter';
import type { CoreEvent } from '../bridge/transport';

const text = (n: number, c = 'x') => c.repeat(n);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(Math, 'random').mockReturnValue(0.5); // no jitter
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__TINDREL__;
});

function recorder() {
  const lengths: number[] = [];
  const buffer = (options?: Parameters<typeof createTypewriterBuffer>[1]) =>
    createTypewriterBuffer((shown) => lengths.push(shown.length), options);
  return { lengths, buffer };
}

const settled = async (p: Promise<void>) => {
  let done = false;
  void p.then(() => (done = true));
  await Promise.resolve();
  await Promise.resolve();
  return done;
};

describe('typewriter pace', () => {
  it('shows 50 characters at once, then 50 more about every 50 ms', async () => {
    const { lengths, buffer } = recorder();
    const tw = buffer();
    tw.append(text(120));
    expect(lengths).toEqual([50]);
    vi.advanceTimersByTime(49);
    expect(lengths).toEqual([50]);
    vi.advanceTimersByTime(1);
    expect(lengths).toEqual([50, 100]);
    vi.advanceTimersByTime(50);
    expect(lengths).toEqual([50, 100, 120]);
    vi.advanceTimersByTime(500);
    expect(lengths).toEqual([50, 100, 120]);
    expect(await settled(tw.finish())).toBe(true);
  });

  it('hands over the whole prefix, never a delta', () => {
    const shown: string[] = [];
    const tw = createTypewriterBuffer((s) => shown.push(s), { chunkSize: 3 });
    tw.append('abcdefg');
    vi.advanceTimersByTime(200);
    expect(shown).toEqual(['abc', 'abcdef', 'abcdefg']);
  });

  it('tells the whole received text at each append, ahead of the pace, and nothing after abort', () => {
    const shown: string[] = [];
    const received: string[] = [];
    const tw = createTypewriterBuffer((s) => shown.push(s), { chunkSize: 3, onReceive: (t) => received.push(t) });
    tw.append('abcdefg');
    tw.append('hi');
    expect(received).toEqual(['abcdefg', 'abcdefghi']);
    expect(shown).toEqual(['abc']);
    tw.abort();
    tw.append('jk');
    expect(received).toHaveLength(2);
  });

  it.each([
    [0, 40],
    [0.9999, 59],
  ])('with random %s the step waits %s ms', (random, delay) => {
    vi.spyOn(Math, 'random').mockReturnValue(random);
    const { lengths, buffer } = recorder();
    buffer().append(text(100));
    vi.advanceTimersByTime(delay - 1);
    expect(lengths).toEqual([50]);
    vi.advanceTimersByTime(1);
    expect(lengths).toEqual([50, 100]);
  });

  it('adds text while stepping without an extra step, and starts at once again when idle', () => {
    const { lengths, buffer } = recorder();
    const tw = buffer();
    tw.append(text(60));
    tw.append(text(60));
    expect(lengths).toEqual([50]);
    vi.advanceTimersByTime(150);
    expect(lengths).toEqual([50, 100, 120]);
    tw.append(text(10));
    expect(lengths).toEqual([50, 100, 120, 130]);
  });

  it('catches up by the time that passed when a timer fires late', () => {
    const { lengths, buffer } = recorder();
    const tw = buffer();
    tw.append(text(5000));
    const t0 = performance.now();
    vi.spyOn(performance, 'now').mockReturnValue(t0 + 1000); // the timer was held back for a second
    vi.advanceTimersByTime(50);
    expect(lengths).toEqual([50, 50 + 20 * 50]);
  });

  it('keeps its pace when each step takes time to draw', () => {
    // The page's clock runs ahead of the timers by the 5 ms each update takes.
    let spent = 0;
    const t0 = performance.now();
    vi.spyOn(performance, 'now').mockImplementation(() => t0 + vi.getMockedSystemTime()!.getTime() - start + spent);
    const start = Date.now();
    const lengths: number[] = [];
    const tw = createTypewriterBuffer((shown) => {
      lengths.push(shown.length);
      spent += 5;
    });
    tw.append(text(5000));
    while (performance.now() - t0 < 1000) vi.advanceTimersByTime(1);
    // One step at once and one per 50 ms since: 21 steps in a second, not 19.
    expect(lengths.at(-1)).toBe(21 * 50);
  });
});

describe('finish and abort', () => {
  it('finish waits for the rest at the same pace, including text appended meanwhile', async () => {
    const { lengths, buffer } = recorder();
    const tw = buffer();
    tw.append(text(120));
    const done = tw.finish();
    tw.append(text(100));
    vi.advanceTimersByTime(100);
    expect(await settled(done)).toBe(false);
    vi.advanceTimersByTime(100);
    expect(lengths.at(-1)).toBe(220);
    expect(await settled(done)).toBe(true);
  });

  it('finish resolves at once when caught up or aborted; a second finish releases the first', async () => {
    const { buffer } = recorder();
    const idle = buffer();
    idle.append(text(10));
    expect(await settled(idle.finish())).toBe(true);
    expect(await settled(buffer().finish())).toBe(true);

    const stepping = buffer();
    stepping.append(text(500));
    const first = stepping.finish();
    const second = stepping.finish();
    expect(await settled(first)).toBe(true);
    expect(await settled(second)).toBe(false);
    stepping.abort();
    expect(await settled(second)).toBe(true);
    expect(await settled(stepping.finish())).toBe(true);
  });

  it('abort stops every update and ignores later text', async () => {
    const { lengths, buffer } = recorder();
    const tw = buffer();
    tw.append(text(500));
    vi.advanceTimersByTime(50);
    tw.abort();
    tw.append(text(10));
    vi.advanceTimersByTime(1000);
    expect(lengths).toEqual([50, 100]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a finish on a hidden page shows the rest at once and settles', async () => {
    const { lengths, buffer } = recorder();
    const tw = buffer();
    tw.append(text(27000));
    const done = tw.finish();
    expect(await settled(done)).toBe(false);
    const state = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(await settled(done)).toBe(true);
    expect(lengths.at(-1)).toBe(27000);
    expect(vi.getTimerCount()).toBe(0);
    tw.append(text(100));
    expect(await settled(tw.finish())).toBe(true);
    state.mockRestore();
  });
});

describe('listenWithTypewriter', () => {
  it('appends chunk contents while mounted and hands back the unlisten', async () => {
    let deliver: ((e: CoreEvent<unknown>) => void) | undefined;
    const unlisten = vi.fn(async () => {});
    window.__TINDREL__ = {
      invoke: vi.fn(),
      listen: vi.fn(async (_event: string, cb: (e: CoreEvent<unknown>) => void) => {
        deliver = cb;
        return unlisten;
      }),
    };
    const shown: string[] = [];
    const mounted = { current: true };
    const sub = await listenWithTypewriter('generate:chunk', (s) => shown.push(s), mounted);
    expect(window.__TINDREL__.listen).toHaveBeenCalledWith('generate:chunk', expect.any(Function));
    deliver!({ event: 'generate:chunk', payload: { content: '{"code": ' } });
    deliver!({ event: 'generate:chunk', payload: { content: '"x"' } });
    mounted.current = false;
    deliver!({ event: 'generate:chunk', payload: { content: '}' } });
    await sub.buffer.finish();
    expect(shown.at(-1)).toBe('{"code": "x"');
    await sub.unlisten();
    expect(unlisten).toHaveBeenCalledOnce();
  });
});
