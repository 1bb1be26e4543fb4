// Records the core sends to the page, as far as the shell reads them.

export interface WindowInfo {
  id: number;
  title: string;
  app_name: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CaptureResult {
  data: string;
  width: number;
  height: number;
  method: string;
}

export interface ProblemExtraction {
  problem_found?: boolean;
  title: string;
  description: string;
  [key: string]: unknown;
}

// An answer tagged "coding" or "system_design"; its fields are read by the answer views.
export interface GeneratedSolution {
  type: 'coding' | 'system_design';
  [key: string]: unknown;
}

export interface HotkeyConflict {
  hotkey: string;
  action: string;
  timestamp: string;
}

export interface KeyStatus {
  openai: { source: string };
  claude: { source: string };
}

export interface PlatformCapabilities {
  supportsAlwaysOnTop?: boolean;
  displayServer?: string;
  desktop?: string;
  alwaysOnTopWorkaround?: string | null;
  waylandAvailable?: boolean;
  currentBackend?: string;
}
