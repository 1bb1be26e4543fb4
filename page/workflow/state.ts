import type { RefreshHighlight, WorkflowState } from './frameState';
import type { JobType } from './jobs';
import type { Settings } from './settings';
import type { GeneratedSolution, HotkeyConflict, KeyStatus, WindowInfo } from '../bridge';

export type StatusLevel = 'info' | 'warning' | 'error';
export type CaptureSource = 'screen' | 'clipboard';

export interface ErrorDialogState {
  message: string;
  resolution?: string;
}

// Everything App renders from. The streamed text is not here: it changes every few
// milliseconds and lives in its own store.
export interface AppState {
  settings: Settings | null;
  workflowState: WorkflowState;
  // Type of the job in the slot, for the views (the job record itself is not render state).
  currentJobType: JobType | null;
  extracting: boolean;
  generating: boolean;
  extractionFailed: boolean;
  generatedSolution: GeneratedSolution | null;
  displayVerbosity: string;
  iterationCount: number;
  previousAnswerSize: number;
  capturedImage: string | null;
  captureSource: CaptureSource | null;
  clipboardText: string | null;
  selectedWindow: WindowInfo | null;
  windowList: WindowInfo[];
  highlightedIndex: number;
  filteredCount: number;
  isWindowPickerOpen: boolean;
  refreshHighlight: RefreshHighlight;
  statusText: string;
  statusLevel: StatusLevel;
  errorDialog: ErrorDialogState | null;
  hotkeyConflicts: HotkeyConflict[];
  showConflictToast: boolean;
  privacyOn: boolean;
  nativeAntiCapture: boolean;
  // The capabilities named a Wayland session: the badge lists what it cannot do.
  waylandSession: boolean;
  screenshotMode: boolean;
  settingsLoaded: boolean;
  windowSettingsApplied: boolean;
  // The start-up reveal has shown the window; what the home screen does not need waits for it.
  windowRevealed: boolean;
  isDemo: boolean;
  // Read by the settings panel and the version notices.
  hasOpenaiKey: boolean;
  hasClaudeKey: boolean;
  keyStatus: KeyStatus | null;
  appVersion: string | null;
  latestVersion: string | null;
  previewCodeTheme: string | null;
  previewAppTheme: string | null;
  settingsPanelOpen: boolean;
  isValidatingOpenAI: boolean;
  isValidatingClaude: boolean;
  quickReferenceOpen: boolean;
  // Counted up by the capture-window hotkey: the open picker then chooses its highlighted entry.
  pickerConfirmCount: number;
}

export const INITIAL_STATE: AppState = {
  settings: null,
  workflowState: 'Capture',
  currentJobType: null,
  extracting: false,
  generating: false,
  extractionFailed: false,
  generatedSolution: null,
  displayVerbosity: 'normal',
  iterationCount: 0,
  previousAnswerSize: 0,
  capturedImage: null,
  captureSource: null,
  clipboardText: null,
  selectedWindow: null,
  windowList: [],
  highlightedIndex: 0,
  filteredCount: 0,
  isWindowPickerOpen: false,
  refreshHighlight: 'none',
  statusText: '',
  statusLevel: 'info',
  errorDialog: null,
  hotkeyConflicts: [],
  showConflictToast: false,
  privacyOn: false,
  nativeAntiCapture: false,
  waylandSession: false,
  screenshotMode: false,
  settingsLoaded: false,
  windowSettingsApplied: false,
  windowRevealed: false,
  isDemo: false,
  hasOpenaiKey: false,
  hasClaudeKey: false,
  keyStatus: null,
  appVersion: null,
  latestVersion: null,
  previewCodeTheme: null,
  previewAppTheme: null,
  settingsPanelOpen: false,
  isValidatingOpenAI: false,
  isValidatingClaude: false,
  quickReferenceOpen: false,
  pickerConfirmCount: 0,
};
