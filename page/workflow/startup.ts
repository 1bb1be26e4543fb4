// Start-up of the page: settings, window settings, subscriptions and the reveal.
import {
  CONFLICT_TOAST_MS,
  GEOMETRY_SAVE_DELAY_MS,
  HOTKEYS_NEED_FOCUS_MESSAGE,
  KNOWN_MODEL_IDS,
  REPLACEMENT_MODEL,
  REVEAL_FALLBACK_MS,
} from './constants';
import type { CoreEventLike } from './deps';
import { applyBackgroundOpacity, applyInitialTheme, isLinuxUserAgent } from './documentAttributes';
import { EVENTS, errorText, type Unlisten } from '../bridge';
import type { Settings } from './settings';
import type { Shell } from './shellState';
import type { HotkeyConflict } from '../bridge';

export interface StartupHooks {
  // The hotkey actions read the current action table when an event arrives.
  onHotkey(payload: unknown): void;
  // The window was closed or the program told to end: write what is pending, then quit.
  onExitRequested(): void;
}

export function applyOpacity(shell: Shell, value: number): void {
  const { deps } = shell;
  applyBackgroundOpacity(deps.root, value, isLinuxUserAgent(deps.userAgent), () => void deps.frame());
}

// Whether the window layer has native anti-capture, and whether this is a Wayland session.
async function detectPlatformSession(shell: Shell): Promise<{ native: boolean; wayland: boolean }> {
  const { deps } = shell;
  try {
    const caps = await deps.core.getPlatformCapabilities();
    if (!caps || caps.displayServer === undefined) {
      deps.console.warn('Platform capabilities response missing displayServer');
      return { native: false, wayland: false };
    }
    return { native: caps.displayServer === 'win32', wayland: caps.displayServer === 'wayland' };
  } catch (error) {
    deps.console.error('Failed to detect platform capabilities:', error);
    return { native: false, wayland: false };
  }
}

async function persist(shell: Shell, settings: Settings): Promise<void> {
  await shell.deps.core.persistSettings(settings);
}

// Ids outside the known list are migrated and written back at once.
async function migrateModel(shell: Shell, settings: Settings): Promise<void> {
  const { deps } = shell;
  const old = settings.llm.model ?? '';
  if (KNOWN_MODEL_IDS.includes(old)) return;
  try {
    const replacement = await deps.core.migrateModel(old);
    const next = replacement || REPLACEMENT_MODEL;
    deps.console.log(`Migrating model ${old} -> ${next}`);
    settings.llm.model = next;
    await persist(shell, settings);
  } catch (error) {
    deps.console.error('Failed to migrate model:', error);
    settings.llm.model = REPLACEMENT_MODEL;
    // The document in memory is already right; a failed write only loses it for the next start.
    try {
      await persist(shell, settings);
    } catch (persistError) {
      deps.console.error('Failed to persist migrated model:', persistError);
    }
  }
}

export async function loadSettings(shell: Shell): Promise<void> {
  const { deps, store } = shell;
  try {
    const { native, wayland } = await detectPlatformSession(shell);
    store.set({ nativeAntiCapture: native, waylandSession: wayland });
    let screenshotMode = false;
    try {
      screenshotMode = (await deps.core.getScreenshotMode()) === true;
    } catch {
      screenshotMode = false;
    }
    store.set({ screenshotMode });

    let settings: Settings;
    try {
      settings = await deps.core.readSettings();
      await migrateModel(shell, settings);
      store.set({ settings });
    } catch (error) {
      shell.setStatusText(`Error loading settings: ${errorText(error)}`);
      return;
    }

    if (native) {
      const enabled = settings.privacy?.windowsExcludeFromCapture ?? true;
      try {
        await deps.core.setWindowsAntiCapture(enabled);
        store.set({ privacyOn: enabled });
      } catch (error) {
        deps.console.error('Failed to set Windows anti-capture:', error);
      }
    } else {
      store.set({ privacyOn: settings.privacy?.overlayDefaultEnabled === true });
    }
    shell.setStatusText('Settings loaded successfully');
  } finally {
    store.set({ settingsLoaded: true });
  }
}

function loadKeys(shell: Shell) {
  const { deps, store } = shell;
  const present = (v: unknown) => typeof v === 'string' && v !== '';
  deps.core.getApiKey().then(
    (v) => store.set({ hasOpenaiKey: present(v) }),
    (e) => deps.console.error('Failed to get API key:', e),
  );
  deps.core.getClaudeApiKey().then(
    (v) => store.set({ hasClaudeKey: present(v) }),
    (e) => deps.console.error('Failed to get Claude API key:', e),
  );
  deps.core.getKeyStatus().then(
    (v) => store.set({ keyStatus: v }),
    (e) => deps.console.error('Failed to get key status:', e),
  );
}

async function applyWindowSettings(shell: Shell) {
  const { deps, store } = shell;
  try {
    const reply = await deps.core.applyWindowSettings();
    applyOpacity(shell, reply[1]);
  } catch (error) {
    deps.console.error('Error applying window settings:', error);
  } finally {
    store.set({ windowSettingsApplied: true });
  }
}

async function saveGeometry(shell: Shell) {
  const { deps } = shell;
  try {
    const scale = await deps.window.scaleFactor();
    const pos = await deps.window.outerPosition();
    const size = await deps.window.outerSize();
    await deps.core.saveWindowGeometry(
      Math.round(pos.x / scale),
      Math.round(pos.y / scale),
      Math.round(size.width / scale),
      Math.round(size.height / scale),
    );
  } catch (error) {
    deps.console.error('Error saving window geometry:', error);
  }
}

function keep(shell: Shell, subscription: Promise<Unlisten>, what: string) {
  subscription.then(
    (unlisten) => shell.onDispose(() => void unlisten()),
    (error) => shell.deps.console.error(`Failed to listen for ${what}:`, error),
  );
}

function subscribe(shell: Shell, hooks: StartupHooks) {
  const { deps, store } = shell;
  const geometryChanged = () => shell.setTimer('geometry', GEOMETRY_SAVE_DELAY_MS, () => void saveGeometry(shell));
  keep(shell, deps.window.onMoved(geometryChanged), 'window moves');
  keep(shell, deps.window.onResized(geometryChanged), 'window resizes');

  keep(
    shell,
    deps.listen(EVENTS.hotkeyTriggered, (e: CoreEventLike<unknown>) => hooks.onHotkey(e.payload)),
    'hotkeys',
  );
  keep(
    shell,
    deps.listen(EVENTS.exitRequested, () => hooks.onExitRequested()),
    'exit requests',
  );
  keep(
    shell,
    deps.listen<unknown>(EVENTS.hotkeyRegistrationResults, (e) => {
      deps.console.group('[Hotkey Registration Results]');
      for (const line of Array.isArray(e.payload) ? e.payload : [e.payload]) deps.console.log(line);
      deps.console.groupEnd();
    }),
    'hotkey registration results',
  );
  keep(
    shell,
    deps.listen<HotkeyConflict[]>(EVENTS.hotkeyConflicts, (e) => {
      deps.console.warn('Hotkey conflicts detected:', e.payload);
      store.set({ hotkeyConflicts: Array.isArray(e.payload) ? e.payload : [], showConflictToast: true });
      shell.setTimer('toast', CONFLICT_TOAST_MS, () => store.set({ showConflictToast: false }));
    }),
    'hotkey conflicts',
  );
  // Said once, after the settings' own status line, which would otherwise replace it.
  let focusNoticeAsked = false;
  keep(
    shell,
    deps.listen(EVENTS.hotkeysNeedFocus, () => {
      if (focusNoticeAsked) return;
      focusNoticeAsked = true;
      const showOnceLoaded = () => {
        if (!store.get().settingsLoaded) return false;
        shell.showWarning(HOTKEYS_NEED_FOCUS_MESSAGE);
        return true;
      };
      if (showOnceLoaded()) return;
      const stop = store.subscribe(() => {
        if (showOnceLoaded()) stop();
      });
      shell.onDispose(stop);
    }),
    'the hotkeys notice',
  );
}

// Shows the window once settings and window settings are in, or after the fallback delay.
function scheduleReveal(shell: Shell) {
  const { deps, store } = shell;
  const reveal = async () => {
    try {
      await deps.window.show();
    } catch (error) {
      deps.console.error('Failed to show window:', error);
    }
    if (!shell.mounted()) return;
    deps.root.style.opacity = '1';
    store.set({ windowRevealed: true });
  };
  let revealed = false;
  const check = () => {
    const s = store.get();
    if (revealed || !s.settingsLoaded || !s.windowSettingsApplied) return;
    revealed = true;
    stop();
    void (async () => {
      await deps.frameBeforeShow();
      await deps.frameBeforeShow();
      if (shell.mounted()) await reveal();
    })();
  };
  const stop = store.subscribe(check);
  shell.onDispose(stop);
  shell.setTimer('reveal', REVEAL_FALLBACK_MS, () => void reveal());
  check();
}

export function startUp(shell: Shell, hooks: StartupHooks): void {
  const { deps, store } = shell;
  applyInitialTheme(deps.root, deps.prefersLight());
  if (isLinuxUserAgent(deps.userAgent)) deps.root.style.setProperty('--bg-opacity', '1.0');
  scheduleReveal(shell);
  void loadSettings(shell);
  loadKeys(shell);
  deps.getVersion().then(
    (v) => store.set({ appVersion: v }),
    (e) => deps.console.error('Failed to get app version:', e),
  );
  deps.core.checkLatestVersion().then(
    (v) => store.set({ latestVersion: typeof v === 'string' ? v.trim() : null }),
    () => {},
  );
  void applyWindowSettings(shell);
  subscribe(shell, hooks);
}
