// What App does for the settings and quick-reference panels: applies and saves their documents,
// validates and stores provider keys, opens and closes them.
import { errorText } from '../bridge';
import type { Hotkeys } from '../bridge';
import type { Settings } from './settings';
import type { Shell } from './shellState';

export const AUTO_SAVE_DELAY_MS = 500;
export const KEY_MASK = '••••••••••••••••';

type Provider = 'openai' | 'claude';

const PROVIDERS = {
  openai: {
    empty: 'Please enter an API key',
    validating: 'Validating OpenAI API key...',
    validate: 'validateOpenaiApiKey',
    save: 'saveApiKey',
    saved: 'OpenAI API key validated and saved securely',
    failed: 'OpenAI API Key Validation Failed',
    removed: 'OpenAI API key removed.',
    flag: 'isValidatingOpenAI',
    mask: 'hasOpenaiKey',
  },
  claude: {
    empty: 'Please enter a Claude API key',
    validating: 'Validating Claude API key...',
    validate: 'validateClaudeApiKey',
    save: 'saveClaudeApiKey',
    saved: 'Claude API key validated and saved securely',
    failed: 'Claude API Key Validation Failed',
    removed: 'Claude API key removed.',
    flag: 'isValidatingClaude',
    mask: 'hasClaudeKey',
  },
} as const;

export interface PanelHost {
  autoSaveSettings(next: Settings): void;
  // Writes a document still waiting for its auto-save now (the program is about to end).
  flushSettings(): Promise<void>;
  saveHotkeys(hotkeys: Hotkeys): Promise<void>;
  saveKey(provider: Provider, typed: string): Promise<void>;
  removeKey(provider: Provider): Promise<void>;
  openSettings(): void;
  closeSettings(): void;
  toggleSettings(): void;
  openQuickReference(): void;
  closeQuickReference(): void;
  toggleQuickReference(): void;
  previewCodeTheme(key: string | null): void;
  previewAppTheme(theme: string | null): void;
}

export function createPanelHost(shell: Shell): PanelHost {
  const { deps, store } = shell;
  let pendingWrite: ReturnType<typeof setTimeout> | undefined;
  let pendingDocument: Settings | undefined;
  shell.onDispose(() => clearTimeout(pendingWrite));

  const writePending = async () => {
    clearTimeout(pendingWrite);
    pendingWrite = undefined;
    const settings = pendingDocument;
    pendingDocument = undefined;
    if (!settings) return;
    try {
      await deps.core.persistSettings(settings);
    } catch (error) {
      deps.console.error('Error auto-saving settings:', error);
    }
  };

  const refreshKeyStatus = async () => {
    try {
      store.set({ keyStatus: await deps.core.getKeyStatus() });
    } catch (error) {
      deps.console.error('Failed to load key status:', error);
    }
  };

  return {
    autoSaveSettings(next) {
      const { settings: current, nativeAntiCapture } = store.get();
      const wanted = next.privacy?.windowsExcludeFromCapture;
      const antiCaptureChange =
        nativeAntiCapture && current !== null && current.privacy?.windowsExcludeFromCapture !== wanted;
      store.set({ settings: next });
      if (antiCaptureChange) {
        deps.core
          .setWindowsAntiCapture(wanted === true)
          .then(() => store.set({ privacyOn: wanted === true }))
          .catch((error) => deps.console.error('Failed to apply Windows anti-capture from settings:', error));
      }
      clearTimeout(pendingWrite);
      pendingDocument = next;
      pendingWrite = setTimeout(() => void writePending(), AUTO_SAVE_DELAY_MS);
    },

    flushSettings: writePending,

    async saveHotkeys(hotkeys) {
      const current = store.get().settings;
      if (!current) return;
      const next: Settings = { ...current, hotkeys };
      try {
        await deps.core.persistSettings(next);
        store.set({ settings: next });
        await deps.core.registerAllHotkeys();
        shell.showInfo('Hotkeys saved successfully');
      } catch (error) {
        deps.console.error('Failed to save hotkeys:', error);
        shell.showInfo(`Error saving hotkeys: ${errorText(error)}`);
      }
    },

    async saveKey(provider, typed) {
      const p = PROVIDERS[provider];
      const key = typed.trim();
      if (key === '') {
        shell.setStatusText(p.empty);
        return;
      }
      store.set({ [p.flag]: true } as never);
      shell.setStatusText(p.validating);
      try {
        await deps.core[p.validate](key);
        await deps.core[p.save](key);
        store.set({ [p.mask]: true } as never);
        shell.setStatusText(p.saved);
        await refreshKeyStatus();
      } catch (error) {
        // The failure text comes from the core and never holds the key.
        shell.showErrorDialog(p.failed, errorText(error));
      } finally {
        store.set({ [p.flag]: false } as never);
      }
    },

    async removeKey(provider) {
      try {
        const status = await deps.core.removeByokKey(provider);
        store.set({ keyStatus: status, [PROVIDERS[provider].mask]: false } as never);
        shell.setStatusText(PROVIDERS[provider].removed);
      } catch (error) {
        shell.setStatusText(`Error removing key: ${errorText(error)}`);
      }
    },

    openSettings: () => store.set({ settingsPanelOpen: true }),
    closeSettings: () => {
      store.set({ settingsPanelOpen: false, previewCodeTheme: null, previewAppTheme: null });
      shell.setStatusText('');
    },
    toggleSettings: () => store.set({ settingsPanelOpen: !store.get().settingsPanelOpen }),
    openQuickReference: () => store.set({ quickReferenceOpen: true }),
    closeQuickReference: () => store.set({ quickReferenceOpen: false }),
    toggleQuickReference: () => store.set({ quickReferenceOpen: !store.get().quickReferenceOpen }),
    previewCodeTheme: (key) => store.set({ previewCodeTheme: key }),
    previewAppTheme: (theme) => store.set({ previewAppTheme: theme }),
  };
}
