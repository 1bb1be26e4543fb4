// Turns "hotkey-triggered" events into actions: held keys repeat in growing steps, every other
// action is debounced, and each event reads the action table as it is at that moment.
import {
  HOTKEY_DEBOUNCE_MS,
  PICKER_REPEAT_PERIOD_MS,
  REPEAT_DELAY_MS,
  REPEAT_PERIOD_MS,
  TRANSPARENCY_MAX,
  moveStep,
  scrollStep,
} from './hotkeySteps';
import type { GeneratedSolution, WindowInfo } from '../bridge';
import type { Settings } from './settings';
import type { WorkflowState } from './frameState';

export type MoveDirection = 'left' | 'right' | 'up' | 'down';
export type ScrollDirection = 'left' | 'right' | 'up' | 'down';

export interface HotkeyTable {
  isWindowPickerOpen: boolean;
  selectedWindow: WindowInfo | null;
  settings: Settings | null;
  workflowState: WorkflowState;
  generatedSolution: GeneratedSolution | null;
  extractionFailed: boolean;

  toggleMode(): unknown;
  captureScreenAndGenerate(): unknown;
  openWindowPicker(): unknown;
  captureClipboardAndGenerate(): unknown;
  debugFromScreen(): unknown;
  debugFromClipboard(): unknown;
  enhanceFromScreen(): unknown;
  enhanceFromClipboard(): unknown;
  solveSelectedWindow(): unknown;
  debugSelectedWindow(): unknown;
  enhanceSelectedWindow(): unknown;
  resetSession(): unknown;
  togglePrivacyOverlay(): unknown;
  toggleDiagramOrientation(): unknown;
  setTransparency(step: number): unknown;
  scrollSolution(direction: ScrollDirection, pixels: number): unknown;
  moveWindow(direction: MoveDirection, pixels: number): unknown;
  clearMoveCache(): void;
  changeFontSize(delta: 1 | -1): unknown;
  showInfo(text: string): void;
  windowPickerNavigate(delta: 1 | -1): void;
  windowPickerConfirm(): void;
  closeWindowPicker(): void;
  toggleQuickReference(): void;
  quitApp(): Promise<unknown>;
}

export interface HotkeyClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface HotkeyConsole {
  log(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

const REPEATABLE = [
  'moveWindowLeft',
  'moveWindowRight',
  'moveWindowUp',
  'moveWindowDown',
  'scrollUp',
  'scrollDown',
  'scrollLeft',
  'scrollRight',
] as const;
type RepeatableAction = (typeof REPEATABLE)[number];

const isRepeatable = (a: string): a is RepeatableAction => (REPEATABLE as readonly string[]).includes(a);

const MOVES: Partial<Record<RepeatableAction, MoveDirection>> = {
  moveWindowLeft: 'left',
  moveWindowRight: 'right',
  moveWindowUp: 'up',
  moveWindowDown: 'down',
};

export interface HotkeyEvent {
  action: string;
  state: string;
}

// A bare name is a press; a bare name of a held-key action carries no release and is dropped.
export function normaliseHotkeyPayload(payload: unknown): HotkeyEvent | null {
  if (typeof payload === 'string') return isRepeatable(payload) ? null : { action: payload, state: 'pressed' };
  if (payload && typeof payload === 'object') {
    const { action, state } = payload as { action?: unknown; state?: unknown };
    if (typeof action === 'string') return { action, state: typeof state === 'string' ? state : '' };
  }
  return null;
}

const withAnswer = (t: HotkeyTable) => t.workflowState === 'Solution' && t.generatedSolution !== null;
const answerType = (t: HotkeyTable) => (withAnswer(t) ? t.generatedSolution!.type : null);

// One step of a held key.
function repeatStep(t: HotkeyTable, action: RepeatableAction, n: number): void {
  const move = MOVES[action];
  if (move) {
    void t.moveWindow(move, moveStep(n));
    return;
  }
  if ((action === 'scrollUp' || action === 'scrollDown') && t.isWindowPickerOpen) {
    t.windowPickerNavigate(action === 'scrollUp' ? -1 : 1);
    return;
  }
  const direction = ({ scrollUp: 'up', scrollDown: 'down', scrollLeft: 'left', scrollRight: 'right' } as const)[
    action as 'scrollUp' | 'scrollDown' | 'scrollLeft' | 'scrollRight'
  ];
  void t.scrollSolution(direction, scrollStep(n));
}

function perform(t: HotkeyTable, action: string, log: HotkeyConsole): void {
  const kind = answerType(t);
  const current = t.settings?.ui.currentTransparency ?? 0;
  switch (action) {
    case 'captureFull':
      void (kind === 'coding' ? t.debugFromScreen() : kind ? t.enhanceFromScreen() : t.captureScreenAndGenerate());
      return;
    case 'captureWindow':
      if (t.isWindowPickerOpen) t.windowPickerConfirm();
      else if (t.selectedWindow) {
        void (kind === 'coding' ? t.debugSelectedWindow() : kind ? t.enhanceSelectedWindow() : t.solveSelectedWindow());
      } else void t.openWindowPicker();
      return;
    case 'captureClipboard':
      void (kind === 'coding'
        ? t.debugFromClipboard()
        : kind
          ? t.enhanceFromClipboard()
          : t.captureClipboardAndGenerate());
      return;
    case 'modeToggle':
      if (t.extractionFailed) t.showInfo('Mode toggle disabled — reset first');
      else if (t.workflowState === 'Capture') void t.toggleMode();
      else t.showInfo('Mode toggle only available on home screen');
      return;
    case 'debug':
      if (kind === 'coding') void t.debugFromScreen();
      else t.showInfo('Debug requires a coding solution first');
      return;
    case 'enhance':
      if (kind === 'system_design') void t.enhanceFromScreen();
      else t.showInfo('Enhance requires a design solution first');
      return;
    case 'reset':
      void t.resetSession();
      return;
    case 'fontUp':
      void t.changeFontSize(1);
      return;
    case 'fontDown':
      void t.changeFontSize(-1);
      return;
    case 'transparencyUp':
      void t.setTransparency(Math.min(TRANSPARENCY_MAX, current + 1));
      return;
    case 'transparencyDown':
      void t.setTransparency(Math.max(0, current - 1));
      return;
    case 'privacyToggle':
      void t.togglePrivacyOverlay();
      return;
    case 'info':
      t.toggleQuickReference();
      return;
    case 'quit':
      t.quitApp().catch((error) => log.error('Failed to quit app:', error));
      return;
    case 'diagramOrientationToggle':
      void t.toggleDiagramOrientation();
      return;
    default:
      log.warn('Unknown hotkey action:', action);
      t.showInfo(`Unknown action: ${action}`);
  }
}

export interface HotkeyHandler {
  handle(payload: unknown): void;
  dispose(): void;
}

export function createHotkeyHandler(table: () => HotkeyTable, clock: HotkeyClock, log: HotkeyConsole): HotkeyHandler {
  const starts = new Map<RepeatableAction, unknown>();
  const repeats = new Map<RepeatableAction, unknown>();
  let lastAccepted = 0;
  let primed = false;

  const stop = (action: RepeatableAction): boolean => {
    const start = starts.get(action);
    if (start !== undefined) clock.clearTimeout(start);
    starts.delete(action);
    const repeat = repeats.get(action);
    if (repeat !== undefined) clock.clearInterval(repeat);
    repeats.delete(action);
    return repeat !== undefined;
  };

  const press = (action: RepeatableAction) => {
    stop(action);
    log.log('Hotkey pressed:', action);
    const t = table();
    repeatStep(t, action, 0);
    const period =
      t.isWindowPickerOpen && (action === 'scrollUp' || action === 'scrollDown')
        ? PICKER_REPEAT_PERIOD_MS
        : REPEAT_PERIOD_MS;
    starts.set(
      action,
      clock.setTimeout(() => {
        starts.delete(action);
        let n = 0;
        repeats.set(
          action,
          clock.setInterval(() => {
            n += 1;
            try {
              repeatStep(table(), action, n);
            } catch (error) {
              log.error('Hotkey repeat failed:', error);
            }
          }, period),
        );
      }, REPEAT_DELAY_MS),
    );
  };

  return {
    handle(payload) {
      const event = normaliseHotkeyPayload(payload);
      if (!event) return;
      const { action, state } = event;
      if (isRepeatable(action)) {
        if (state === 'pressed') press(action);
        else if (state === 'released') {
          if (stop(action)) log.log('Hotkey released:', action);
          if (MOVES[action]) table().clearMoveCache();
        }
        return;
      }
      if (state !== 'pressed') return;
      const now = clock.now();
      // The first press is always taken, whatever the clock reads.
      if (primed && now - lastAccepted < HOTKEY_DEBOUNCE_MS) {
        log.log('Hotkey debounced:', action);
        return;
      }
      primed = true;
      lastAccepted = now;
      log.log('Hotkey triggered:', action);
      const t = table();
      if (t.isWindowPickerOpen && action !== 'captureWindow') t.closeWindowPicker();
      perform(table(), action, log);
    },
    dispose() {
      for (const a of [...starts.keys(), ...repeats.keys()]) stop(a);
    },
  };
}
