// The default binding of each hotkey action, shown wherever the settings hold none.
import type { Hotkeys } from '../bridge';

export const DEFAULT_BINDINGS: Hotkeys = {
  captureFull: 'Ctrl+Alt+F',
  captureWindow: 'Ctrl+Alt+W',
  captureClipboard: 'Ctrl+Alt+C',
  modeToggle: 'Ctrl+Alt+M',
  debug: 'Ctrl+Alt+D',
  enhance: 'Ctrl+Alt+E',
  reset: 'Ctrl+Alt+R',
  fontUp: 'Ctrl+Alt+=',
  fontDown: 'Ctrl+Alt+-',
  transparencyUp: 'Ctrl+Alt+[',
  transparencyDown: 'Ctrl+Alt+]',
  privacyToggle: 'Ctrl+Alt+P',
  info: 'Ctrl+Alt+I',
  scrollUp: 'Ctrl+Alt+K',
  scrollDown: 'Ctrl+Alt+J',
  scrollLeft: 'Ctrl+Alt+H',
  scrollRight: 'Ctrl+Alt+L',
  moveWindowLeft: 'Ctrl+Alt+Left',
  moveWindowRight: 'Ctrl+Alt+Right',
  moveWindowUp: 'Ctrl+Alt+Up',
  moveWindowDown: 'Ctrl+Alt+Down',
  quit: 'Ctrl+Alt+Q',
  diagramOrientationToggle: 'Ctrl+Alt+O',
};
