import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../testing/render';
import { settingsWith } from '../workflow/fixtures.test-support';
import type { Settings } from '../bridge';
import { HOTKEY_ACTIONS, coreCommands, type Invoke } from '../bridge';
import { QuickReferencePanel } from './QuickReferencePanel';
import { SettingsPanel, type SettingsPanelProps } from './SettingsPanel';

afterEach(cleanup);
const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
const byText = (c: ParentNode, text: string) =>
  [...c.querySelectorAll<HTMLElement>('button, label, div')].find((e) => e.textContent?.trim() === text)!;
const click = (el: Element) => act(() => (el as HTMLElement).click());
const key = (el: Element, k: string, mods: Partial<KeyboardEventInit> = {}) =>
  act(() => {
    el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, ...mods }));
  });

const DEFAULTS = settingsWith();

function settingsPanel({ invoke: scripted, ...over }: Partial<SettingsPanelProps> & { invoke?: Invoke } = {}) {
  const calls: Record<string, unknown[][]> = {};
  const spy =
    (name: string) =>
    (...a: unknown[]) => {
      (calls[name] ??= []).push(a);
    };
  const invoke = vi.fn(async (name: string) => {
    if (name === 'get_default_settings') return DEFAULTS;
    if (name === 'get_platform_capabilities') return { displayServer: 'x11', waylandAvailable: false };
    if (name === 'get_models_config') return { models: [], default_model: 'gpt-5.4', valid_model_ids: [] };
    return null;
  });
  const props: SettingsPanelProps = {
    isOpen: true,
    onClose: spy('close'),
    settings: settingsWith({ ui: { codingTheme: 'Nord', windowX: 40, windowY: 50 } }),
    onSettingsChange: spy('change'),
    onPreviewCodeTheme: spy('previewCode'),
    onPreviewAppTheme: spy('previewApp'),
    savedApiKey: null,
    savedClaudeApiKey: null,
    onSaveApiKey: spy('saveOpenAI'),
    onSaveClaudeApiKey: spy('saveClaude'),
    keyStatus: null,
    onRemoveBYOKKey: spy('remove'),
    appVersion: '1.0.0',
    latestVersion: '1.0.0',
    core: coreCommands(scripted ?? (invoke as Invoke)),
    logError: spy('error'),
    ...over,
  };
  const r = render(<SettingsPanel {...props} />);
  return { r, calls, invoke, c: r.container };
}

describe('settings panel', () => {
  it('a mode switch alone leaves Save disabled, and Cancel puts the saved theme back', async () => {
    const { c, calls } = settingsPanel();
    await flush();
    await click(byText(c, 'System Design'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('Paper');
    expect(byText(c, 'Save Changes')).toHaveProperty('disabled', true);
    await click(byText(c, 'Cancel'));
    expect(document.documentElement.getAttribute('data-theme')).toBe('Nord');
    expect(calls.close).toHaveLength(1);
    expect(calls.change).toBeUndefined();
  });

  it('asks before discarding edits; Escape closes only the dialog; Save hands the staged document over', async () => {
    const { c, calls } = settingsPanel();
    await flush();
    await click(byText(c, 'Enable buttons and hot-key hints').querySelector('input')!);
    await click(byText(c, 'Cancel'));
    const dialog = document.querySelector('[aria-label="Unsaved Changes"]')!;
    expect(dialog).not.toBeNull();
    await key(dialog, 'Escape');
    expect(document.querySelector('[aria-label="Unsaved Changes"]')).toBeNull();
    expect(calls.close).toBeUndefined();
    await click(byText(c, 'Save Changes'));
    expect((calls.change[0][0] as Settings).ui.showButtonHints).toBe(false);
    expect(calls.close).toHaveLength(1);
    expect(calls.previewCode).toContainEqual([null]);
  });

  it('Reset to Defaults keeps the hotkeys and mode, drops the geometry, then disables itself', async () => {
    const hotkeys = { ...DEFAULTS.hotkeys, fontUp: 'Ctrl+Shift+U' };
    const saved = settingsWith({ ui: { mode: 'system-design', codingTheme: 'Nord', windowX: 40 } });
    const { c, calls } = settingsPanel({ settings: { ...saved, hotkeys } });
    await flush();
    await click(byText(c, 'Reset to Defaults'));
    await flush();
    expect(byText(c, 'Reset to Defaults')).toHaveProperty('disabled', true);
    await click(byText(c, 'Save Changes'));
    const doc = calls.change[0][0] as Settings;
    expect([doc.hotkeys.fontUp, doc.ui.mode, doc.ui.codingTheme, doc.ui.windowX]).toEqual([
      'Ctrl+Shift+U',
      'system-design',
      'GitHubDark',
      null,
    ]);
  });

  it('key rows: password fields without autocomplete; the button sends even an empty text, Enter does not', async () => {
    const { c, calls } = settingsPanel();
    await flush();
    const field = c.querySelector<HTMLInputElement>('input[aria-label="OpenAI API Key"]')!;
    expect([field.type, field.autocomplete]).toEqual(['password', 'off']);
    await key(field, 'Enter');
    expect(calls.saveOpenAI).toBeUndefined();
    const save = field.parentElement!.querySelector('button')!;
    await click(save);
    expect(calls.saveOpenAI).toEqual([['']]);
  });

  it('shows the mask and the remove button once a key is stored, and Validating... while it runs', async () => {
    const { c, calls, r } = settingsPanel({ savedApiKey: '••••••••••••••••', isValidatingClaude: true });
    await flush();
    expect(c.textContent).toContain('••••••••••••••••');
    await click(c.querySelector('[title="Remove key"]')!);
    expect(calls.remove).toEqual([['openai']]);
    const validating = [...c.querySelectorAll('button')].find((b) => b.textContent === 'Validating...');
    expect(validating).toHaveProperty('disabled', true);
    r.unmount();
  });

  it('with Match App on, a coding theme stages and previews its code theme', async () => {
    const { c, calls } = settingsPanel({ settings: settingsWith({ ui: { matchConsoleToAppTheme: true } }) });
    await flush();
    await click(c.querySelector('[aria-label="Coding Mode Theme"]')!);
    await click([...c.querySelectorAll('[role="option"]')].find((o) => o.textContent?.startsWith('Nord'))!);
    expect(calls.previewCode).toContainEqual(['nightOwl']);
    await click(byText(c, 'Save Changes'));
    expect((calls.change[0][0] as Settings).ui.codeTheme).toBe('nightOwl');
  });

  it('shows the privacy overlay choice off win32 and the anti-capture one on win32', async () => {
    const x11 = settingsPanel();
    await flush();
    expect(x11.c.textContent).toContain('Start with privacy overlay enabled');
    cleanup();
    const win = settingsPanel({
      invoke: (async (n: string) =>
        n === 'get_platform_capabilities' ? { displayServer: 'win32' } : DEFAULTS) as Invoke,
    });
    await flush();
    expect(win.c.textContent).toContain('Start with anti-capture enabled');
    expect(win.c.textContent).not.toContain('privacy overlay enabled');
  });
});

describe('settings panel rows', () => {
  const activeLabels = (c: ParentNode) =>
    [...c.querySelectorAll('.settings-field-active > .settings-label')].map((l) => l.textContent);
  it.each([
    [
      'coding',
      ['Programming Language (Coding)', 'Solution Verbosity', 'Coding Mode Theme (Coding)', 'Coding Console Theme'],
    ],
    [
      'system-design',
      [
        'System Design Level (Design)',
        'Solution Verbosity',
        'Diagram Orientation',
        'System Design Mode Theme (Design)',
        'Design Console Theme',
      ],
    ],
  ] as const)("in %s mode both modes' rows are shown and the active ones highlighted", async (mode, active) => {
    const { c } = settingsPanel({ settings: settingsWith({ ui: { mode } }) });
    await flush();
    for (const menu of [
      'Programming Language',
      'Coding Solution Verbosity',
      'System Design Level',
      'Design Solution Verbosity',
      'Diagram Orientation',
    ]) {
      expect([menu, c.querySelector(`[aria-label="${menu}"]`) !== null]).toEqual([menu, true]);
    }
    expect(activeLabels(c)).toEqual(active);
    const pressed = [...c.querySelectorAll('.mode-buttons button[aria-pressed="true"]')].map((b) => b.textContent);
    expect(pressed).toEqual([mode === 'coding' ? 'Coding' : 'System Design']);
  });

  it('switching the mode moves the highlight', async () => {
    const { c } = settingsPanel();
    await flush();
    await click(byText(c, 'System Design'));
    expect(activeLabels(c)[0]).toBe('System Design Level (Design)');
  });

  it.each([
    [null, []],
    [
      { openai: { source: 'byok' }, claude: { source: 'none' } },
      [
        ['User Key', true],
        ['User Key', false],
      ],
    ],
    [
      { openai: { source: 'none' }, claude: { source: 'byok' } },
      [
        ['User Key', false],
        ['User Key', true],
      ],
    ],
  ] as const)('key status %j gives the badges %j', async (keyStatus, badges) => {
    const { c } = settingsPanel({ keyStatus: keyStatus as SettingsPanelProps['keyStatus'] });
    await flush();
    const found = [...c.querySelectorAll('.key-source-badge')].map((b) => [
      b.textContent,
      b.classList.contains('key-source-byok'),
    ]);
    expect(found).toEqual(badges);
  });

  it.each([
    [{ displayServer: 'x11', desktop: 'GNOME', supportsAlwaysOnTop: false }, 'Not supported on GNOME x11'],
    [{ displayServer: 'wayland', desktop: 'KDE', supportsAlwaysOnTop: false }, 'Not supported on KDE wayland'],
    [{ displayServer: 'x11', desktop: 'GNOME', supportsAlwaysOnTop: true }, null],
    [null, null],
  ])('capabilities %j: always-on-top warning %s', async (caps, warning) => {
    const invoke = (async (n: string) => {
      if (n === 'get_platform_capabilities') {
        if (caps === null) throw new Error('no capabilities');
        return caps;
      }
      return n === 'get_default_settings' ? DEFAULTS : null;
    }) as Invoke;
    const { c } = settingsPanel({ invoke });
    await flush();
    expect(c.querySelector('.settings-warning')?.textContent ?? null).toBe(warning);
  });

  it.each([
    [
      'Coding Console Theme',
      { matchConsoleToAppTheme: true, codingTheme: 'Nord', codeTheme: 'dracula' },
      true,
      'Night Owl',
    ],
    [
      'Coding Console Theme',
      { matchConsoleToAppTheme: false, codingTheme: 'Nord', codeTheme: 'dracula' },
      false,
      'Dracula',
    ],
    [
      'Design Console Theme',
      { matchDesignConsoleToAppTheme: true, designTheme: 'GitHubLight', designCodeTheme: 'dracula' },
      true,
      'GitHub Light',
    ],
    [
      'Design Console Theme',
      { matchDesignConsoleToAppTheme: false, designTheme: 'GitHubLight', designCodeTheme: 'dracula' },
      false,
      'Dracula',
    ],
  ])('%s with %j: disabled %s, showing %s', async (menu, ui, disabled, shown) => {
    const { c } = settingsPanel({ settings: settingsWith({ ui }) });
    await flush();
    const button = c.querySelector<HTMLButtonElement>(`[aria-label="${menu}"]`)!;
    expect([button.disabled, button.textContent]).toEqual([disabled, expect.stringContaining(shown)]);
    await click(button);
    expect(c.querySelectorAll('[role="option"]').length > 0).toBe(!disabled);
  });
});

const HOTKEYS = Object.fromEntries(HOTKEY_ACTIONS.map((a) => [a, DEFAULTS.hotkeys[a]])) as Settings['hotkeys'];
function quickReference(hotkeys = { ...HOTKEYS, captureFull: 'Ctrl+Alt+F', captureWindow: 'Ctrl+Alt+X' }) {
  const calls: Record<string, unknown[][]> = {};
  const spy =
    (name: string) =>
    (...a: unknown[]) => {
      (calls[name] ??= []).push(a);
    };
  const r = render(
    <QuickReferencePanel
      hotkeys={hotkeys}
      isOpen
      onClose={spy('close')}
      onOpenSettings={spy('settings')}
      onSaveHotkeys={spy('save')}
      appVersion="1.0.0"
      latestVersion="1.0.0"
      getDefaultSettings={async () => DEFAULTS}
      logError={spy('error')}
    />,
  );
  return { c: r.container, calls };
}
const row = (c: ParentNode, action: string) => c.querySelector(`[data-action="${action}"]`)!;

describe('quick reference panel', () => {
  it('hides the transparency rows on Linux and ends the tips with the workspace tip', () => {
    const { c } = quickReference();
    expect(row(c, 'transparencyUp')).toBeNull();
    expect(row(c, 'fontUp')).not.toBeNull();
    expect(c.querySelector('.panel-tips li:last-child')?.textContent).toContain(
      'only sees windows on the current workspace',
    );
    expect(row(c, 'captureClipboard').textContent).toContain('recommended');
  });

  it('the recorder refuses a used binding and a bare key, then takes a free one', async () => {
    const { c, calls } = quickReference();
    await click(row(c, 'captureFull').querySelector('button')!);
    const field = row(c, 'captureFull').querySelector('input')!;
    expect(document.activeElement).toBe(field);
    await key(field, 'x', { ctrlKey: true, altKey: true });
    expect(row(c, 'captureFull').textContent).toContain('Already used by "Capture Window"');
    await key(field, 'a');
    expect(row(c, 'captureFull').textContent).toContain(
      'Hotkey must include at least one modifier (Ctrl, Alt, or Shift)',
    );
    await key(field, 'Enter');
    expect(row(c, 'captureFull').querySelector('input')).not.toBeNull();
    await key(field, 'Control', { ctrlKey: true });
    await key(field, 'ArrowUp', { ctrlKey: true, shiftKey: true });
    expect(row(c, 'captureFull').querySelector('[role="alert"]')).toBeNull();
    await key(field, 'Enter');
    expect(row(c, 'captureFull').textContent).toContain('↑');
    await click(byText(c, 'Save Changes'));
    expect((calls.save[0][0] as Settings['hotkeys']).captureFull).toBe('Ctrl+Shift+Up');
    expect(calls.close).toBeUndefined();
  });

  it('Escape in the window over unsaved edits asks, and Save there saves and closes', async () => {
    const { c, calls } = quickReference();
    await click(row(c, 'reset').querySelector('button')!);
    const field = row(c, 'reset').querySelector('input')!;
    await key(field, 'n', { ctrlKey: true, altKey: true });
    await key(field, 'Escape');
    expect(document.querySelector('[aria-label="Unsaved Changes"]')).toBeNull();
    await key(document.body, 'Escape');
    const dialog = document.querySelector('[aria-label="Unsaved Changes"]')!;
    await click(byText(dialog, 'Save'));
    expect((calls.save[0][0] as Settings['hotkeys']).reset).toBe('Ctrl+Alt+N');
    expect(calls.close).toHaveLength(1);
  });

  it('Reset to Defaults on default bindings leaves Save disabled', async () => {
    const { c } = quickReference(HOTKEYS);
    await click(byText(c, 'Reset to Defaults'));
    await flush();
    expect(byText(c, 'Save Changes')).toHaveProperty('disabled', true);
  });
});
