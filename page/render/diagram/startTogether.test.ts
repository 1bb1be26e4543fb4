import { afterEach, describe, expect, it, vi } from 'vitest';
import { startTogether } from './startTogether';

afterEach(() => vi.useRealTimers());

describe('startTogether', () => {
  it('runs what one task started in one task, in order, past a run that throws', async () => {
    const order: string[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    startTogether(0, () => {
      order.push('a');
      queueMicrotask(() => order.push('after a'));
    });
    startTogether(0, () => {
      throw new Error('b failed');
    });
    startTogether(0, () => order.push('c'));
    await new Promise((r) => setTimeout(r, 20));
    expect(order).toEqual(['a', 'c', 'after a']);
    expect(error).toHaveBeenCalledTimes(1);
  });

  it('lets a run started in a later task wait its whole delay, and drops a cancelled run', async () => {
    vi.useFakeTimers();
    const ran: string[] = [];
    startTogether(50, () => ran.push('first'));
    const cancel = startTogether(50, () => ran.push('cancelled'));
    cancel();
    await Promise.resolve();
    vi.advanceTimersByTime(30);
    startTogether(50, () => ran.push('later'));
    vi.advanceTimersByTime(20);
    expect(ran).toEqual(['first']);
    vi.advanceTimersByTime(30);
    expect(ran).toEqual(['first', 'later']);
  });
});
