import { APP_TO_CONSOLE_THEME } from '../theme/appCodeThemes';
import type { Settings } from './settings';
import { isCodingMode } from './settings';

export interface ThemePreviews {
  previewCodeTheme: string | null;
  previewAppTheme: string | null;
}

// The code theme the answer views draw with: a preview wins, then "Match App", then the setting.
export function resolveCodeTheme(
  settings: Settings | null,
  previews: ThemePreviews,
  appToConsole: Readonly<Record<string, string>> = APP_TO_CONSOLE_THEME,
): string {
  if (previews.previewCodeTheme) return previews.previewCodeTheme;
  const ui = settings?.ui;
  if (isCodingMode(settings)) {
    if (ui?.matchConsoleToAppTheme === true) return appToConsole[ui.codingTheme || 'GitHubDark'] ?? 'oneDark';
    return ui?.codeTheme || 'oneDark';
  }
  if (ui?.matchDesignConsoleToAppTheme === true) return appToConsole[ui.designTheme || 'Paper'] ?? 'oneLight';
  return ui?.designCodeTheme || 'oneLight';
}

// The theme key handed to the diagram views.
export function resolveThemeKey(settings: Settings | null, previews: ThemePreviews): string {
  if (previews.previewAppTheme) return previews.previewAppTheme;
  const ui = settings?.ui;
  const modeTheme = isCodingMode(settings) ? ui?.codingTheme : ui?.designTheme;
  return modeTheme || 'GitHubDark';
}
