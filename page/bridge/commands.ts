// Typed wrappers for the core's 50 commands. Arguments go out under their camelCase keys.
import { invoke as bridgeInvoke } from './transport';
import type {
  CaptureResult,
  CodingSolution,
  DebugExtraction,
  DesignEnhanceExtraction,
  GeneratedSolution,
  HotkeyConflict,
  KeyStatus,
  Mode,
  ModelsConfigResponse,
  PlatformCapabilities,
  ProblemExtraction,
  ScreenInfo,
  Settings,
  SystemDesignSolution,
  WindowInfo,
} from './types';

export type Provider = 'openai' | 'claude';

export interface ExtractArgs {
  model: string;
  language: string;
  mode: Mode | string;
}

export interface GenerateArgs {
  problem: ProblemExtraction;
  mode: Mode;
  model: string;
  language: string;
  programmingLanguage: string;
  designLevel: string;
  verbosity: string;
}

export interface DebugArgs {
  previousSolution: CodingSolution;
  newProblem: ProblemExtraction;
  model: string;
  language: string;
  programmingLanguage: string;
}

export interface EnhanceArgs {
  previousSolution: SystemDesignSolution;
  newProblem: ProblemExtraction;
  model: string;
  language: string;
  designLevel: string;
}

// Sends one command; resolves with its reply. The page's is the bridge's `invoke`; tests
// record what goes out.
export type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

export function coreCommands(invoke: Invoke) {
  return {
    // Application shell
    quitApp: () => invoke<null>('quit_app'),
    writeFile: (path: string, contents: string) => invoke<null>('write_file', { path, contents }),
    readClipboard: () => invoke<string>('read_clipboard'),
    writeClipboard: (text: string) => invoke<null>('write_clipboard', { text }),
    openDevtools: () => invoke<null>('open_devtools'),
    getDistributionChannel: () => invoke<string>('get_distribution_channel'),
    consumePendingDeepLink: () => invoke<string | null>('consume_pending_deep_link'),
    checkLatestVersion: () => invoke<string>('check_latest_version'),

    // Models
    getModelsConfig: () => invoke<ModelsConfigResponse>('get_models_config'),
    migrateModel: (modelId: string) => invoke<string | null>('migrate_model', { modelId }),

    // Settings and hotkeys
    readSettings: () => invoke<Settings>('read_settings'),
    persistSettings: (settings: Settings) => invoke<null>('persist_settings', { settings }),
    resetToDefaults: () => invoke<Settings>('reset_to_defaults'),
    getDefaultSettings: () => invoke<Settings>('get_default_settings'),
    registerAllHotkeys: () => invoke<string[]>('register_all_hotkeys'),
    getHotkeyConflicts: () => invoke<HotkeyConflict[]>('get_hotkey_conflicts'),
    clearHotkeyConflicts: () => invoke<null>('clear_hotkey_conflicts'),

    // Window and capture
    listScreens: () => invoke<ScreenInfo[]>('list_screens'),
    listWindows: () => invoke<WindowInfo[]>('list_windows'),
    captureWindow: (windowId: number) => invoke<CaptureResult>('capture_window', { windowId }),
    captureFullscreen: () => invoke<CaptureResult>('capture_fullscreen'),
    saveWindowGeometry: (x: number, y: number, width: number, height: number) =>
      invoke<null>('save_window_geometry', { x, y, width, height }),
    getPlatformCapabilities: () => invoke<PlatformCapabilities>('get_platform_capabilities'),
    getScreenshotMode: () => invoke<boolean>('get_screenshot_mode'),
    detectRecording: () => invoke<boolean>('detect_recording'),
    setWindowsAntiCapture: (enabled: boolean) => invoke<null>('set_windows_anti_capture', { enabled }),
    setWindowTransparency: (transparency: number) => invoke<number>('set_window_transparency', { transparency }),
    setAlwaysOnTop: (alwaysOnTop: boolean) => invoke<null>('set_always_on_top', { alwaysOnTop }),
    applyWindowSettings: () => invoke<[boolean, number]>('apply_window_settings'),
    bringToFocus: () => invoke<null>('bring_to_focus'),

    // Credentials
    getApiKey: () => invoke<string>('get_api_key'),
    getClaudeApiKey: () => invoke<string>('get_claude_api_key'),
    saveApiKey: (apiKey: string) => invoke<null>('save_api_key', { apiKey }),
    saveClaudeApiKey: (apiKey: string) => invoke<null>('save_claude_api_key', { apiKey }),
    deleteApiKey: () => invoke<null>('delete_api_key'),
    deleteClaudeApiKey: () => invoke<null>('delete_claude_api_key'),
    removeByokKey: (provider: Provider) => invoke<KeyStatus>('remove_byok_key', { provider }),
    getKeyStatus: () => invoke<KeyStatus>('get_key_status'),
    getCredentialStorageStatus: () => invoke<string>('get_credential_storage_status'),
    validateClaudeApiKey: (apiKey: string) => invoke<null>('validate_claude_api_key', { apiKey }),
    validateOpenaiApiKey: (apiKey: string) => invoke<null>('validate_openai_api_key', { apiKey }),

    // Extraction
    extractProblem: (imageData: string, a: ExtractArgs) =>
      invoke<ProblemExtraction>('extract_problem', { imageData, model: a.model, language: a.language, mode: a.mode }),
    extractProblemFromText: (text: string, a: ExtractArgs) =>
      invoke<ProblemExtraction>('extract_problem_from_text', {
        text,
        model: a.model,
        language: a.language,
        mode: a.mode,
      }),
    extractDebug: (imageData: string, model: string, language: string) =>
      invoke<DebugExtraction>('extract_debug', { imageData, model, language }),
    extractDebugFromText: (text: string, model: string, language: string) =>
      invoke<DebugExtraction>('extract_debug_from_text', { text, model, language }),
    extractDesignEnhance: (imageData: string, model: string, language: string) =>
      invoke<DesignEnhanceExtraction>('extract_design_enhance', { imageData, model, language }),
    extractDesignEnhanceFromText: (text: string, model: string, language: string) =>
      invoke<DesignEnhanceExtraction>('extract_design_enhance_from_text', { text, model, language }),

    // Generation
    generateSolution: (a: GenerateArgs) => invoke<GeneratedSolution>('generate_solution', { ...a }),
    debugSolution: (a: DebugArgs) => invoke<GeneratedSolution>('debug_solution', { ...a }),
    enhanceSolution: (a: EnhanceArgs) => invoke<GeneratedSolution>('enhance_solution', { ...a }),
  } as const;
}

export type Commands = ReturnType<typeof coreCommands>;

export const commands: Commands = coreCommands(bridgeInvoke);
