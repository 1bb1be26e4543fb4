import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen, showWindow } from './bridge';

function installCore(impl: Partial<NonNullable<Window['__TINDREL__']>>) {
  const core = {
    invoke: vi.fn(async () => null),
    listen: vi.fn(async () => async () => {}),
    ...impl,
  };
  window.__TINDREL__ = core as NonNullable<Window['__TINDREL__']>;
  return core;
}

afterEach(() => {
  delete window.__TINDREL__;
});

describe('invoke', () => {
  it('passes name and arguments through and resolves with the reply', async () => {
    const core = installCore({ invoke: vi.fn(async () => ({ ok: 1 })) });
    await expect(invoke('save_api_key', { apiKey: 'k' })).resolves.toEqual({ ok: 1 });
    expect(core.invoke).toHaveBeenCalledWith('save_api_key', { apiKey: 'k' });
  });

  it('sends an empty object when a command takes no arguments', async () => {
    const core = installCore({});
    await invoke('get_screenshot_mode');
    expect(core.invoke).toHaveBeenCalledWith('get_screenshot_mode', {});
  });

  it('turns the core message string into an Error with the same text', async () => {
    installCore({ invoke: vi.fn(() => Promise.reject('Command nope not found')) });
    const error = await invoke('nope').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe('Command nope not found');
  });

  it('fails clearly outside the desktop program', async () => {
    await expect(invoke('get_screenshot_mode')).rejects.toThrow('The Tindrel core is not available in this page');
  });
});

describe('listen', () => {
  it('hands events to the callback and returns the unlisten function', async () => {
    const unlisten = vi.fn(async () => {});
    let deliver: ((e: { event: string; payload: unknown }) => void) | undefined;
    installCore({
      listen: vi.fn(async (_event: string, cb: (e: { event: string; payload: unknown }) => void) => {
        deliver = cb;
        return unlisten;
      }),
    });
    const seen: string[] = [];
    const stop = await listen<{ content: string }>('generate:chunk', (e) => seen.push(e.payload.content));
    deliver!({ event: 'generate:chunk', payload: { content: 'a' } });
    deliver!({ event: 'generate:chunk', payload: { content: 'b' } });
    expect(seen).toEqual(['a', 'b']);
    await stop();
    expect(unlisten).toHaveBeenCalledOnce();
  });
});

describe('showWindow', () => {
  it('uses the window-show built-in', async () => {
    const core = installCore({});
    await showWindow();
    expect(core.invoke).toHaveBeenCalledWith('plugin:window|show', {});
  });
});
