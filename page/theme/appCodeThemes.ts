// The code theme that follows each app theme, apart from the highlighter's colour tables so
// that the home screen can read it without loading them.
import type { CodeThemeKey } from './codeThemes';

export const APP_TO_CONSOLE_THEME: Readonly<Record<string, CodeThemeKey>> = {
  GruvboxSoft: 'gruvboxDark',
  MonokaiPro: 'monokai',
  Dracula: 'dracula',
  OneDarkPro: 'oneDark',
  Nord: 'nightOwl',
  GitHubDark: 'oneDark',
  TokyoNight: 'palenight',
  NativeDark: 'vsDark',
  Catppuccin: 'palenight',
  SolarizedLight: 'githubLight',
  GruvboxLight: 'gruvboxLight',
  GitHubLight: 'githubLight',
  OneLight: 'oneLight',
  NordLight: 'nightOwlLight',
  MacOSLight: 'githubLight',
  FluentLight: 'vsLight',
  Paper: 'githubLight',
  QuietLight: 'oneLight',
  HighContrastDark: 'vsDark',
  HighContrastLight: 'vsLight',
  HighContrastYellow: 'synthwave',
  Grayscale: 'ultramin',
};
