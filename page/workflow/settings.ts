// Reading the mode from the settings document.
import type { Mode, Settings } from '../bridge';

export type { Settings };

// The mode as stored; the core writes "coding" when it is absent.
export function modeOf(settings: Settings | null | undefined): Mode {
  return settings?.ui.mode ?? 'coding';
}

export function isCodingMode(settings: Settings | null | undefined): boolean {
  return modeOf(settings) === 'coding';
}
