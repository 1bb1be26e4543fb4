// The parts of the core's settings document that the page reads or writes. The page always
// sends the whole document back, so unknown fields are carried along untouched.

export type Mode = 'coding' | 'system-design';

export interface UiSettings {
  mode?: Mode | string;
  codingTheme?: string;
  designTheme?: string;
  codeTheme?: string;
  designCodeTheme?: string;
  codeLanguage?: string;
  fontScale?: number;
  currentTransparency?: number;
  transparencyStep?: number;
  alwaysOnTop?: boolean;
  showStatusHUD?: boolean;
  useNativeWayland?: boolean;
  matchConsoleToAppTheme?: boolean;
  matchDesignConsoleToAppTheme?: boolean;
  showButtonHints?: boolean;
  windowX?: number | null;
  windowY?: number | null;
  windowWidth?: number | null;
  windowHeight?: number | null;
  [key: string]: unknown;
}

export interface LlmSettings {
  model?: string;
  language?: string;
  designLevel?: string;
  codingVerbosity?: string;
  designVerbosity?: string;
  diagramOrientation?: string;
  temperature?: number;
  maxTokens?: number;
  [key: string]: unknown;
}

export interface PrivacySettings {
  windowsExcludeFromCapture?: boolean;
  overlayDefaultEnabled?: boolean;
  [key: string]: unknown;
}

export interface Settings {
  hotkeys: Record<string, string>;
  ui: UiSettings;
  llm: LlmSettings;
  privacy: PrivacySettings;
  export?: Record<string, unknown>;
  [key: string]: unknown;
}

// The mode as stored; the core writes "coding" when it is absent.
export function modeOf(settings: Settings | null | undefined): string {
  return settings?.ui.mode ?? 'coding';
}

export function isCodingMode(settings: Settings | null | undefined): boolean {
  return modeOf(settings) === 'coding';
}
