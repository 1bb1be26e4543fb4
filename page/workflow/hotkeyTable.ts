// The action table of the hotkeys, built from the controller and the state of one render.
import type { AppController } from './controller';
import type { HotkeyTable } from './hotkeys';
import type { HotkeyOperations } from './hotkeyOperations';
import type { AppState } from './state';

export function buildHotkeyTable(c: AppController, ops: HotkeyOperations, state: AppState): HotkeyTable {
  const { shell, flows } = c;
  return {
    isWindowPickerOpen: state.isWindowPickerOpen,
    selectedWindow: state.selectedWindow,
    settings: state.settings,
    workflowState: state.workflowState,
    generatedSolution: state.generatedSolution,
    extractionFailed: state.extractionFailed,
    toggleMode: ops.toggleMode,
    captureScreenAndGenerate: flows.captureScreenAndGenerate,
    openWindowPicker: flows.openWindowPicker,
    captureClipboardAndGenerate: flows.captureClipboardAndGenerate,
    debugFromScreen: flows.debugFromScreen,
    debugFromClipboard: flows.debugFromClipboard,
    enhanceFromScreen: flows.enhanceFromScreen,
    enhanceFromClipboard: flows.enhanceFromClipboard,
    solveSelectedWindow: flows.solveSelectedWindow,
    debugSelectedWindow: flows.debugSelectedWindow,
    enhanceSelectedWindow: flows.enhanceSelectedWindow,
    resetSession: () => shell.resetSession(),
    togglePrivacyOverlay: ops.togglePrivacyOverlay,
    toggleDiagramOrientation: ops.toggleDiagramOrientation,
    setTransparency: ops.setTransparency,
    scrollSolution: ops.scrollSolution,
    moveWindow: ops.moveWindow,
    clearMoveCache: ops.clearMoveCache,
    changeFontSize: ops.changeFontSize,
    showInfo: (text) => shell.showInfo(text),
    windowPickerNavigate: ops.windowPickerNavigate,
    windowPickerConfirm: () => shell.store.set({ pickerConfirmCount: shell.store.get().pickerConfirmCount + 1 }),
    closeWindowPicker: () => flows.closeWindowPicker(),
    toggleQuickReference: () => c.panels.toggleQuickReference(),
    // A document saved in the panel a moment ago must not be lost with the program.
    quitApp: async () => {
      await c.panels.flushSettings();
      return shell.deps.core.quitApp();
    },
  };
}
