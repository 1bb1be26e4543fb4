import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPanelHost } from './panelHost';
import { createShell } from './shellState';
import { fail, fakeCore, settle, type FakeCore } from './fakeDeps.test-support';
import { settingsWith } from './fixtures.test-support';
import type { Settings } from './settings';

function setup() {
  const core = fakeCore();
  const shell = createShell(core.deps);
  shell.store.set({ settings: settingsWith() });
  return { core, shell, host: createPanelHost(shell) };
}
const writes = (core: FakeCore) =>
  core.calls.filter((c) => c.name === 'persist_settings').map((c) => c.args.settings as Settings);

describe('auto-save of the settings', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('applies at once and writes only the last of two saves, 500 ms after it', async () => {
    const { core, shell, host } = setup();
    const first = settingsWith({ ui: { codingTheme: 'Nord' } });
    const second = settingsWith({ ui: { codingTheme: 'Dracula' } });
    host.autoSaveSettings(first);
    expect(shell.store.get().settings).toBe(first);
    vi.advanceTimersByTime(300);
    host.autoSaveSettings(second);
    vi.advanceTimersByTime(499);
    expect(writes(core)).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(writes(core)).toEqual([second]);
  });

  it('a flush writes the waiting document at once and the timer then writes nothing more', async () => {
    const { core, host } = setup();
    const saved = settingsWith({ ui: { codingTheme: 'Nord' } });
    await host.flushSettings();
    expect(writes(core)).toEqual([]);
    host.autoSaveSettings(saved);
    vi.advanceTimersByTime(100);
    await host.flushSettings();
    expect(writes(core)).toEqual([saved]);
    vi.advanceTimersByTime(1000);
    await host.flushSettings();
    expect(writes(core)).toEqual([saved]);
  });

  it('a flush whose write is refused logs it and still resolves', async () => {
    const { core, host } = setup();
    core.reply('persist_settings', fail('Settings validation failed'));
    host.autoSaveSettings(settingsWith());
    await expect(host.flushSettings()).resolves.toBeUndefined();
    expect(core.logs).toEqual(['Error auto-saving settings: Settings validation failed']);
  });

  it('switches anti-capture on win32 only when the field changed', async () => {
    const { core, shell, host } = setup();
    shell.store.set({ nativeAntiCapture: true });
    host.autoSaveSettings(settingsWith({ ui: { fontScale: 1.2 } }));
    host.autoSaveSettings(settingsWith({ privacy: { windowsExcludeFromCapture: false } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(core.calls.filter((c) => c.name === 'set_windows_anti_capture').map((c) => c.args)).toEqual([
      { enabled: false },
    ]);
  });
});

describe('hotkey save', () => {
  it('persists, then registers, then says so', async () => {
    const { core, shell, host } = setup();
    const hotkeys = { ...settingsWith().hotkeys, fontUp: 'Ctrl+Shift+=' };
    await host.saveHotkeys(hotkeys);
    expect(core.names().filter((n) => n === 'persist_settings' || n === 'register_all_hotkeys')).toEqual([
      'persist_settings',
      'register_all_hotkeys',
    ]);
    expect(writes(core)[0].hotkeys.fontUp).toBe('Ctrl+Shift+=');
    expect(shell.store.get().settings?.hotkeys.fontUp).toBe('Ctrl+Shift+=');
    expect(shell.store.get().statusText).toBe('Hotkeys saved successfully');
  });

  it('reports a refused document and registers nothing', async () => {
    const { core, shell, host } = setup();
    core.reply('persist_settings', fail("Settings validation failed:\nInvalid hotkey format for debug: 'Q'."));
    await host.saveHotkeys(settingsWith().hotkeys);
    expect(core.names()).not.toContain('register_all_hotkeys');
    expect(shell.store.get().statusText).toMatch(/^Error saving hotkeys: Settings validation failed:/);
  });
});

describe('provider keys', () => {
  it.each([
    ['openai', '  ', 'Please enter an API key'],
    ['claude', '', 'Please enter a Claude API key'],
  ] as const)('%s refuses an empty key without asking the core', async (provider, typed, text) => {
    const { core, shell, host } = setup();
    await host.saveKey(provider, typed);
    expect(shell.store.get().statusText).toBe(text);
    expect(core.names()).not.toContain(provider === 'openai' ? 'validate_openai_api_key' : 'validate_claude_api_key');
  });

  it('validates and saves the trimmed key, shows the mask, refreshes the status', async () => {
    const { core, shell, host } = setup();
    core.reply('get_key_status', { openai: { source: 'byok' }, claude: { source: 'none' } });
    const running = host.saveKey('openai', ' sk-abc ');
    expect(shell.store.get().isValidatingOpenAI).toBe(true);
    await running;
    expect(core.argsOf('validate_openai_api_key')).toEqual({ apiKey: 'sk-abc' });
    expect(core.argsOf('save_api_key')).toEqual({ apiKey: 'sk-abc' });
    const s = shell.store.get();
    expect([s.hasOpenaiKey, s.isValidatingOpenAI, s.statusText, s.keyStatus?.openai.source]).toEqual([
      true,
      false,
      'OpenAI API key validated and saved securely',
      'byok',
    ]);
    // The key itself is kept nowhere in the page's state.
    expect(JSON.stringify(s)).not.toContain('sk-abc');
  });

  it('shows a refused key in the error dialog and stores nothing', async () => {
    const { core, shell, host } = setup();
    core.reply('validate_claude_api_key', fail('Invalid API key'));
    await host.saveKey('claude', 'sk-ant-x');
    expect(core.names()).not.toContain('save_claude_api_key');
    const s = shell.store.get();
    expect([s.errorDialog, s.hasClaudeKey, s.isValidatingClaude]).toEqual([
      { message: 'Claude API Key Validation Failed', resolution: 'Invalid API key' },
      false,
      false,
    ]);
  });

  it('removes a key and takes the new status', async () => {
    const { core, shell, host } = setup();
    shell.store.set({ hasOpenaiKey: true });
    core.reply('remove_byok_key', { openai: { source: 'none' }, claude: { source: 'none' } });
    await host.removeKey('openai');
    await settle();
    expect([shell.store.get().hasOpenaiKey, shell.store.get().statusText]).toEqual([false, 'OpenAI API key removed.']);
  });
});
