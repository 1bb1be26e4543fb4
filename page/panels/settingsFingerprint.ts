// Two settings documents are the same for the panel when their fingerprints are equal; the mode
// and the window geometry change outside the panel and never make it dirty.
import type { Settings } from '../bridge';

const OUTSIDE_THE_PANEL = ['mode', 'windowX', 'windowY', 'windowWidth', 'windowHeight'];

export function stableStringify(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(stableStringify).join(',')}]`;
  if (value && typeof value === 'object') {
    const entries = Object.keys(value as object)
      .filter((k) => (value as Record<string, unknown>)[k] !== undefined)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${stableStringify((value as Record<string, unknown>)[k])}`);
    return `{${entries.join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

export function settingsFingerprint(settings: Settings): string {
  const ui = { ...settings.ui } as Record<string, unknown>;
  for (const k of OUTSIDE_THE_PANEL) delete ui[k];
  return stableStringify({ ...settings, ui });
}
