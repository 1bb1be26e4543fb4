// The page's root: owns the controller, follows its state, keeps the document attributes in
// step with the settings and draws the overlay.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { AppController } from './workflow/controller';
import { createAppController } from './workflow/controller';
import { applyFontScale, applyThemeAttributes } from './workflow/documentAttributes';
import { currentWindow } from './bridge';
import { Overlay } from './overlay/Overlay';
import type { OverlayActions } from './overlay/actions';
import { ErrorBoundary, openSitePage } from './shared';
import { realDeps } from './workflow/realDeps';
import { useHotkeyActions } from './workflow/useHotkeyActions';
import { AppPanels } from './panels/AppPanels';
import { loadAnswerViews } from './overlay/lazyAnswerViews';
import './app.css';

export interface AppProps {
  // Tests pass a controller over a fake core; the page builds one over the real core.
  controller?: AppController;
}

export function App(props: AppProps) {
  const [controller] = useState<AppController>(() => props.controller ?? createAppController(realDeps()));
  const { shell } = controller;
  const state = useSyncExternalStore(shell.store.subscribe, shell.store.get);

  // At mount, before the first paint: the start-up's commands are what the reveal waits for.
  useLayoutEffect(() => {
    controller.start();
    return () => controller.dispose();
  }, [controller]);

  const { settings } = state;
  const mode = settings?.ui.mode;
  const codingTheme = settings?.ui.codingTheme;
  const designTheme = settings?.ui.designTheme;
  const fontScale = settings?.ui.fontScale;
  const loaded = settings !== null;
  // Only when the fields the attributes follow change, not on every settings edit; before the
  // paint, so the overlay's first layout already has the settings' theme.
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  useLayoutEffect(() => {
    const s = settingsRef.current;
    if (s) applyThemeAttributes(shell.deps.root, s, (t) => shell.deps.console.warn(t));
  }, [shell, loaded, mode, codingTheme, designTheme]);
  useLayoutEffect(() => {
    if (loaded) applyFontScale(shell.deps.root, fontScale);
  }, [shell, loaded, fontScale]);

  // The answer views' code arrives while the user is still on the home screen.
  const revealed = state.windowRevealed;
  useEffect(() => {
    if (!revealed) return;
    const t = setTimeout(
      () => void loadAnswerViews().catch((e) => shell.deps.console.error('Failed to load the answer views:', e)),
      0,
    );
    return () => clearTimeout(t);
  }, [shell, revealed]);

  const ops = useHotkeyActions(controller, state);

  const actions: OverlayActions = {
    startDragging: () =>
      void currentWindow.startDragging().catch((e) => shell.deps.console.error('Failed to start dragging:', e)),
    openSite: () => void openSitePage(),
    togglePrivacy: () => void ops.togglePrivacyOverlay(),
    toggleQuickReference: () => controller.panels.toggleQuickReference(),
    toggleSettings: () => controller.panels.toggleSettings(),
    toggleMode: () => void ops.toggleMode(),
    startDemo: () => void controller.demo.start(),
    fixConflicts: () => {
      shell.store.set({ showConflictToast: false });
      controller.panels.openSettings();
    },
    resetSession: () => shell.resetSession(),
  };

  // A record that fails to draw leaves a message and Reset instead of a blank window; Reset also
  // drops the session and the picker that held it.
  const resetAfterError = () => {
    shell.store.set({ isWindowPickerOpen: false, windowList: [] });
    shell.resetSession();
  };
  // The page is transparent until the reveal, so the overlay is first drawn once the settings are
  // in: drawn earlier, its first layout (most of it font lookups) would hold up the settings'
  // replies and be redone for their theme. It is then laid out while the window settings are
  // still being applied.
  if (!state.settingsLoaded && !revealed) return null;
  return (
    <ErrorBoundary onReset={resetAfterError} onError={(e) => shell.deps.console.error('Render error:', e)}>
      <Overlay
        controller={controller}
        state={state}
        actions={actions}
        panels={<AppPanels controller={controller} state={state} />}
      />
    </ErrorBoundary>
  );
}
