// The shapes of the core's replies and arguments, as the page reads and sends them.

export type Mode = 'coding' | 'system-design';

export const HOTKEY_ACTIONS = [
  'captureWindow',
  'captureFull',
  'captureClipboard',
  'modeToggle',
  'debug',
  'enhance',
  'reset',
  'fontUp',
  'fontDown',
  'transparencyUp',
  'transparencyDown',
  'privacyToggle',
  'info',
  'scrollUp',
  'scrollDown',
  'scrollLeft',
  'scrollRight',
  'moveWindowLeft',
  'moveWindowRight',
  'moveWindowUp',
  'moveWindowDown',
  'quit',
  'diagramOrientationToggle',
] as const;

export type HotkeyAction = (typeof HOTKEY_ACTIONS)[number];
export type Hotkeys = Record<HotkeyAction, string>;

export interface UiSettings {
  mode: Mode;
  codingTheme: string;
  designTheme: string;
  codeTheme: string;
  designCodeTheme: string;
  codeLanguage: string;
  fontScale: number;
  currentTransparency: number;
  transparencyStep: number;
  alwaysOnTop: boolean;
  showStatusHUD: boolean;
  useNativeWayland: boolean;
  matchConsoleToAppTheme: boolean;
  matchDesignConsoleToAppTheme: boolean;
  showButtonHints: boolean;
  windowX?: number | null;
  windowY?: number | null;
  windowWidth?: number | null;
  windowHeight?: number | null;
  [other: string]: unknown;
}

export interface LlmSettings {
  model: string;
  language: string;
  designLevel: string;
  codingVerbosity: string;
  designVerbosity: string;
  diagramOrientation: 'LR' | 'TB';
  temperature: number;
  maxTokens: number;
  [other: string]: unknown;
}

export interface PrivacySettings {
  windowsExcludeFromCapture?: boolean;
  overlayDefaultEnabled?: boolean;
  [other: string]: unknown;
}

// The core's settings document; fields the page does not know are carried unchanged.
export interface Settings {
  hotkeys: Hotkeys;
  ui: UiSettings;
  llm: LlmSettings;
  privacy: PrivacySettings;
  export: { [other: string]: unknown };
  [other: string]: unknown;
}

export interface HotkeyConflict {
  hotkey: string;
  action: string;
  timestamp: string;
}

export interface PlatformCapabilities {
  supportsAlwaysOnTop?: boolean;
  displayServer?: string;
  desktop?: string;
  alwaysOnTopWorkaround?: string | null;
  waylandAvailable?: boolean;
  currentBackend?: string;
  [other: string]: unknown;
}

export interface WindowInfo {
  id: number;
  title: string;
  app_name: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ScreenInfo {
  [field: string]: unknown;
}

export interface CaptureResult {
  data: string;
  width: number;
  height: number;
  method: 'window' | 'window-fallback' | 'fullscreen';
}

export type KeySource = 'byok' | 'none';
export interface KeyStatus {
  openai: { source: KeySource };
  claude: { source: KeySource };
}

export interface ModelEntry {
  id: string;
  provider: 'openai' | 'anthropic';
  display_name: string;
  description: string;
  tags: string | null;
  icons: string[];
}

export interface ModelsConfigResponse {
  models: ModelEntry[];
  default_model: string;
  valid_model_ids: string[];
}

export interface Example {
  input: string;
  output: string;
  explanation?: string | null;
}

export interface TestCase {
  input: string;
  expected_output: string;
}

export interface ProblemExtraction {
  problem_found: boolean;
  title: string;
  description: string;
  constraints: string[];
  examples: Example[];
  test_cases: TestCase[];
  missing_info: string[];
  inferred_parts: string[];
  [other: string]: unknown;
}

// Replies of the extraction commands the page does not call; read as plain JSON.
export type DebugExtraction = Record<string, unknown>;
export type DesignEnhanceExtraction = Record<string, unknown>;

export interface ComplexityAnalysis {
  time: string;
  time_explanation: string;
  space: string;
  space_explanation: string;
}

export interface CodingSolution {
  code: string;
  complexity: ComplexityAnalysis;
  edge_cases: string[];
  assumptions: string[];
  explanation: string[];
}

export interface DeepDiveOption {
  name: string;
  description: string;
  tradeoff: string;
}

export interface DeepDive {
  title: string;
  bottleneck: string;
  options: DeepDiveOption[];
  chosen: string;
  residual_risk: string;
}

export interface ReliabilityOp {
  component: string;
  sli: string;
  slo: string;
  mitigation: string;
}

export interface EvolutionStep {
  inflection_point: string;
  current_limitation: string;
  evolution: string;
}

export interface SystemDesignSolution {
  id: string;
  title: string;
  problem_statement: string;
  functional_requirements: string[];
  non_functional_requirements: string[];
  out_of_scope: string[];
  capacity_estimation: string[];
  assumptions: string[];
  data_model: string;
  api_design: string;
  high_level_diagram: string;
  architecture_walkthrough: string[];
  deep_dives: DeepDive[];
  detailed_diagram: string;
  reliability_operations: ReliabilityOp[];
  evolution_scaling: EvolutionStep[];
}

export type GeneratedSolution =
  ({ type: 'coding' } & CodingSolution) | ({ type: 'system_design' } & SystemDesignSolution);

// Window built-ins answer in physical pixels.
export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  scaleFactor: number;
  workArea?: { position: PhysicalPosition; size: PhysicalSize };
}
