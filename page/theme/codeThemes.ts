// Code-block colour themes, their groups in the settings panel, and the programming languages with
// the grammar a code block of that language uses. The code theme that follows each app theme is
// in appCodeThemes.ts.
import { themes, type PrismTheme } from 'prism-react-renderer';

export type CodeThemeGroup = 'Light' | 'Dark' | 'High Contrast';

export interface ConsoleTheme {
  label: string;
  theme: PrismTheme;
  group: CodeThemeGroup;
}

export const CONSOLE_THEMES = {
  githubLight: { label: 'GitHub Light', theme: themes.github, group: 'Light' },
  oneLight: { label: 'One Light', theme: themes.oneLight, group: 'Light' },
  vsLight: { label: 'VS Code Light', theme: themes.vsLight, group: 'Light' },
  nightOwlLight: { label: 'Night Owl Light', theme: themes.nightOwlLight, group: 'Light' },
  gruvboxLight: { label: 'Gruvbox Light', theme: themes.gruvboxMaterialLight, group: 'Light' },
  duotoneLight: { label: 'Duotone Light', theme: themes.duotoneLight, group: 'Light' },
  jettwaveLight: { label: 'Jettwave Light', theme: themes.jettwaveLight, group: 'Light' },
  oneDark: { label: 'One Dark', theme: themes.oneDark, group: 'Dark' },
  dracula: { label: 'Dracula', theme: themes.dracula, group: 'Dark' },
  nightOwl: { label: 'Night Owl', theme: themes.nightOwl, group: 'Dark' },
  gruvboxDark: { label: 'Gruvbox Dark', theme: themes.gruvboxMaterialDark, group: 'Dark' },
  monokai: { label: 'Monokai', theme: themes.okaidia, group: 'Dark' },
  palenight: { label: 'Palenight', theme: themes.palenight, group: 'Dark' },
  oceanicNext: { label: 'Oceanic Next', theme: themes.oceanicNext, group: 'Dark' },
  vsDark: { label: 'VS Code Dark', theme: themes.vsDark, group: 'High Contrast' },
  shadesOfPurple: { label: 'Shades of Purple', theme: themes.shadesOfPurple, group: 'High Contrast' },
  synthwave: { label: 'Synthwave 84', theme: themes.synthwave84, group: 'High Contrast' },
  ultramin: { label: 'Ultramin', theme: themes.ultramin, group: 'High Contrast' },
} as const satisfies Record<string, ConsoleTheme>;

export type CodeThemeKey = keyof typeof CONSOLE_THEMES;

export const CODE_THEME_KEYS = Object.keys(CONSOLE_THEMES) as CodeThemeKey[];

export interface CodeThemeGroupEntry {
  label: CodeThemeGroup;
  keys: CodeThemeKey[];
  // Light and Dark labels are drawn in the text colour, High Contrast in the accent colour.
  labelColor: string;
}

function keysOf(group: CodeThemeGroup): CodeThemeKey[] {
  return CODE_THEME_KEYS.filter((k) => CONSOLE_THEMES[k].group === group);
}

export const CONSOLE_THEME_GROUPS: readonly CodeThemeGroupEntry[] = [
  { label: 'Light', keys: keysOf('Light'), labelColor: 'var(--theme-text)' },
  { label: 'Dark', keys: keysOf('Dark'), labelColor: 'var(--theme-text)' },
  { label: 'High Contrast', keys: keysOf('High Contrast'), labelColor: 'var(--theme-accent)' },
];

export const DEFAULT_CODE_THEME: CodeThemeKey = 'oneDark';

export function isCodeThemeKey(key: string): key is CodeThemeKey {
  return Object.hasOwn(CONSOLE_THEMES, key);
}

// An unknown key draws with One Dark.
export function prismThemeFor(key: string): PrismTheme {
  return CONSOLE_THEMES[isCodeThemeKey(key) ? key : DEFAULT_CODE_THEME].theme;
}

export const CODE_LANGUAGES = {
  python: { label: 'Python', grammar: 'python' },
  javascript: { label: 'JavaScript', grammar: 'javascript' },
  java: { label: 'Java', grammar: 'java' },
  cpp: { label: 'C++', grammar: 'cpp' },
  typescript: { label: 'TypeScript', grammar: 'typescript' },
  go: { label: 'Go', grammar: 'go' },
  csharp: { label: 'C#', grammar: 'csharp' },
  sql: { label: 'SQL', grammar: 'sql' },
  bash: { label: 'Bash/Shell', grammar: 'bash' },
  http: { label: 'HTTP', grammar: 'http' },
  json: { label: 'JSON', grammar: 'json' },
  yaml: { label: 'YAML', grammar: 'yaml' },
  plaintext: { label: 'Plain Text', grammar: 'markdown' },
} as const satisfies Record<string, { label: string; grammar: string }>;

export type CodeLanguageKey = keyof typeof CODE_LANGUAGES;

export const CODE_LANGUAGE_KEYS = Object.keys(CODE_LANGUAGES) as CodeLanguageKey[];

// An unknown language is highlighted with the markdown grammar.
export function grammarFor(language: string): string {
  return Object.hasOwn(CODE_LANGUAGES, language)
    ? CODE_LANGUAGES[language as CodeLanguageKey].grammar
    : CODE_LANGUAGES.plaintext.grammar;
}
