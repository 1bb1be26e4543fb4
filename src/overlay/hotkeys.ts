// The bindings the overlay's chips and hints show.
import type { HotkeyAction, Hotkeys, Settings } from '../core';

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

// The user's binding of an action, or its default when the document lacks one.
export function bindingOf(settings: Settings | null, action: HotkeyAction): string {
  const own = settings?.hotkeys?.[action];
  return typeof own === 'string' && own !== '' ? own : DEFAULT_BINDINGS[action];
}

const KEY_GLYPHS: Record<string, string> = { '=': '+', Left: '←', Right: '→', Up: '↑', Down: '↓' };

// The key after the last "+", as a chip shows it.
export function chipKey(binding: string): string {
  const key = binding.slice(binding.lastIndexOf('+') + 1);
  return KEY_GLYPHS[key] ?? key;
}
