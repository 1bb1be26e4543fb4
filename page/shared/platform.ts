// What works on the platform the overlay runs on, read from the web view's user agent.
import type { HotkeyAction } from '../bridge/types';

export type Platform = 'windows' | 'linux' | 'macos';

export function detectPlatform(userAgent: string = navigator.userAgent): Platform {
  const ua = userAgent.toLowerCase();
  if (ua.includes('windows')) return 'windows';
  if (ua.includes('linux')) return 'linux';
  return 'macos';
}

// Kept once at load: the platform does not change while the program runs.
export const IS_LINUX = typeof navigator !== 'undefined' && detectPlatform() === 'linux';

export interface PlatformLimitation {
  featureKeys: HotkeyAction[];
  label: string;
  reason: string;
  platforms: Platform[];
  hideFromUI: boolean;
}

export const PLATFORM_LIMITATIONS: readonly PlatformLimitation[] = [
  {
    featureKeys: [],
    label: 'Privacy Mode',
    reason: 'Overlay only — does not prevent all capture methods',
    platforms: ['linux', 'macos'],
    hideFromUI: false,
  },
  {
    featureKeys: ['transparencyUp', 'transparencyDown'],
    label: 'Window Transparency',
    reason: 'Disabled on Linux (WebKitGTK repaint bug)',
    platforms: ['linux'],
    hideFromUI: true,
  },
  {
    featureKeys: [],
    label: 'Solve (Window)',
    reason: 'Only lists windows on the current workspace — switch workspaces before capturing',
    platforms: ['linux'],
    hideFromUI: false,
  },
];

// What a Wayland session adds to the list, shown when the capabilities name one.
export const WAYLAND_SESSION_LIMITATIONS: readonly PlatformLimitation[] = [
  {
    featureKeys: [],
    label: 'Hotkeys',
    reason:
      "In a Wayland session through the desktop's global shortcuts where it offers them (KDE Plasma, GNOME 48), else only while the overlay has the focus",
    platforms: ['linux'],
    hideFromUI: false,
  },
  {
    featureKeys: [],
    label: 'Screenshots',
    reason: "In a Wayland session from the desktop's Screenshot portal — allow it when the desktop asks",
    platforms: ['linux'],
    hideFromUI: false,
  },
  {
    featureKeys: [],
    label: 'Window list',
    reason: "In a Wayland session only XWayland's windows — capture native ones with the whole screen",
    platforms: ['linux'],
    hideFromUI: false,
  },
];

export const FULL_SUPPORT_FEATURES: readonly { label: string; description: string }[] = [
  { label: 'Window Transparency', description: 'Full support' },
  { label: 'Privacy Mode', description: 'OS-level anti-capture.' },
];

export function platformDisplayName(platform: Platform): string {
  return platform === 'linux' ? 'Linux' : platform === 'windows' ? 'Windows' : 'macOS';
}

export function currentLimitations(
  platform: Platform = detectPlatform(),
  waylandSession = false,
): PlatformLimitation[] {
  const rows = waylandSession ? [...PLATFORM_LIMITATIONS, ...WAYLAND_SESSION_LIMITATIONS] : PLATFORM_LIMITATIONS;
  return rows.filter((l) => l.platforms.includes(platform));
}

export function platformSupportLevel(platform: Platform = detectPlatform()): 'full' | 'partial' {
  return currentLimitations(platform).length > 0 ? 'partial' : 'full';
}

// Hotkey actions the panels leave out on this platform.
export function hiddenHotkeyActions(platform: Platform = detectPlatform()): Set<HotkeyAction> {
  return new Set(
    currentLimitations(platform)
      .filter((l) => l.hideFromUI)
      .flatMap((l) => l.featureKeys),
  );
}

const MAC_SYMBOLS: Record<string, string> = { Ctrl: '⌃', Alt: '⌥', Shift: '⇧', Meta: '⌘', Cmd: '⌘' };

export function modifierSymbol(name: string, platform: Platform = detectPlatform()): string {
  return platform === 'macos' ? (MAC_SYMBOLS[name] ?? name) : name;
}
