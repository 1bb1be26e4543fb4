// The 22 app themes. The value is both the root element's `data-theme` and the settings value;
// the colours live in themes.css.

export type ThemeCategory = 'dark' | 'light' | 'high-contrast';

export interface AppTheme {
  value: string;
  label: string;
  category: ThemeCategory;
  light: boolean;
}

export const APP_THEMES = [
  { value: 'GruvboxSoft', label: 'Gruvbox Soft', category: 'dark', light: false },
  { value: 'MonokaiPro', label: 'Monokai Pro', category: 'dark', light: false },
  { value: 'Dracula', label: 'Dracula', category: 'dark', light: false },
  { value: 'OneDarkPro', label: 'One Dark Pro', category: 'dark', light: false },
  { value: 'Nord', label: 'Nord', category: 'dark', light: false },
  { value: 'GitHubDark', label: 'GitHub Dark', category: 'dark', light: false },
  { value: 'TokyoNight', label: 'Tokyo Night', category: 'dark', light: false },
  { value: 'NativeDark', label: 'Native Dark', category: 'dark', light: false },
  { value: 'Catppuccin', label: 'Catppuccin', category: 'dark', light: false },
  { value: 'SolarizedLight', label: 'Solarized Light', category: 'light', light: true },
  { value: 'GruvboxLight', label: 'Gruvbox Light', category: 'light', light: true },
  { value: 'GitHubLight', label: 'GitHub Light', category: 'light', light: true },
  { value: 'OneLight', label: 'One Light', category: 'light', light: true },
  { value: 'NordLight', label: 'Nord Light', category: 'light', light: true },
  { value: 'MacOSLight', label: 'macOS Light', category: 'light', light: true },
  { value: 'FluentLight', label: 'Fluent Light', category: 'light', light: true },
  { value: 'Paper', label: 'Paper', category: 'light', light: true },
  { value: 'QuietLight', label: 'Quiet Light', category: 'light', light: true },
  { value: 'HighContrastDark', label: 'High Contrast Dark', category: 'high-contrast', light: false },
  { value: 'HighContrastLight', label: 'High Contrast Light', category: 'high-contrast', light: true },
  { value: 'HighContrastYellow', label: 'High Contrast Yellow', category: 'high-contrast', light: false },
  { value: 'Grayscale', label: 'Grayscale', category: 'high-contrast', light: false },
] as const satisfies readonly AppTheme[];

export type AppThemeName = (typeof APP_THEMES)[number]['value'];

export const LIGHT_THEMES: readonly AppThemeName[] = APP_THEMES.filter((t) => t.light).map((t) => t.value);

export const DEFAULT_CODING_THEME: AppThemeName = 'GitHubDark';
export const DEFAULT_DESIGN_THEME: AppThemeName = 'Paper';

// The option groups of the theme choices and their titles.
export const THEME_CATEGORY_LABELS: Record<ThemeCategory, string> = {
  dark: 'Dark',
  light: 'Light',
  'high-contrast': 'High Contrast',
};

const names = new Set<string>(APP_THEMES.map((t) => t.value));

export function isAppTheme(name: unknown): name is AppThemeName {
  return typeof name === 'string' && names.has(name);
}

export function isLightTheme(name: string): boolean {
  return (LIGHT_THEMES as readonly string[]).includes(name);
}

export function themesInCategory(category: ThemeCategory): AppTheme[] {
  return APP_THEMES.filter((t) => t.category === category);
}

export interface ResolvedTheme {
  theme: AppThemeName;
  // The name asked for when it was not an app theme and the mode's default took its place.
  rejected?: string;
}

// The theme of a mode from the settings: the mode's theme when it is an app theme, else the
// mode's default.
export function themeForMode(mode: string | undefined, codingTheme: unknown, designTheme: unknown): ResolvedTheme {
  const design = mode === 'system-design';
  const wanted = design ? designTheme : codingTheme;
  if (isAppTheme(wanted)) return { theme: wanted };
  return { theme: design ? DEFAULT_DESIGN_THEME : DEFAULT_CODING_THEME, rejected: String(wanted) };
}
