// The two slide-in panels as App shows them, wired to the panel host.
import { lazy, Suspense, useCallback } from 'react';
import type { Settings } from '../bridge';
import type { AppController } from '../workflow/controller';
import { KEY_MASK } from '../workflow/panelHost';
import type { AppState } from '../workflow/state';

// Neither panel is part of the home screen: their code loads once the window is shown, or when
// one is opened before that.
const SettingsPanel = lazy(() => import('./SettingsPanel').then((m) => ({ default: m.SettingsPanel })));
const QuickReferencePanel = lazy(() =>
  import('./QuickReferencePanel').then((m) => ({ default: m.QuickReferencePanel })),
);

export function AppPanels({ controller, state }: { controller: AppController; state: AppState }) {
  const { panels, shell } = controller;
  const { deps } = shell;
  const logError = useCallback((...args: unknown[]) => deps.console.error(...args), [deps]);
  const getDefaultSettings = useCallback(() => deps.core.getDefaultSettings(), [deps]);
  const saveOpenAI = useCallback((k: string) => void panels.saveKey('openai', k), [panels]);
  const saveClaude = useCallback((k: string) => void panels.saveKey('claude', k), [panels]);
  const removeKey = useCallback((p: 'openai' | 'claude') => void panels.removeKey(p), [panels]);
  const saveHotkeys = useCallback((h: Settings['hotkeys']) => void panels.saveHotkeys(h), [panels]);
  // Created once the start-up has loaded the settings, so its own requests never come before
  // the start-up's, and once the window is shown, so that they do not hold up the reveal.
  const shown = state.settingsLoaded && state.windowRevealed;
  const settingsReady = shown || state.settingsPanelOpen;
  const quickReferenceReady = state.settingsLoaded && (state.windowRevealed || state.quickReferenceOpen);
  return (
    <>
      <Suspense fallback={null}>
        {settingsReady && (
          <SettingsPanel
            isOpen={state.settingsPanelOpen}
            onClose={panels.closeSettings}
            settings={state.settings}
            onSettingsChange={panels.autoSaveSettings}
            onPreviewCodeTheme={panels.previewCodeTheme}
            onPreviewAppTheme={panels.previewAppTheme}
            savedApiKey={state.hasOpenaiKey ? KEY_MASK : null}
            savedClaudeApiKey={state.hasClaudeKey ? KEY_MASK : null}
            onSaveApiKey={saveOpenAI}
            onSaveClaudeApiKey={saveClaude}
            isValidatingOpenAI={state.isValidatingOpenAI}
            isValidatingClaude={state.isValidatingClaude}
            keyStatus={state.keyStatus}
            onRemoveBYOKKey={removeKey}
            appVersion={state.appVersion}
            latestVersion={state.latestVersion}
            core={deps.core}
            logError={logError}
          />
        )}
      </Suspense>
      <Suspense fallback={null}>
        {quickReferenceReady && (
          <QuickReferencePanel
            hotkeys={state.settings?.hotkeys}
            isOpen={state.quickReferenceOpen}
            onClose={panels.closeQuickReference}
            onOpenSettings={panels.openSettings}
            onSaveHotkeys={saveHotkeys}
            appVersion={state.appVersion}
            latestVersion={state.latestVersion}
            getDefaultSettings={getDefaultSettings}
            logError={logError}
          />
        )}
      </Suspense>
    </>
  );
}
