import { describe, expect, it } from 'vitest';
import css from './themes.css?raw';
import {
  APP_THEMES,
  DEFAULT_CODING_THEME,
  DEFAULT_DESIGN_THEME,
  LIGHT_THEMES,
  isAppTheme,
  themeForMode,
  themesInCategory,
} from './themes';

describe('app themes', () => {
  it('lists the 22 themes in choice order with their labels and groups', () => {
    expect(APP_THEMES.map((t) => `${t.value}|${t.label}|${t.category}`)).toEqual([
      'GruvboxSoft|Gruvbox Soft|dark',
      'MonokaiPro|Monokai Pro|dark',
      'Dracula|Dracula|dark',
      'OneDarkPro|One Dark Pro|dark',
      'Nord|Nord|dark',
      'GitHubDark|GitHub Dark|dark',
      'TokyoNight|Tokyo Night|dark',
      'NativeDark|Native Dark|dark',
      'Catppuccin|Catppuccin|dark',
      'SolarizedLight|Solarized Light|light',
      'GruvboxLight|Gruvbox Light|light',
      'GitHubLight|GitHub Light|light',
      'OneLight|One Light|light',
      'NordLight|Nord Light|light',
      'MacOSLight|macOS Light|light',
      'FluentLight|Fluent Light|light',
      'Paper|Paper|light',
      'QuietLight|Quiet Light|light',
      'HighContrastDark|High Contrast Dark|high-contrast',
      'HighContrastLight|High Contrast Light|high-contrast',
      'HighContrastYellow|High Contrast Yellow|high-contrast',
      'Grayscale|Grayscale|high-contrast',
    ]);
    expect(themesInCategory('high-contrast').map((t) => t.value)).toEqual([
      'HighContrastDark',
      'HighContrastLight',
      'HighContrastYellow',
      'Grayscale',
    ]);
  });

  it('marks the nine light-group themes and High Contrast Light as light', () => {
    expect(LIGHT_THEMES).toEqual([
      'SolarizedLight',
      'GruvboxLight',
      'GitHubLight',
      'OneLight',
      'NordLight',
      'MacOSLight',
      'FluentLight',
      'Paper',
      'QuietLight',
      'HighContrastLight',
    ]);
  });

  it('defaults to GitHub Dark for coding and Paper for design', () => {
    expect([DEFAULT_CODING_THEME, DEFAULT_DESIGN_THEME]).toEqual(['GitHubDark', 'Paper']);
  });

  it.each([
    ['coding', 'Nord', 'Paper', 'Nord', undefined],
    ['system-design', 'Nord', 'Dracula', 'Dracula', undefined],
    ['coding', 'nord', 'Paper', 'GitHubDark', 'nord'],
    ['system-design', 'Nord', 'Solarized', 'Paper', 'Solarized'],
    [undefined, 'TokyoNight', 'Paper', 'TokyoNight', undefined],
    ['coding', '', 'Paper', 'GitHubDark', ''],
  ])('mode %s with themes %s/%s shows %s', (mode, coding, design, theme, rejected) => {
    expect(themeForMode(mode, coding, design)).toEqual(rejected === undefined ? { theme } : { theme, rejected });
  });

  it('accepts only exact theme names', () => {
    expect([isAppTheme('Paper'), isAppTheme('paper'), isAppTheme(' Paper'), isAppTheme(undefined)]).toEqual([
      true,
      false,
      false,
      false,
    ]);
  });
});

// The style sheet is where the themes' colours are written; this holds it to its shape.
describe('the themes style sheet', () => {
  const COLOUR_VARIABLES = [
    '--theme-bg',
    '--theme-bg-secondary',
    '--theme-bg-highlight',
    '--theme-surface',
    '--theme-text',
    '--theme-text-secondary',
    '--theme-border',
    '--theme-accent',
    '--theme-danger',
    '--theme-warning',
    '--theme-success',
    '--theme-info',
  ];
  const blocks = new Map<string, Map<string, string>>();
  for (const m of css.matchAll(/(:root|\[data-theme="(\w+)"\])\s*\{([^}]*)\}/g)) {
    const vars = new Map<string, string>();
    for (const d of m[3].matchAll(/(--[\w-]+):\s*([^;]+);/g)) vars.set(d[1], d[2].trim());
    blocks.set(m[2] ?? ':root', vars);
  }

  it('has one block per theme and the root block in the first theme’s colours', () => {
    expect([...blocks.keys()]).toEqual([':root', ...APP_THEMES.map((t) => t.value)]);
    for (const name of COLOUR_VARIABLES) {
      expect(blocks.get(':root')!.get(name), name).toBe(blocks.get(APP_THEMES[0].value)!.get(name));
    }
  });

  it.each(APP_THEMES.map((t) => [t.value, t.light] as const))('%s sets every colour of its palette', (name, light) => {
    const vars = blocks.get(name)!;
    for (const variable of COLOUR_VARIABLES) expect(vars.get(variable), variable).toMatch(/^#[0-9a-f]{6}$/);
    expect(vars.get('--theme-on-semantic')).toBe(light ? '#ffffff' : 'var(--theme-bg)');
  });

  it('makes Grayscale’s mode colour, accent and danger white', () => {
    const g = blocks.get('Grayscale')!;
    expect([g.get('--mode-primary'), g.get('--theme-accent'), g.get('--theme-danger')]).toEqual([
      '#ffffff',
      '#ffffff',
      '#ffffff',
    ]);
  });
});
