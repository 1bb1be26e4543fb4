import { afterEach, describe, expect, it, vi } from 'vitest';
import { CORE_MISSING, errorText, invoke, listen } from './transport';
import { commands } from './commands';
import { currentWindow, getVersion, openUrl } from './window';
import type { CoreEvent } from './transport';
import type { CodingSolution, ProblemExtraction, Settings, SystemDesignSolution } from './types';

function installCore(reply: (name: string, args: unknown) => Promise<unknown> = async () => null) {
  const calls: Array<[string, unknown]> = [];
  const handlers = new Map<string, (e: CoreEvent<unknown>) => void>();
  const unlisten = vi.fn(async () => {});
  window.__TINDREL__ = {
    invoke: (name, args) => {
      calls.push([name, args]);
      return reply(name, args);
    },
    listen: async (event, cb) => {
      handlers.set(event, cb);
      return unlisten;
    },
  };
  return { calls, handlers, unlisten };
}

afterEach(() => {
  delete window.__TINDREL__;
});

describe('invoke', () => {
  it('resolves with the reply and sends an empty object when there are no arguments', async () => {
    const core = installCore(async () => ({ ok: 1 }));
    await expect(invoke('get_screenshot_mode')).resolves.toEqual({ ok: 1 });
    expect(core.calls).toEqual([['get_screenshot_mode', {}]]);
  });

  it('rejects with the core message string itself, which shows without a prefix', async () => {
    installCore(() => Promise.reject('Generation failed: Failed to parse solution: x'));
    const error = await invoke('generate_solution').catch((e: unknown) => e);
    expect(typeof error).toBe('string');
    expect(errorText(error)).toBe('Generation failed: Failed to parse solution: x');
  });

  it('shows an error raised in the page with the "Error: " prefix', async () => {
    const error = await invoke('read_settings').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(errorText(error)).toBe(`Error: ${CORE_MISSING}`);
  });

  it('rejects instead of throwing when the core is missing', () => {
    expect(() => invoke('x').catch(() => {})).not.toThrow();
    expect(() => listen('x', () => {}).catch(() => {})).not.toThrow();
  });
});

describe('listen', () => {
  it('hands each payload to the callback and returns the unlisten of the core', async () => {
    const core = installCore();
    const seen: string[] = [];
    const stop = await listen<{ content: string }>('generate:chunk', (e) => seen.push(e.payload.content));
    core.handlers.get('generate:chunk')!({ event: 'generate:chunk', payload: { content: 'a' } });
    core.handlers.get('generate:chunk')!({ event: 'generate:chunk', payload: { content: 'b' } });
    expect(seen).toEqual(['a', 'b']);
    await stop();
    expect(core.unlisten).toHaveBeenCalledOnce();
  });
});

const problem = { title: 't', description: 'd' } as ProblemExtraction;
const coding = { code: 'c' } as CodingSolution;
const design = { id: 'x' } as SystemDesignSolution;
const settings = { ui: { mode: 'coding' } } as unknown as Settings;

// Each wrapper against the name and the argument keys the core's router reads.
const wrapperCases: Array<[string, () => Promise<unknown>, string, object]> = [
  ['quitApp', () => commands.quitApp(), 'quit_app', {}],
  ['writeFile', () => commands.writeFile('/p', 'c'), 'write_file', { path: '/p', contents: 'c' }],
  ['readClipboard', () => commands.readClipboard(), 'read_clipboard', {}],
  ['writeClipboard', () => commands.writeClipboard('t'), 'write_clipboard', { text: 't' }],
  ['openDevtools', () => commands.openDevtools(), 'open_devtools', {}],
  ['getDistributionChannel', () => commands.getDistributionChannel(), 'get_distribution_channel', {}],
  ['consumePendingDeepLink', () => commands.consumePendingDeepLink(), 'consume_pending_deep_link', {}],
  ['checkLatestVersion', () => commands.checkLatestVersion(), 'check_latest_version', {}],
  ['getModelsConfig', () => commands.getModelsConfig(), 'get_models_config', {}],
  ['migrateModel', () => commands.migrateModel('m'), 'migrate_model', { modelId: 'm' }],
  ['readSettings', () => commands.readSettings(), 'read_settings', {}],
  ['persistSettings', () => commands.persistSettings(settings), 'persist_settings', { settings }],
  ['resetToDefaults', () => commands.resetToDefaults(), 'reset_to_defaults', {}],
  ['getDefaultSettings', () => commands.getDefaultSettings(), 'get_default_settings', {}],
  ['registerAllHotkeys', () => commands.registerAllHotkeys(), 'register_all_hotkeys', {}],
  ['getHotkeyConflicts', () => commands.getHotkeyConflicts(), 'get_hotkey_conflicts', {}],
  ['clearHotkeyConflicts', () => commands.clearHotkeyConflicts(), 'clear_hotkey_conflicts', {}],
  ['listScreens', () => commands.listScreens(), 'list_screens', {}],
  ['listWindows', () => commands.listWindows(), 'list_windows', {}],
  ['captureWindow', () => commands.captureWindow(7), 'capture_window', { windowId: 7 }],
  ['captureFullscreen', () => commands.captureFullscreen(), 'capture_fullscreen', {}],
  [
    'saveWindowGeometry',
    () => commands.saveWindowGeometry(1, -2, 300, 400),
    'save_window_geometry',
    { x: 1, y: -2, width: 300, height: 400 },
  ],
  ['getPlatformCapabilities', () => commands.getPlatformCapabilities(), 'get_platform_capabilities', {}],
  ['getScreenshotMode', () => commands.getScreenshotMode(), 'get_screenshot_mode', {}],
  ['detectRecording', () => commands.detectRecording(), 'detect_recording', {}],
  ['setWindowsAntiCapture', () => commands.setWindowsAntiCapture(true), 'set_windows_anti_capture', { enabled: true }],
  ['setWindowTransparency', () => commands.setWindowTransparency(3), 'set_window_transparency', { transparency: 3 }],
  ['setAlwaysOnTop', () => commands.setAlwaysOnTop(false), 'set_always_on_top', { alwaysOnTop: false }],
  ['applyWindowSettings', () => commands.applyWindowSettings(), 'apply_window_settings', {}],
  ['bringToFocus', () => commands.bringToFocus(), 'bring_to_focus', {}],
  ['getApiKey', () => commands.getApiKey(), 'get_api_key', {}],
  ['getClaudeApiKey', () => commands.getClaudeApiKey(), 'get_claude_api_key', {}],
  ['saveApiKey', () => commands.saveApiKey('k'), 'save_api_key', { apiKey: 'k' }],
  ['saveClaudeApiKey', () => commands.saveClaudeApiKey('k'), 'save_claude_api_key', { apiKey: 'k' }],
  ['deleteApiKey', () => commands.deleteApiKey(), 'delete_api_key', {}],
  ['deleteClaudeApiKey', () => commands.deleteClaudeApiKey(), 'delete_claude_api_key', {}],
  ['removeByokKey', () => commands.removeByokKey('claude'), 'remove_byok_key', { provider: 'claude' }],
  ['getKeyStatus', () => commands.getKeyStatus(), 'get_key_status', {}],
  ['getCredentialStorageStatus', () => commands.getCredentialStorageStatus(), 'get_credential_storage_status', {}],
  ['validateClaudeApiKey', () => commands.validateClaudeApiKey('k'), 'validate_claude_api_key', { apiKey: 'k' }],
  ['validateOpenaiApiKey', () => commands.validateOpenaiApiKey('k'), 'validate_openai_api_key', { apiKey: 'k' }],
  [
    'extractProblem',
    () => commands.extractProblem('data:x', { model: 'm', language: 'l', mode: 'coding' }),
    'extract_problem',
    { imageData: 'data:x', model: 'm', language: 'l', mode: 'coding' },
  ],
  [
    'extractProblemFromText',
    () => commands.extractProblemFromText('t', { model: 'm', language: 'l', mode: 'system-design' }),
    'extract_problem_from_text',
    { text: 't', model: 'm', language: 'l', mode: 'system-design' },
  ],
  [
    'extractDebug',
    () => commands.extractDebug('data:x', 'm', 'l'),
    'extract_debug',
    { imageData: 'data:x', model: 'm', language: 'l' },
  ],
  [
    'extractDebugFromText',
    () => commands.extractDebugFromText('t', 'm', 'l'),
    'extract_debug_from_text',
    { text: 't', model: 'm', language: 'l' },
  ],
  [
    'extractDesignEnhance',
    () => commands.extractDesignEnhance('data:x', 'm', 'l'),
    'extract_design_enhance',
    { imageData: 'data:x', model: 'm', language: 'l' },
  ],
  [
    'extractDesignEnhanceFromText',
    () => commands.extractDesignEnhanceFromText('t', 'm', 'l'),
    'extract_design_enhance_from_text',
    { text: 't', model: 'm', language: 'l' },
  ],
  [
    'generateSolution',
    () =>
      commands.generateSolution({
        problem,
        mode: 'coding',
        model: 'm',
        language: 'l',
        programmingLanguage: 'python',
        designLevel: 'Mid',
        verbosity: 'normal',
      }),
    'generate_solution',
    {
      problem,
      mode: 'coding',
      model: 'm',
      language: 'l',
      programmingLanguage: 'python',
      designLevel: 'Mid',
      verbosity: 'normal',
    },
  ],
  [
    'debugSolution',
    () =>
      commands.debugSolution({
        previousSolution: coding,
        newProblem: problem,
        model: 'm',
        language: 'l',
        programmingLanguage: 'go',
      }),
    'debug_solution',
    { previousSolution: coding, newProblem: problem, model: 'm', language: 'l', programmingLanguage: 'go' },
  ],
  [
    'enhanceSolution',
    () =>
      commands.enhanceSolution({
        previousSolution: design,
        newProblem: problem,
        model: 'm',
        language: 'l',
        designLevel: 'Staff',
      }),
    'enhance_solution',
    { previousSolution: design, newProblem: problem, model: 'm', language: 'l', designLevel: 'Staff' },
  ],
  ['show', () => currentWindow.show(), 'plugin:window|show', {}],
  ['close', () => currentWindow.close(), 'plugin:window|close', {}],
  ['minimize', () => currentWindow.minimize(), 'plugin:window|minimize', {}],
  ['startDragging', () => currentWindow.startDragging(), 'plugin:window|start_dragging', {}],
  ['setPosition', () => currentWindow.setPosition(10, 20), 'plugin:window|set_position', { x: 10, y: 20 }],
  ['scaleFactor', () => currentWindow.scaleFactor(), 'plugin:window|scale_factor', {}],
  ['outerPosition', () => currentWindow.outerPosition(), 'plugin:window|outer_position', {}],
  ['outerSize', () => currentWindow.outerSize(), 'plugin:window|outer_size', {}],
  ['currentMonitor', () => currentWindow.currentMonitor(), 'plugin:window|current_monitor', {}],
  ['getVersion', () => getVersion(), 'plugin:app|version', {}],
  ['openUrl', () => openUrl('https://example.com/d'), 'plugin:opener|open_url', { url: 'https://example.com/d' }],
];

describe('command wrappers', () => {
  it.each(wrapperCases)('%s sends its name and argument keys', async (_label, call, name, args) => {
    const core = installCore();
    await call();
    expect(core.calls).toEqual([[name, args]]);
  });

  it('covers every command of the core once', () => {
    const names = wrapperCases.map(([, , name]) => name).filter((n) => !n.startsWith('plugin:'));
    expect(new Set(names).size).toBe(50);
    expect(Object.keys(commands)).toHaveLength(50);
  });
});
