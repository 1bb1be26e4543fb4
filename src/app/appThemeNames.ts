// The 22 values of the root element's data-theme attribute.
export const APP_THEME_NAMES: readonly string[] = [
  'GruvboxSoft', 'MonokaiPro', 'Dracula', 'OneDarkPro', 'Nord', 'GitHubDark', 'TokyoNight', 'NativeDark',
  'Catppuccin', 'SolarizedLight', 'GruvboxLight', 'GitHubLight', 'OneLight', 'NordLight', 'MacOSLight',
  'FluentLight', 'Paper', 'QuietLight', 'HighContrastDark', 'HighContrastLight', 'HighContrastYellow',
  'Grayscale',
];
