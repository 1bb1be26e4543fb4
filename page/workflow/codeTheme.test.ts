import { describe, expect, it } from 'vitest';
import { resolveCodeTheme, resolveThemeKey, type ThemePreviews } from './codeTheme';
import { settingsWith } from './fixtures.test-support';

const none: ThemePreviews = { previewCodeTheme: null, previewAppTheme: null };
const MAP = { Nord: 'nightOwl', Paper: 'github' };

describe('resolveCodeTheme', () => {
  it.each<[string, Parameters<typeof settingsWith>[0], typeof none, string]>([
    [
      'a preview wins over everything',
      { ui: { matchConsoleToAppTheme: true, codingTheme: 'Nord' } },
      { ...none, previewCodeTheme: 'dracula' },
      'dracula',
    ],
    ['coding: the chosen code theme', { ui: { codeTheme: 'palenight' } }, none, 'palenight'],
    ['coding: empty falls back to oneDark', { ui: { codeTheme: '' } }, none, 'oneDark'],
    [
      'coding: Match App maps the app theme',
      { ui: { matchConsoleToAppTheme: true, codingTheme: 'Nord', codeTheme: 'vsDark' } },
      none,
      'nightOwl',
    ],
    [
      'coding: Match App without a mapping',
      { ui: { matchConsoleToAppTheme: true, codingTheme: 'Dracula' } },
      none,
      'oneDark',
    ],
    [
      'coding: Match App with an empty app theme maps GitHubDark',
      { ui: { matchConsoleToAppTheme: true, codingTheme: '' } },
      none,
      'oneDark',
    ],
    [
      'design: the design code theme',
      { ui: { mode: 'system-design', designCodeTheme: 'duotoneLight', codeTheme: 'palenight' } },
      none,
      'duotoneLight',
    ],
    ['design: empty falls back to oneLight', { ui: { mode: 'system-design', designCodeTheme: '' } }, none, 'oneLight'],
    [
      'design: Match App maps the design theme',
      { ui: { mode: 'system-design', matchDesignConsoleToAppTheme: true, designTheme: 'Paper' } },
      none,
      'github',
    ],
    [
      'design: the coding switch does not apply',
      { ui: { mode: 'system-design', matchConsoleToAppTheme: true, designCodeTheme: 'vsLight' } },
      none,
      'vsLight',
    ],
  ])('%s', (_name, patch, previews, theme) => {
    expect(resolveCodeTheme(settingsWith(patch), previews, MAP)).toBe(theme);
  });

  it('without settings uses the coding default', () => {
    expect(resolveCodeTheme(null, none, MAP)).toBe('oneDark');
  });
});

describe('resolveThemeKey', () => {
  it.each<[string, Parameters<typeof settingsWith>[0] | null, string | null, string]>([
    ['the previewed app theme', { ui: { codingTheme: 'Nord' } }, 'Dracula', 'Dracula'],
    ['the coding theme', { ui: { codingTheme: 'Nord' } }, null, 'Nord'],
    [
      'the design theme in design mode',
      { ui: { mode: 'system-design', designTheme: 'QuietLight' } },
      null,
      'QuietLight',
    ],
    ['GitHubDark without settings', null, null, 'GitHubDark'],
  ])('%s', (_name, patch, preview, key) => {
    expect(resolveThemeKey(patch ? settingsWith(patch) : null, { ...none, previewAppTheme: preview })).toBe(key);
  });
});
