import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, render } from './testing/render';
import { App } from './App';
import { createAppController, type AppController } from './workflow/controller';
import { deferred, fakeCore, settle, type FakeCore } from './workflow/fakeDeps.test-support';
import { settingsWith } from './workflow/fixtures.test-support';

const root = document.documentElement;
let core: FakeCore;
let controller: AppController;

beforeEach(() => {
  root.removeAttribute('data-theme');
  root.removeAttribute('data-mode');
  root.removeAttribute('style');
  core = fakeCore();
  core.reply('get_platform_capabilities', { displayServer: 'x11' });
  core.reply('apply_window_settings', [true, 1]);
});
afterEach(cleanup);

// Parts of the page load as separate chunks: wait (widely) for what they draw.
async function until<T>(what: string, find: () => T | null | undefined): Promise<T> {
  for (let i = 0; i < 500; i++) {
    const found = find();
    if (found) return found;
    await act(() => new Promise((r) => setTimeout(r, 10)));
  }
  throw new Error(`never came: ${what}`);
}

async function mount(settings = settingsWith({ ui: { codingTheme: 'Nord', designTheme: 'QuietLight' } })) {
  core.reply('read_settings', settings);
  controller = createAppController(core.deps);
  render(<App controller={controller} />);
  await act(() => settle(40));
}

describe('App document attributes', () => {
  it('start from the system scheme, then follow the settings', async () => {
    core.deps.prefersLight = () => true;
    core.reply('read_settings', () => new Promise(() => {}));
    render(<App controller={createAppController(core.deps)} />);
    expect(root.getAttribute('data-theme')).toBe('Paper');
    expect(root.getAttribute('data-mode')).toBeNull();
  });

  it('follow a change of mode and theme in the settings', async () => {
    await mount();
    expect([root.getAttribute('data-theme'), root.getAttribute('data-mode')]).toEqual(['Nord', 'coding']);
    // Another part of the page (mode toggle, settings panel) replaces the document.
    act(() =>
      controller.shell.store.set({
        settings: settingsWith({ ui: { mode: 'system-design', designTheme: 'QuietLight', fontScale: 1.2 } }),
      }),
    );
    expect([root.getAttribute('data-theme'), root.getAttribute('data-mode')]).toEqual(['QuietLight', 'system-design']);
    expect(root.style.fontSize).toBe('120%');
    expect(root.style.getPropertyValue('--font-scale')).toBe('1.2');
  });
});

describe('App hotkeys', () => {
  it('a font hotkey from the core persists the scale once per debounce window', async () => {
    await mount();
    await act(async () => {
      core.emit('hotkey-triggered', { action: 'fontUp', state: 'pressed' });
      core.emit('hotkey-triggered', { action: 'fontUp', state: 'pressed' });
      await settle(40);
    });
    const writes = core.calls.filter((c) => c.name === 'persist_settings');
    expect(writes).toHaveLength(1);
    expect(parseFloat(root.style.fontSize)).toBeCloseTo(110);
    expect(controller.shell.store.get().statusText).toBe('Font scale: 110%');
  });

  it('the quit hotkey writes a document saved a moment ago before the program ends', async () => {
    await mount();
    const saved = settingsWith({ ui: { codingTheme: 'Dracula' } });
    act(() => controller.panels.autoSaveSettings(saved));
    await act(async () => {
      core.emit('hotkey-triggered', { action: 'quit', state: 'pressed' });
      await settle(40);
    });
    const tail = core.calls.filter((c) => c.name === 'persist_settings' || c.name === 'quit_app');
    expect(tail.map((c) => c.name)).toEqual(['persist_settings', 'quit_app']);
    expect(tail[0].args.settings).toBe(saved);
  });

  it('the info hotkey toggles the quick reference', async () => {
    await mount();
    act(() => core.emit('hotkey-triggered', 'info'));
    expect(controller.shell.store.get().quickReferenceOpen).toBe(true);
  });
});

describe('App error boundaries', () => {
  const answer = (code: unknown) =>
    ({
      type: 'coding',
      code,
      complexity: { time: 'O(1)', time_explanation: '', space: 'O(1)', space_explanation: '' },
      explanation: [],
      edge_cases: [],
      assumptions: [],
    }) as never;

  it.each([
    [
      'an answer that fails to draw',
      { workflowState: 'Solution', generatedSolution: answer(5) },
      'code.trim is not a function',
      'solution',
    ],
    ['overlay state that fails to draw', { isWindowPickerOpen: true, windowList: null as never }, '', 'overlay'],
  ] as const)('%s shows "Something went wrong" and Reset returns home', async (_name, state, text, where) => {
    const quiet = (await import('vitest')).vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount();
    await act(async () => controller.shell.store.set(state));
    const alert = await until('the error message', () => document.querySelector('[role="alert"]'));
    expect(alert.textContent).toContain('Something went wrong');
    expect(alert.textContent).toContain(text);
    // The answer's own boundary keeps the header and controls; the top one replaces the overlay.
    expect(document.querySelector('header') !== null).toBe(where === 'solution');
    await act(async () => (alert.querySelector('button') as HTMLButtonElement).click());
    expect(document.querySelector('[role="alert"]')).toBeNull();
    expect(controller.shell.store.get()).toMatchObject({
      workflowState: 'Capture',
      generatedSolution: null,
      statusText: 'Session reset',
    });
    quiet.mockRestore();
  });
});

describe('App start-up', () => {
  it('creates the panels only once the window is shown, so their requests never hold up the reveal', async () => {
    const shown = deferred();
    core.deps.window.show = async () => {
      core.calls.push({ name: 'plugin:window|show', args: {} });
      await shown.promise;
    };
    await mount();
    expect(core.names()).toContain('plugin:window|show');
    expect(controller.shell.store.get().windowRevealed).toBe(false);
    expect(document.querySelector('.settings-panel')).toBeNull();
    expect(core.names()).not.toContain('get_models_config');

    await act(async () => shown.resolve(null));
    await until('the settings panel', () => document.querySelector('.settings-panel'));
    const names = core.names();
    expect(names.indexOf('get_models_config')).toBeGreaterThan(names.indexOf('plugin:window|show'));
  });

  it('draws the overlay once the settings are in, already in their theme', async () => {
    const settings = core.hold('read_settings');
    controller = createAppController(core.deps);
    render(<App controller={controller} />);
    await act(() => settle(40));
    expect(core.names()).toContain('read_settings');
    expect(document.querySelector('header')).toBeNull();
    let themeAtFirstDraw: string | null = null;
    const seen = new MutationObserver(() => {
      if (document.querySelector('header') && themeAtFirstDraw === null)
        themeAtFirstDraw = root.getAttribute('data-theme');
    });
    seen.observe(document.body, { childList: true, subtree: true });
    await act(async () => {
      settings.resolve(settingsWith({ ui: { codingTheme: 'Nord' } }));
      await settle(40);
    });
    seen.disconnect();
    expect(document.querySelector('header')).not.toBeNull();
    expect(themeAtFirstDraw).toBe('Nord');
  });

  it('draws the overlay at the fallback reveal when the settings never come', async () => {
    const { vi } = await import('vitest');
    vi.useFakeTimers();
    try {
      core.reply('read_settings', () => new Promise(() => {}));
      controller = createAppController(core.deps);
      render(<App controller={controller} />);
      await act(() => settle(40));
      expect(document.querySelector('header')).toBeNull();
      await act(async () => {
        vi.advanceTimersByTime(3000);
        await settle(40);
      });
      expect(controller.shell.store.get().windowRevealed).toBe(true);
      expect(document.querySelector('header')).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('an answer drawn before its views have loaded appears once they have', async () => {
    await mount();
    const answer = {
      type: 'coding',
      code: 'print(42)',
      complexity: { time: 'O(1)', time_explanation: '', space: 'O(1)', space_explanation: '' },
      explanation: [],
      edge_cases: [],
      assumptions: [],
    } as never;
    await act(async () => controller.shell.store.set({ workflowState: 'Solution', generatedSolution: answer }));
    await until('the code of the answer', () =>
      document.querySelector('.solution-panel')?.textContent?.includes('print(42)') ? true : null,
    );
  });
});
