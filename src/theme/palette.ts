// The colours of each app theme as the style sheet defines them (themes.css); the tests hold
// the sheet to this table, and views that need a theme's colours outside the page read it.
import type { AppThemeName } from './themes';

export interface ThemePalette {
  bg: string;
  bgSecondary: string;
  bgHighlight: string;
  surface: string;
  text: string;
  textSecondary: string;
  border: string;
  accent: string;
  danger: string;
  warning: string;
  success: string;
  info: string;
}

type Row = [string, string, string, string, string, string, string, string, string, string, string, string];

const rows: Record<AppThemeName, Row> = {
  GruvboxSoft: ['#32302f', '#3c3836', '#504945', '#524e4a', '#d5c4a1', '#a89984', '#504945', '#83a598', '#fb4934', '#fe8019', '#b8bb26', '#83a598'],
  MonokaiPro: ['#272822', '#3e3d32', '#49483e', '#55544a', '#f8f8f2', '#75715e', '#49483e', '#66d9ef', '#ff6188', '#fc9867', '#a9dc76', '#78dce8'],
  Dracula: ['#282a36', '#44475a', '#6272a4', '#535671', '#f8f8f2', '#6272a4', '#6272a4', '#8be9fd', '#ff5555', '#ffb86c', '#50fa7b', '#8be9fd'],
  OneDarkPro: ['#282c34', '#21252b', '#2c313a', '#383e4c', '#abb2bf', '#5c6370', '#2c313a', '#56b6c2', '#e06c75', '#d19a66', '#98c379', '#61afef'],
  Nord: ['#2e3440', '#3b4252', '#434c5e', '#4d5875', '#eceff4', '#d8dee9', '#434c5e', '#5e81ac', '#bf616a', '#d08770', '#a3be8c', '#81a1c1'],
  GitHubDark: ['#0d1117', '#161b22', '#21262d', '#2a3040', '#e6edf3', '#8b949e', '#30363d', '#58a6ff', '#f85149', '#d29922', '#3fb950', '#58a6ff'],
  TokyoNight: ['#1a1b26', '#24283b', '#414868', '#3a3f5c', '#c0caf5', '#565f89', '#414868', '#7dcfff', '#f7768e', '#e0af68', '#9ece6a', '#7aa2f7'],
  NativeDark: ['#1e1e1e', '#252526', '#3c3c3c', '#3e3e40', '#d4d4d4', '#808080', '#3c3c3c', '#0078d4', '#f44747', '#cca700', '#73c991', '#569cd6'],
  Catppuccin: ['#1e1e2e', '#313244', '#45475a', '#45475a', '#cdd6f4', '#a6adc8', '#585b70', '#f5c2e7', '#f38ba8', '#fab387', '#a6e3a1', '#89b4fa'],
  SolarizedLight: ['#fdf6e3', '#eee8d5', '#e4ddc8', '#d3ccb8', '#657b83', '#93a1a1', '#d3cbb7', '#b58900', '#dc322f', '#cb4b16', '#859900', '#268bd2'],
  GruvboxLight: ['#fbf1c7', '#f2e5bc', '#ebdbb2', '#ddd0a0', '#3c3836', '#7c6f64', '#d5c4a1', '#076678', '#cc241d', '#d65d0e', '#98971a', '#458588'],
  GitHubLight: ['#ffffff', '#f6f8fa', '#eaeef2', '#d5dbe4', '#24292f', '#57606a', '#d0d7de', '#0969da', '#cf222e', '#9a6700', '#1a7f37', '#0969da'],
  OneLight: ['#fafafa', '#f0f0f0', '#e5e5e6', '#d1d1d2', '#383a42', '#a0a1a7', '#d3d3d4', '#0184bc', '#e04e49', '#986801', '#50a14f', '#4078f2'],
  NordLight: ['#eceff4', '#e5e9f0', '#d8dee9', '#bfc7d5', '#2e3440', '#4c566a', '#c9d1dc', '#5e81ac', '#bf616a', '#d08770', '#a3be8c', '#5e81ac'],
  MacOSLight: ['#ffffff', '#f5f5f7', '#e8e8ed', '#d3d3d9', '#1d1d1f', '#86868b', '#d2d2d7', '#007aff', '#ff3b30', '#ff9f0a', '#34c759', '#007aff'],
  FluentLight: ['#fafafa', '#f3f3f3', '#e5e5e5', '#d3d3d3', '#1a1a1a', '#616161', '#d1d1d1', '#0078d4', '#c50f1f', '#c19c00', '#107c10', '#0078d4'],
  Paper: ['#fafafa', '#eeeeee', '#e0e0e0', '#cecece', '#212121', '#757575', '#bdbdbd', '#651fff', '#d32f2f', '#f57c00', '#388e3c', '#1976d2'],
  QuietLight: ['#f5f5f5', '#e8e8e8', '#dfdfdf', '#c8c8c8', '#333333', '#888888', '#c9c9c9', '#2e6fd9', '#c94922', '#ab6526', '#448c27', '#2e6fd9'],
  HighContrastDark: ['#000000', '#0a0a0a', '#1a1a1a', '#2e2e2e', '#ffffff', '#e0e0e0', '#404040', '#00d4ff', '#ff6b6b', '#ffb347', '#95e056', '#00d4ff'],
  HighContrastLight: ['#ffffff', '#f5f5f5', '#e8e8e8', '#d3d3d3', '#000000', '#333333', '#cccccc', '#0055aa', '#c41e3a', '#c44900', '#2e7d32', '#0066cc'],
  HighContrastYellow: ['#000000', '#0a0a0a', '#1a1a1a', '#2e2e2e', '#ffff00', '#ffffff', '#ffff00', '#00ffff', '#ff4444', '#ffaa00', '#00ff00', '#00ffff'],
  Grayscale: ['#000000', '#111111', '#222222', '#333333', '#ffffff', '#cccccc', '#444444', '#ffffff', '#ffffff', '#cccccc', '#aaaaaa', '#e0e0e0'],
};

export const PALETTE_KEYS = [
  'bg', 'bgSecondary', 'bgHighlight', 'surface', 'text', 'textSecondary', 'border', 'accent',
  'danger', 'warning', 'success', 'info',
] as const satisfies readonly (keyof ThemePalette)[];

// The style sheet's variable of each palette entry.
export const PALETTE_VARIABLES: Record<keyof ThemePalette, string> = {
  bg: '--theme-bg',
  bgSecondary: '--theme-bg-secondary',
  bgHighlight: '--theme-bg-highlight',
  surface: '--theme-surface',
  text: '--theme-text',
  textSecondary: '--theme-text-secondary',
  border: '--theme-border',
  accent: '--theme-accent',
  danger: '--theme-danger',
  warning: '--theme-warning',
  success: '--theme-success',
  info: '--theme-info',
};

function toPalette(row: Row): ThemePalette {
  const [bg, bgSecondary, bgHighlight, surface, text, textSecondary, border, accent, danger, warning, success, info] = row;
  return { bg, bgSecondary, bgHighlight, surface, text, textSecondary, border, accent, danger, warning, success, info };
}

export const PALETTE = Object.fromEntries(
  Object.entries(rows).map(([name, row]) => [name, toPalette(row)]),
) as Record<AppThemeName, ThemePalette>;
