// What a key press in the recorder makes of a binding.
import type { Hotkeys } from '../bridge';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export type Recorded = { binding: string } | { error: string } | null;

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);
const NAMED_KEYS: Record<string, string> = {
  ' ': 'Space',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
};

export const MISSING_MODIFIER = 'Hotkey must include at least one modifier (Ctrl, Alt, or Shift)';

// captureFull → Capture Full
export function actionDisplayName(action: string): string {
  const spaced = action.replace(/([A-Z])/g, ' $1');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

// null: a modifier alone, recording goes on.
export function recordKeyPress(e: KeyPress, own: string, all: Partial<Hotkeys>): Recorded {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const modifiers: string[] = [];
  // Command counts as Ctrl: the core binds the physical Control key on every platform.
  if (e.ctrlKey || e.metaKey) modifiers.push('Ctrl');
  if (e.altKey) modifiers.push('Alt');
  if (e.shiftKey) modifiers.push('Shift');
  if (modifiers.length === 0) return { error: MISSING_MODIFIER };
  const key = NAMED_KEYS[e.key] ?? (e.key.length === 1 ? e.key.toUpperCase() : e.key);
  const binding = [...modifiers, key].join('+');
  const taken = Object.entries(all).find(([action, b]) => action !== own && b === binding);
  if (taken) return { error: `Already used by "${actionDisplayName(taken[0])}"` };
  return { binding };
}

const KEY_GLYPHS: Record<string, string> = { '=': '+', Up: '↑', Down: '↓', Left: '←', Right: '→' };
export const keyGlyph = (key: string) => KEY_GLYPHS[key] ?? key;
