// Figures of the held-key repeats: each step of a held key goes further than the one before.

export const HOTKEY_DEBOUNCE_MS = 300;
export const REPEAT_DELAY_MS = 350;
export const REPEAT_PERIOD_MS = 50;
// The picker's highlight moves one entry a step; faster would overshoot the wanted window.
export const PICKER_REPEAT_PERIOD_MS = 200;
export const MOVE_STEP_MAX = 180;
export const SCROLL_VIEWPORT_SHARE = 0.65;
export const FALLBACK_WORK_AREA = { x: 0, y: 0, width: 3840, height: 2160 } as const;
export const FONT_SCALE_MIN = 0.7;
export const FONT_SCALE_MAX = 1.5;
export const TRANSPARENCY_MAX = 9;

// Math.round rounds halves up for the positive values used here.
export const scrollStep = (n: number): number => Math.round(60 * (n + 1) ** 1.15);
export const moveStep = (n: number): number => Math.round(Math.min(MOVE_STEP_MAX, 12 * (n + 1) ** 1.2));
