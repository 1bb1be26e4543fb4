// The bindings the overlay's chips and hints show.
import type { HotkeyAction, Settings } from '../bridge';
import { DEFAULT_BINDINGS } from '../shared/defaultBindings';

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
