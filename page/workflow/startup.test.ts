import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppController, type AppController } from './controller';
import { fail, fakeCore, settle, type FakeCore } from './fakeDeps.test-support';
import { settingsWith } from './fixtures.test-support';
import type { Settings } from './settings';

const SETTINGS: Settings = settingsWith({
  ui: { mode: 'coding', codingTheme: 'Nord', designTheme: 'Paper', currentTransparency: 3 },
  llm: { model: 'gpt-5.4' },
  privacy: { windowsExcludeFromCapture: false, overlayDefaultEnabled: true },
});

let core: FakeCore;
let app: AppController;

function start(replies: Record<string, unknown> = {}, userAgent?: string) {
  core = fakeCore(userAgent ? { userAgent } : {});
  core.reply('get_platform_capabilities', { displayServer: 'x11' });
  core.reply('get_screenshot_mode', false);
  core.reply('read_settings', () => structuredClone(SETTINGS));
  core.reply('apply_window_settings', [true, 0.3]);
  core.reply('check_latest_version', ' 1.5.0\n');
  core.reply('get_api_key', '••••••••••••••••');
  core.reply('get_claude_api_key', '');
  for (const [name, reply] of Object.entries(replies)) core.reply(name, reply);
  app = createAppController(core.deps);
  app.start();
}

const state = () => app.shell.store.get();
const root = document.documentElement;

beforeEach(() => {
  vi.useFakeTimers();
  root.removeAttribute('style');
  root.removeAttribute('data-theme');
});
afterEach(() => {
  app?.dispose();
  vi.useRealTimers();
});

describe('start-up', () => {
  it('sends its first requests in order, then the rest as replies arrive', async () => {
    start();
    expect(core.names()).toEqual([
      'get_platform_capabilities',
      'get_api_key',
      'get_claude_api_key',
      'get_key_status',
      'plugin:app|version',
      'check_latest_version',
      'apply_window_settings',
    ]);
    await settle();
    expect(core.names().slice(7, 9)).toEqual(['get_screenshot_mode', 'read_settings']);
    expect(core.listeners('hotkey-triggered')).toBe(1);
    expect(core.listeners('hotkey-conflicts')).toBe(1);
    expect(core.listeners('hotkey-registration-results')).toBe(1);
    expect(state()).toMatchObject({
      settingsLoaded: true,
      windowSettingsApplied: true,
      statusText: 'Settings loaded successfully',
      latestVersion: '1.5.0',
      appVersion: '1.4.1',
      hasOpenaiKey: true,
      hasClaudeKey: false,
      // Without native exclusion the saved default decides.
      privacyOn: true,
      nativeAntiCapture: false,
    });
    expect(state().settings?.ui.codingTheme).toBe('Nord');
  });

  it('reveals two frames after both milestones, and again at the fallback', async () => {
    start();
    await settle();
    expect(core.names().filter((n) => n === 'plugin:window|show')).toHaveLength(1);
    expect(root.style.opacity).toBe('1');
    expect(state().windowRevealed).toBe(true);
    vi.advanceTimersByTime(3000);
    await settle();
    expect(core.names().filter((n) => n === 'plugin:window|show')).toHaveLength(2);
  });

  it('waits for its two frames before the show however late they come, up to the fallback', async () => {
    const frames: Array<() => void> = [];
    const startWithFrames = () => {
      core = fakeCore({ frameBeforeShow: () => new Promise<void>((resolve) => frames.push(resolve)) });
      core.reply('read_settings', () => structuredClone(SETTINGS));
      core.reply('apply_window_settings', [true, 0.3]);
      app = createAppController(core.deps);
      app.start();
    };
    const shows = () => core.names().filter((n) => n === 'plugin:window|show').length;
    startWithFrames();
    await settle();
    vi.advanceTimersByTime(1000);
    await settle();
    expect(shows()).toBe(0);
    frames.shift()!();
    await settle();
    expect(shows()).toBe(0);
    frames.shift()!();
    await settle();
    expect(shows()).toBe(1);

    // Frames that never come: the fallback shows the window.
    app.dispose();
    startWithFrames();
    await settle();
    vi.advanceTimersByTime(2999);
    await settle();
    expect(shows()).toBe(0);
    vi.advanceTimersByTime(1);
    await settle();
    expect(shows()).toBe(1);
  });

  it('a failed settings read shows its status and still reveals by the fallback deadline', async () => {
    start({
      read_settings: fail('Failed to parse settings: expected value at line 1 column 1'),
      apply_window_settings: () => new Promise(() => {}),
    });
    await settle();
    expect(state().statusText).toBe(
      'Error loading settings: Failed to parse settings: expected value at line 1 column 1',
    );
    expect(state().settings).toBeNull();
    expect(state().settingsLoaded).toBe(true);
    expect(core.names()).not.toContain('plugin:window|show');
    vi.advanceTimersByTime(2999);
    await settle();
    expect(core.names()).not.toContain('plugin:window|show');
    vi.advanceTimersByTime(1);
    await settle();
    expect(core.names()).toContain('plugin:window|show');
    expect(root.style.opacity).toBe('1');
  });

  it.each<[string, Record<string, unknown>, string, string[]]>([
    [
      'a retired id mapped by the core',
      { migrate_model: 'claude-sonnet-4-5' },
      'claude-sonnet-4-5',
      ['claude-sonnet-4-5'],
    ],
    ['an id the core does not map', { migrate_model: null }, 'gpt-5.4', ['gpt-5.4']],
    ['a failed migration', { migrate_model: fail('boom') }, 'gpt-5.4', ['gpt-5.4']],
    [
      'a failed persist after migration',
      { migrate_model: 'claude-opus-4-6', persist_settings: fail('Failed to write settings file: x') },
      'gpt-5.4',
      ['claude-opus-4-6', 'gpt-5.4'],
    ],
  ])('migrates the model: %s', async (_name, replies, model, persisted) => {
    const old = structuredClone(SETTINGS);
    old.llm.model = 'gpt-4o';
    const writes: string[] = [];
    start({
      read_settings: () => structuredClone(old),
      persist_settings: (args: { settings: Settings }) => {
        writes.push(args.settings.llm.model!);
        const p = replies.persist_settings as (() => Promise<never>) | undefined;
        return p ? p() : null;
      },
      ...Object.fromEntries(Object.entries(replies).filter(([k]) => k !== 'persist_settings')),
    });
    await settle(40);
    expect(core.argsOf('migrate_model')).toEqual({ modelId: 'gpt-4o' });
    expect(writes).toEqual(persisted);
    expect(state().settings?.llm.model).toBe(model);
    expect(state().statusText).toBe('Settings loaded successfully');
  });

  it('leaves a known model alone', async () => {
    start();
    await settle();
    expect(core.names()).not.toContain('migrate_model');
    expect(core.names()).not.toContain('persist_settings');
  });

  it.each<[string, unknown, boolean, boolean, boolean]>([
    // [name, capabilities reply, native, anti-capture call, privacy]
    ['win32 switches exclusion on from the setting', { displayServer: 'win32' }, true, true, false],
    ['x11 takes the overlay default', { displayServer: 'x11' }, false, false, true],
    ['wayland takes it too', { displayServer: 'wayland' }, false, false, true],
    ['a reply without displayServer', {}, false, false, true],
  ])('%s', async (_name, caps, native, called, privacy) => {
    start({ get_platform_capabilities: caps });
    await settle();
    expect(state().nativeAntiCapture).toBe(native);
    expect(state().waylandSession).toBe((caps as { displayServer?: string }).displayServer === 'wayland');
    expect(core.names().includes('set_windows_anti_capture')).toBe(called);
    if (called) expect(core.argsOf('set_windows_anti_capture')).toEqual({ enabled: false });
    expect(state().privacyOn).toBe(privacy);
  });

  it.each<[string, number, string]>([
    ['Linux keeps the window opaque', 0.3, 'Mozilla/5.0 (X11; Linux x86_64)'],
    ['elsewhere the reply is applied', 0.3, 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)'],
  ])('%s', async (_name, opacity, ua) => {
    start({ apply_window_settings: [true, opacity] }, ua);
    await settle();
    const linux = ua.includes('Linux');
    expect(root.style.getPropertyValue('--bg-opacity')).toBe(linux ? '1' : '0.3');
    expect(root.style.getPropertyValue('--bg-force-refresh')).toBe('0.999');
  });

  it('a failed window-settings call is logged and the reveal still comes', async () => {
    start({ apply_window_settings: fail('Failed to set window size: x') });
    await settle();
    expect(core.logs.some((l) => l.startsWith('Error applying window settings:'))).toBe(true);
    expect(core.names()).toContain('plugin:window|show');
  });

  it('saves the geometry once, 500 ms after the last move or resize, in logical units', async () => {
    start();
    await settle();
    core.emit('test:moved', {});
    vi.advanceTimersByTime(400);
    core.emit('test:resized', {});
    vi.advanceTimersByTime(499);
    await settle();
    expect(core.names()).not.toContain('save_window_geometry');
    vi.advanceTimersByTime(1);
    await settle();
    expect(core.calls.filter((c) => c.name === 'save_window_geometry').map((c) => c.args)).toEqual([
      { x: 101, y: 50, width: 501, height: 800 },
    ]);
  });

  it('shows the conflict toast for 10 s after the last conflict event', async () => {
    start();
    await settle();
    const conflict = { hotkey: 'Ctrl+Alt+W', action: 'captureWindow', timestamp: '1700000000' };
    core.emit('hotkey-conflicts', [conflict]);
    expect(state()).toMatchObject({ showConflictToast: true, hotkeyConflicts: [conflict] });
    vi.advanceTimersByTime(9000);
    core.emit('hotkey-conflicts', [conflict, conflict]);
    vi.advanceTimersByTime(9999);
    expect(state().showConflictToast).toBe(true);
    vi.advanceTimersByTime(1);
    expect(state().showConflictToast).toBe(false);
    expect(state().hotkeyConflicts).toHaveLength(2);
  });

  it('says once, after the settings status, that the hotkeys need the focus', async () => {
    const message =
      'Hotkeys work only while the overlay has the focus: this Wayland session offers no global shortcuts';
    start();
    await settle();
    expect(core.listeners('hotkeys-need-focus')).toBe(1);
    // The event can come before the settings are in: their status line would replace it.
    app.shell.store.set({ settingsLoaded: false, statusText: '' });
    core.emit('hotkeys-need-focus', null);
    expect(state().statusText).toBe('');
    app.shell.setStatusText('Settings loaded successfully');
    app.shell.store.set({ settingsLoaded: true });
    expect(state()).toMatchObject({ statusText: message, statusLevel: 'warning' });

    app.shell.showInfo('Session reset');
    core.emit('hotkeys-need-focus', null);
    app.shell.store.set({ settingsLoaded: true });
    expect(state().statusText).toBe('Session reset');
  });

  it('says it at once when the settings are in already', async () => {
    start();
    await settle();
    core.emit('hotkeys-need-focus', null);
    expect(state().statusText).toBe(
      'Hotkeys work only while the overlay has the focus: this Wayland session offers no global shortcuts',
    );
  });

  it('on an exit request writes the document waiting for its auto-save, then quits', async () => {
    start();
    await settle();
    expect(core.listeners('exit-requested')).toBe(1);
    const changed = settingsWith({ ui: { codingTheme: 'Dracula' } });
    app.panels.autoSaveSettings(changed);
    core.emit('exit-requested', null);
    await settle();
    const names = core.names();
    expect(names.slice(-2)).toEqual(['persist_settings', 'quit_app']);
    expect(core.calls.find((c) => c.name === 'persist_settings')?.args.settings).toEqual(changed);

    // Nothing waiting: straight to quit.
    core.emit('exit-requested', null);
    await settle();
    expect(core.names().slice(-1)).toEqual(['quit_app']);
    expect(core.names().filter((n) => n === 'persist_settings')).toHaveLength(1);
  });

  it('hands hotkey events to the installed handler and stops listening when disposed', async () => {
    start();
    await settle();
    const seen: unknown[] = [];
    app.hotkeyHandler.current = (p) => seen.push(p);
    core.emit('hotkey-triggered', { action: 'reset', state: 'pressed' });
    expect(seen).toEqual([{ action: 'reset', state: 'pressed' }]);
    app.dispose();
    expect(core.listeners('hotkey-triggered')).toBe(0);
    expect(core.listeners('test:moved')).toBe(0);
  });
});
