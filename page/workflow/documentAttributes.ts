import { themeForMode } from '../theme';
import type { Settings } from './settings';
import { modeOf } from './settings';

export function isLinuxUserAgent(userAgent: string): boolean {
  const ua = userAgent.toLowerCase();
  return ua.includes('linux') && !ua.includes('windows');
}

// The app theme the settings select for their mode, or the mode's default for an unknown name.
export function themeForSettings(settings: Settings, warn: (text: string) => void): string {
  const { theme, rejected } = themeForMode(settings.ui.mode, settings.ui.codingTheme, settings.ui.designTheme);
  if (rejected !== undefined) warn(`Invalid theme: ${rejected}, falling back to default`);
  return theme;
}

export function applyThemeAttributes(root: HTMLElement, settings: Settings, warn: (text: string) => void): void {
  root.setAttribute('data-theme', themeForSettings(settings, warn));
  root.setAttribute('data-mode', modeOf(settings));
}

export function applyFontScale(root: HTMLElement, fontScale: number | undefined): void {
  const scale = fontScale ?? 1;
  root.style.setProperty('--font-scale', String(scale));
  root.style.fontSize = scale === 1 ? '' : `${scale * 100}%`;
}

// Before the settings arrive, so that the first paint has a theme.
export function applyInitialTheme(root: HTMLElement, prefersLight: boolean): void {
  if (!root.hasAttribute('data-theme')) root.setAttribute('data-theme', prefersLight ? 'Paper' : 'GitHubDark');
}

// Sets the background opacity and nudges a second variable so the transparent view repaints.
export function applyBackgroundOpacity(root: HTMLElement, value: number, linux: boolean, frame: () => void): void {
  const opacity = linux ? 1 : value;
  root.style.setProperty('--bg-opacity', String(opacity));
  const current = getComputedStyle(root).getPropertyValue('--bg-force-refresh').trim() || '1';
  root.style.setProperty('--bg-force-refresh', current === '1' ? '0.999' : '1');
  void root.offsetHeight;
  frame();
  frame();
}
