import { describe, expect, it } from 'vitest';
import { settingsFingerprint, stableStringify } from './settingsFingerprint';
import { settingsWith } from '../workflow/fixtures.test-support';

describe('settings fingerprint', () => {
  const base = settingsFingerprint(settingsWith());
  it.each([
    ['mode', { ui: { mode: 'system-design' as const } }],
    ['window position', { ui: { windowX: 10, windowY: 20 } }],
    ['window size', { ui: { windowWidth: 600, windowHeight: 400 } }],
  ])('ignores the %s', (_name, patch) => expect(settingsFingerprint(settingsWith(patch))).toBe(base));

  it.each([
    ['font scale', { ui: { fontScale: 1.1 } }],
    ['app theme', { ui: { codingTheme: 'Nord' } }],
    ['model', { llm: { model: 'claude-opus-4-6' } }],
    ['privacy start', { privacy: { overlayDefaultEnabled: true } }],
  ])('sees the %s', (_name, patch) => expect(settingsFingerprint(settingsWith(patch))).not.toBe(base));

  it('does not depend on key order and keeps array order', () => {
    expect(stableStringify({ b: 1, a: { d: [2, 1], c: null } })).toBe(
      stableStringify({ a: { c: null, d: [2, 1] }, b: 1 }),
    );
    expect(stableStringify([1, 2])).not.toBe(stableStringify([2, 1]));
  });

  it('leaves the document itself unchanged', () => {
    const s = settingsWith({ ui: { windowX: 5 } });
    settingsFingerprint(s);
    expect(s.ui.windowX).toBe(5);
  });
});
