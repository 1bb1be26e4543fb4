import { describe, expect, it } from 'vitest';
import { themes } from 'prism-react-renderer';
import { APP_TO_CONSOLE_THEME } from './appCodeThemes';
import { CONSOLE_THEME_GROUPS, CONSOLE_THEMES, isCodeThemeKey, prismThemeFor } from './codeThemes';

describe('code themes', () => {
  it('every app theme follows an existing code theme', () => {
    expect(Object.keys(APP_TO_CONSOLE_THEME)).toHaveLength(22);
    for (const [app, code] of Object.entries(APP_TO_CONSOLE_THEME)) expect(isCodeThemeKey(code), app).toBe(true);
  });

  it('the groups hold all 18 themes once, in table order', () => {
    const keys = CONSOLE_THEME_GROUPS.flatMap((g) => g.keys);
    expect(keys).toEqual(Object.keys(CONSOLE_THEMES));
    expect(CONSOLE_THEME_GROUPS.map((g) => [g.label, g.keys.length])).toEqual([
      ['Light', 7],
      ['Dark', 7],
      ['High Contrast', 4],
    ]);
  });

  it.each([
    ['monokai', themes.okaidia],
    ['gruvboxLight', themes.gruvboxMaterialLight],
    ['nope', themes.oneDark],
    ['toString', themes.oneDark],
    ['', themes.oneDark],
  ])('%j draws with the right palette', (key, palette) => {
    expect(prismThemeFor(key)).toBe(palette);
  });
});
