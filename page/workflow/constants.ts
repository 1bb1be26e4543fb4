// Fixed figures of the shell and the solve workflow.

export const MAX_ITERATIONS = 5;
export const REVEAL_FALLBACK_MS = 3000;
export const GEOMETRY_SAVE_DELAY_MS = 500;
export const CONFLICT_TOAST_MS = 10_000;
export const HOTKEYS_NEED_FOCUS_MESSAGE =
  'Hotkeys work only while the overlay has the focus: this Wayland session offers no global shortcuts';
export const RESET_GUARD_MS = 100;
export const SELECTION_MESSAGE_MS = 3000;
export const REFRESH_FADE_MS = 7000;
export const REFRESH_CLEAR_MS = 14_000;

export const KNOWN_MODEL_IDS: readonly string[] = [
  'gpt-5.4',
  'gpt-4.1-nano',
  'claude-opus-4-6',
  'claude-sonnet-4-5',
  'claude-haiku-4-5',
];
export const REPLACEMENT_MODEL = 'gpt-5.4';

// Used when the matching setting is empty.
export const DEFAULT_LANGUAGE = 'English';
export const DEFAULT_PROGRAMMING_LANGUAGE = 'python';
export const DEFAULT_DESIGN_LEVEL = 'Mid';
export const DEFAULT_VERBOSITY = 'normal';
