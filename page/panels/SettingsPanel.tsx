// The settings editor: edits a staged copy of the document, previews themes live and hands the
// document to the host only on "Save Changes". Keys, always-on-top and the window backend act
// at once from their own controls.
import { memo, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { Commands, KeyStatus, ModelsConfigResponse, PlatformCapabilities, Settings } from '../bridge';
import { APP_TO_CONSOLE_THEME } from '../theme/appCodeThemes';
import { UpdateNotice, VersionFooter } from '../shared/UpdateViews';
import { SelectMenu } from './SelectMenu';
import { settingsFingerprint } from './settingsFingerprint';
import {
  CODE_LANGUAGE_OPTIONS,
  CODING_VERBOSITIES,
  DESIGN_LEVELS,
  DESIGN_VERBOSITIES,
  DIAGRAM_ORIENTATIONS,
  MODEL_ICON_LEGEND,
  RESPONSE_LANGUAGES,
  appThemeGroups,
  codeThemeGroups,
  modelGroups,
} from './settingsOptions';
import { UnsavedDialog } from './UnsavedDialog';
import { useModalFocus } from './modalFocus';
import './panels.css';

type Provider = 'openai' | 'claude';
type Tip = 'ai' | 'legend' | 'wayland' | 'privacy';

export interface SettingsPanelProps {
  isOpen: boolean;
  onClose(): void;
  settings: Settings | null;
  onSettingsChange(settings: Settings): void;
  onPreviewCodeTheme(key: string | null): void;
  onPreviewAppTheme(theme: string | null): void;
  savedApiKey: string | null;
  savedClaudeApiKey: string | null;
  onSaveApiKey(key: string): void;
  onSaveClaudeApiKey(key: string): void;
  isValidatingOpenAI?: boolean;
  isValidatingClaude?: boolean;
  keyStatus: KeyStatus | null;
  onRemoveBYOKKey(provider: Provider): void;
  appVersion: string | null;
  latestVersion: string | null;
  core: Commands;
  logError(...args: unknown[]): void;
}

const root = () => document.documentElement;
const themeOf = (mode: string | undefined, coding: string, design: string) => (mode === 'coding' ? coding : design);
const GEOMETRY = ['windowX', 'windowY', 'windowWidth', 'windowHeight'];
const withoutGeometry = (ui: Settings['ui']) => {
  const copy = { ...ui } as Record<string, unknown>;
  for (const k of GEOMETRY) delete copy[k];
  return copy as Settings['ui'];
};

// Where the focus goes back when the panel closes and what opened it cannot take it (a hotkey
// opened it, or a panel that has closed since).
const headerSettingsButton = () => document.querySelector<HTMLElement>('header button[aria-label="Settings"]');

export const SettingsPanel = memo(function SettingsPanel(props: SettingsPanelProps) {
  const { isOpen, settings, core, logError } = props;
  const [staged, setStaged] = useState<Settings | null>(settings);
  const [savedFp, setSavedFp] = useState('');
  const [defaults, setDefaults] = useState<Settings | null>(null);
  const [defaultsFp, setDefaultsFp] = useState<string | null>(null);
  const [dirty, setDirty] = useState(false);
  const [atDefaults, setAtDefaults] = useState(false);
  const snapshot = useRef({ codingTheme: '', designTheme: '', mode: 'coding' });
  const [caps, setCaps] = useState<PlatformCapabilities | null>(null);
  const [models, setModels] = useState<ModelsConfigResponse | null>(null);
  const [openaiText, setOpenaiText] = useState('');
  const [claudeText, setClaudeText] = useState('');
  const [asking, setAsking] = useState(false);
  const [tips, setTips] = useState<Record<Tip, boolean>>({ ai: false, legend: false, wayland: false, privacy: false });
  const [wayland, setWayland] = useState<'enable' | 'disable' | null>(null);
  const defaultsFpRef = useRef(defaultsFp);
  defaultsFpRef.current = defaultsFp;
  const panelRef = useRef<HTMLDivElement>(null);
  const dialogRef = useRef<HTMLDivElement | null>(null);
  const focusWithin = useCallback(() => dialogRef.current ?? panelRef.current, []);
  useModalFocus(isOpen, panelRef, focusWithin, headerSettingsButton);
  // The dialog gone ("Stay", Escape) with the panel still open: the focus goes back into the panel.
  useEffect(() => {
    const panel = panelRef.current;
    if (isOpen && !asking && panel && !panel.contains(document.activeElement)) panel.focus({ preventScroll: true });
  }, [isOpen, asking]);

  useEffect(() => {
    core.getPlatformCapabilities().then(setCaps, (e) => logError('Failed to get platform capabilities:', e));
    core.getModelsConfig().then(
      // A reply without a model list leaves the select out instead of breaking the panel.
      (m) => setModels(m && Array.isArray(m.models) ? m : null),
      (e) => logError('Failed to get models config:', e),
    );
  }, [core, logError]);

  const loadDefaults = useCallback(async (): Promise<Settings | null> => {
    try {
      const d = await core.getDefaultSettings();
      if (!d) return null;
      setDefaults(d);
      setDefaultsFp(settingsFingerprint(d));
      return d;
    } catch (error) {
      logError('Failed to get default settings:', error);
      return null;
    }
  }, [core, logError]);

  useEffect(() => {
    if (!isOpen) return;
    setStaged(settings);
    setDirty(false);
    if (!settings) return;
    const fp = settingsFingerprint(settings);
    setSavedFp(fp);
    snapshot.current = {
      codingTheme: settings.ui.codingTheme,
      designTheme: settings.ui.designTheme,
      mode: settings.ui.mode,
    };
    void loadDefaults().then((d) => {
      if (d) setAtDefaults(fp === settingsFingerprint(d));
    });
  }, [isOpen, settings, loadDefaults]);

  const closeTips = () => setTips({ ai: false, legend: false, wayland: false, privacy: false });

  const stage = (next: Settings) => {
    const fp = settingsFingerprint(next);
    setStaged(next);
    setDirty(fp !== savedFp);
    setAtDefaults(fp === defaultsFpRef.current);
  };
  const stageUi = (patch: Partial<Settings['ui']>) => staged && stage({ ...staged, ui: { ...staged.ui, ...patch } });
  const stageLlm = (patch: Partial<Settings['llm']>) =>
    staged && stage({ ...staged, llm: { ...staged.llm, ...patch } });

  const previewTheme = (theme: string) => {
    root().setAttribute('data-theme', theme);
    props.onPreviewAppTheme(theme);
  };

  const save = () => {
    if (!staged) return;
    props.onPreviewCodeTheme(null);
    props.onPreviewAppTheme(null);
    props.onSettingsChange(staged);
    setDirty(false);
    closeTips();
    setAsking(false);
    props.onClose();
  };

  const discardAndClose = () => {
    const s = snapshot.current;
    const theme = s.mode === 'coding' ? s.codingTheme : s.designTheme;
    if (theme) {
      root().setAttribute('data-theme', theme);
      props.onPreviewAppTheme(theme);
    }
    props.onPreviewCodeTheme(null);
    props.onPreviewAppTheme(null);
    setStaged(settings);
    setDirty(false);
    setAsking(false);
    closeTips();
    props.onClose();
  };
  const requestClose = () => (dirty ? setAsking(true) : discardAndClose());

  const resetToDefaults = async () => {
    if (!staged) return;
    const d = await loadDefaults();
    if (!d) return;
    const next: Settings = { ...d, hotkeys: staged.hotkeys, ui: { ...d.ui, mode: staged.ui.mode } };
    const fp = settingsFingerprint(next);
    setStaged(next);
    setDirty(fp !== savedFp);
    setAtDefaults(true);
    previewTheme(themeOf(next.ui.mode, next.ui.codingTheme, next.ui.designTheme));
  };

  const saveKey = (provider: Provider) => {
    const text = provider === 'openai' ? openaiText : claudeText;
    (provider === 'openai' ? setOpenaiText : setClaudeText)('');
    (provider === 'openai' ? props.onSaveApiKey : props.onSaveClaudeApiKey)(text);
  };

  const toggleTip = (tip: Tip) => {
    const closes: Record<Tip, Tip[]> = {
      ai: ['privacy'],
      legend: ['ai', 'privacy'],
      wayland: ['ai', 'privacy'],
      privacy: ['ai'],
    };
    setTips((t) => {
      const next = { ...t, [tip]: !t[tip] };
      for (const c of closes[tip]) next[c] = false;
      return next;
    });
  };

  const confirmWayland = (on: boolean) => {
    if (!settings || !staged) return;
    props.onSettingsChange({ ...settings, ui: { ...withoutGeometry(staged.ui), useNativeWayland: on } });
    setWayland(null);
  };

  if (!staged) return null;
  const ui = staged.ui;
  const llm = staged.llm;
  const coding = ui.mode === 'coding';
  const matchCoding = ui.matchConsoleToAppTheme ?? false;
  const matchDesign = ui.matchDesignConsoleToAppTheme ?? false;
  const win32 = caps?.displayServer === 'win32';
  const infoButton = (tip: Tip, title = 'More info') => (
    <button
      type="button"
      className="info-button"
      data-info-button
      title={title}
      aria-label={title}
      onClick={() => toggleTip(tip)}
    >
      ⓘ
    </button>
  );
  const infoTip = (tip: Tip, body: ReactNode) =>
    tips[tip] && (
      <div className="info-tooltip" data-info-tooltip>
        {body}
      </div>
    );
  // Rows of the active mode are highlighted; some of their labels name the mode.
  const field = (label: ReactNode, control: ReactNode, rowMode?: 'coding' | 'system-design', tag?: string) => {
    const active = rowMode !== undefined && ui.mode === rowMode;
    return (
      <div className={`settings-field${active ? ' settings-field-active' : ''}`}>
        <span className="settings-label">
          {label}
          {active && tag && <span className="settings-mode-tag">{` ${tag}`}</span>}
        </span>
        {control}
      </div>
    );
  };
  const check = (label: ReactNode, checked: boolean, onChange: (v: boolean) => void, extra?: ReactNode) => (
    <div className="settings-check">
      <label>
        <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} /> {label}
      </label>
      {extra}
    </div>
  );
  const keyRow = (provider: Provider, label: string) => {
    const mask = provider === 'openai' ? props.savedApiKey : props.savedClaudeApiKey;
    const validating = (provider === 'openai' ? props.isValidatingOpenAI : props.isValidatingClaude) ?? false;
    const text = provider === 'openai' ? openaiText : claudeText;
    const setText = provider === 'openai' ? setOpenaiText : setClaudeText;
    const heading = (
      <span className="key-label-line">
        <span>{label}</span>
        {props.keyStatus && <KeySourceBadge own={props.keyStatus[provider]?.source === 'byok'} />}
      </span>
    );
    return field(
      heading,
      mask ? (
        <div className="key-row">
          <span className="key-mask">{mask}</span>
          <span style={{ color: 'var(--theme-success)' }}>✓</span>
          <button
            type="button"
            className="key-remove"
            title="Remove key"
            aria-label={`Remove ${label}`}
            onClick={() => props.onRemoveBYOKKey(provider)}
          >
            🗑
          </button>
        </div>
      ) : (
        <div className="key-row">
          <input
            type="password"
            autoComplete="off"
            spellCheck={false}
            aria-label={label}
            placeholder={provider === 'openai' ? 'sk-...' : 'sk-ant-...'}
            value={text}
            disabled={validating}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !validating && text.trim() !== '') saveKey(provider);
            }}
          />
          <button type="button" className="key-save" disabled={validating} onClick={() => saveKey(provider)}>
            {validating ? 'Validating...' : 'Save'}
          </button>
        </div>
      ),
    );
  };

  return (
    <>
      <div className={`settings-panel-backdrop${isOpen ? ' visible' : ''}`} onClick={requestClose} />
      <div
        className={`settings-panel${isOpen ? ' open' : ''}`}
        // Closed it stays in the page off-screen; out of the focus order its hidden buttons
        // cannot be reached with Tab and Enter.
        inert={!isOpen}
        ref={panelRef}
        tabIndex={-1}
        role="dialog"
        aria-modal={isOpen}
        aria-label="Settings"
        onClick={(e) => {
          e.stopPropagation();
          const t = e.target as HTMLElement;
          if (!t.closest('[data-info-button],[data-info-tooltip]')) closeTips();
        }}
      >
        <div className="panel-heading">
          <h2>Settings</h2>
          <button type="button" className="panel-close" aria-label="Close" onClick={requestClose}>
            ×
          </button>
        </div>
        <UpdateNotice appVersion={props.appVersion ?? ''} latestVersion={props.latestVersion ?? ''} />

        <section className="panel-block">
          <div className="panel-box settings-box">
            {field(
              'Response Language',
              <SelectMenu
                ariaLabel="Response Language"
                value={llm.language || 'English'}
                options={RESPONSE_LANGUAGES}
                defaultValue={defaults?.llm.language}
                onChange={(v) => stageLlm({ language: v })}
              />,
            )}
          </div>
        </section>

        <section className="panel-block">
          <h3 className="panel-block-title">AI Configuration {infoButton('ai')}</h3>
          {infoTip(
            'ai',
            'Keys are stored securely in your system keychain (macOS Keychain, Windows Credential Manager, or Linux Secret Service).',
          )}
          <div className="panel-box settings-box">
            {keyRow('openai', 'OpenAI API Key')}
            {keyRow('claude', 'Claude (Anthropic) API Key')}
            {settings && models && (
              <div className="settings-field">
                <span className="settings-label">AI Model {infoButton('legend', 'Icon legend')}</span>
                {infoTip(
                  'legend',
                  <>
                    <div>Icon Legend:</div>
                    {MODEL_ICON_LEGEND.map(([icon, text]) => (
                      <div key={icon}>{`${icon} ${text}`}</div>
                    ))}
                  </>,
                )}
                <SelectMenu
                  ariaLabel="AI Model"
                  value={llm.model}
                  optionGroups={modelGroups(models)}
                  defaultValue={models.default_model}
                  onChange={(v) => stageLlm({ model: v })}
                />
              </div>
            )}
          </div>
        </section>

        {settings && (
          <>
            <section className="panel-block">
              <h3 className="panel-block-title">Solution Configuration</h3>
              <div className="panel-box settings-box">
                <div className="mode-buttons">
                  {(['coding', 'system-design'] as const).map((m) => (
                    <button
                      key={m}
                      type="button"
                      aria-pressed={ui.mode === m}
                      onClick={() => {
                        stageUi({ mode: m });
                        previewTheme(themeOf(m, ui.codingTheme, ui.designTheme));
                      }}
                    >
                      {m === 'coding' ? 'Coding' : 'System Design'}
                    </button>
                  ))}
                </div>
                {field(
                  'Programming Language',
                  <SelectMenu
                    ariaLabel="Programming Language"
                    value={ui.codeLanguage}
                    options={CODE_LANGUAGE_OPTIONS}
                    defaultValue={defaults?.ui.codeLanguage}
                    onChange={(v) => stageUi({ codeLanguage: v })}
                  />,
                  'coding',
                  '(Coding)',
                )}
                {field(
                  'Solution Verbosity',
                  <SelectMenu
                    ariaLabel="Coding Solution Verbosity"
                    value={llm.codingVerbosity || 'normal'}
                    options={CODING_VERBOSITIES}
                    defaultValue={defaults?.llm.codingVerbosity}
                    onChange={(v) => stageLlm({ codingVerbosity: v })}
                  />,
                  'coding',
                )}
                {field(
                  'System Design Level',
                  <SelectMenu
                    ariaLabel="System Design Level"
                    value={llm.designLevel || 'Senior'}
                    options={DESIGN_LEVELS}
                    defaultValue={defaults?.llm.designLevel}
                    onChange={(v) => stageLlm({ designLevel: v })}
                  />,
                  'system-design',
                  '(Design)',
                )}
                {field(
                  'Solution Verbosity',
                  <SelectMenu
                    ariaLabel="Design Solution Verbosity"
                    value={llm.designVerbosity || 'normal'}
                    options={DESIGN_VERBOSITIES}
                    defaultValue={defaults?.llm.designVerbosity}
                    onChange={(v) => stageLlm({ designVerbosity: v })}
                  />,
                  'system-design',
                )}
                {field(
                  'Diagram Orientation',
                  <SelectMenu
                    ariaLabel="Diagram Orientation"
                    value={llm.diagramOrientation || 'TB'}
                    options={DIAGRAM_ORIENTATIONS}
                    defaultValue={defaults?.llm.diagramOrientation}
                    onChange={(v) => stageLlm({ diagramOrientation: v as 'LR' | 'TB' })}
                  />,
                  'system-design',
                )}
              </div>
            </section>

            <section className="panel-block">
              <h3 className="panel-block-title">Appearance</h3>
              <div className="panel-box settings-box">
                {check('Window always on top', ui.alwaysOnTop, (v) => {
                  stageUi({ alwaysOnTop: v });
                  core.setAlwaysOnTop(v).catch((e) => logError('Failed to set always on top:', e));
                })}
                {caps && caps.supportsAlwaysOnTop === false && (
                  <div className="settings-warning">{`Not supported on ${caps.desktop} ${caps.displayServer}`}</div>
                )}
                {check('Enable buttons and hot-key hints', ui.showButtonHints ?? true, (v) =>
                  stageUi({ showButtonHints: v }),
                )}
                {field(
                  'Coding Mode Theme',
                  <SelectMenu
                    ariaLabel="Coding Mode Theme"
                    value={ui.codingTheme}
                    optionGroups={appThemeGroups(['dark', 'light', 'high-contrast'])}
                    defaultValue={defaults?.ui.codingTheme}
                    onChange={(v) => {
                      const patch: Partial<Settings['ui']> = { codingTheme: v };
                      if (ui.matchConsoleToAppTheme && APP_TO_CONSOLE_THEME[v])
                        patch.codeTheme = APP_TO_CONSOLE_THEME[v];
                      stageUi(patch);
                      if (coding) {
                        previewTheme(v);
                        if (patch.codeTheme) props.onPreviewCodeTheme(patch.codeTheme);
                      }
                    }}
                  />,
                  'coding',
                  '(Coding)',
                )}
                <div className={`settings-field${coding ? ' settings-field-active' : ''}`}>
                  <span className="settings-label">Coding Console Theme</span>
                  {check('Match App', ui.matchConsoleToAppTheme ?? false, (v) => {
                    const patch: Partial<Settings['ui']> = { matchConsoleToAppTheme: v };
                    if (v && APP_TO_CONSOLE_THEME[ui.codingTheme])
                      patch.codeTheme = APP_TO_CONSOLE_THEME[ui.codingTheme];
                    stageUi(patch);
                    if (coding && patch.codeTheme) props.onPreviewCodeTheme(patch.codeTheme);
                  })}
                  <SelectMenu
                    ariaLabel="Coding Console Theme"
                    disabled={matchCoding}
                    value={matchCoding ? (APP_TO_CONSOLE_THEME[ui.codingTheme] ?? ui.codeTheme) : ui.codeTheme}
                    optionGroups={codeThemeGroups(['Dark', 'Light', 'High Contrast'])}
                    defaultValue={defaults?.ui.codeTheme}
                    onChange={(v) => {
                      stageUi({ codeTheme: v });
                      if (coding) props.onPreviewCodeTheme(v);
                    }}
                  />
                </div>
                {field(
                  'System Design Mode Theme',
                  <SelectMenu
                    ariaLabel="System Design Mode Theme"
                    value={ui.designTheme}
                    optionGroups={appThemeGroups(['light', 'dark', 'high-contrast'])}
                    defaultValue={defaults?.ui.designTheme}
                    onChange={(v) => {
                      const patch: Partial<Settings['ui']> = { designTheme: v };
                      if (ui.matchDesignConsoleToAppTheme && APP_TO_CONSOLE_THEME[v])
                        patch.designCodeTheme = APP_TO_CONSOLE_THEME[v];
                      stageUi(patch);
                      if (!coding) {
                        previewTheme(v);
                        if (patch.designCodeTheme) props.onPreviewCodeTheme(patch.designCodeTheme);
                      }
                    }}
                  />,
                  'system-design',
                  '(Design)',
                )}
                <div className={`settings-field${!coding ? ' settings-field-active' : ''}`}>
                  <span className="settings-label">Design Console Theme</span>
                  {check('Match App', ui.matchDesignConsoleToAppTheme ?? false, (v) => {
                    const patch: Partial<Settings['ui']> = { matchDesignConsoleToAppTheme: v };
                    if (v && APP_TO_CONSOLE_THEME[ui.designTheme])
                      patch.designCodeTheme = APP_TO_CONSOLE_THEME[ui.designTheme];
                    stageUi(patch);
                    if (!coding && patch.designCodeTheme) props.onPreviewCodeTheme(patch.designCodeTheme);
                  })}
                  <SelectMenu
                    ariaLabel="Design Console Theme"
                    disabled={matchDesign}
                    value={
                      matchDesign
                        ? (APP_TO_CONSOLE_THEME[ui.designTheme] ?? (ui.designCodeTheme || 'oneLight'))
                        : ui.designCodeTheme || 'oneLight'
                    }
                    optionGroups={codeThemeGroups(['Light', 'Dark', 'High Contrast'])}
                    defaultValue={defaults?.ui.designCodeTheme}
                    onChange={(v) => {
                      stageUi({ designCodeTheme: v });
                      if (!coding) props.onPreviewCodeTheme(v);
                    }}
                  />
                </div>
              </div>
            </section>

            <section className="panel-block">
              <h3 className="panel-block-title">Advanced</h3>
              <div className="panel-box settings-box">
                {caps?.waylandAvailable && (
                  <div className="settings-field">
                    {check(
                      <>
                        <span aria-hidden="true">⚠</span> Use native Wayland window backend
                      </>,
                      ui.useNativeWayland ?? false,
                      (v) => setWayland(v ? 'enable' : 'disable'),
                      infoButton('wayland'),
                    )}
                    {infoTip(
                      'wayland',
                      <>
                        <div>
                          <b>Native Wayland Backend</b>
                        </div>
                        <div>
                          Enables crisp fractional scaling (125%, 150%) but limits always-on-top, hotkeys, and window
                          position restore.
                        </div>
                        <div>
                          <span>⚠</span> Restart required to take effect.
                        </div>
                      </>,
                    )}
                    {wayland && (
                      <WaylandConfirm
                        choice={wayland}
                        onCancel={() => setWayland(null)}
                        onConfirm={() => confirmWayland(wayland === 'enable')}
                      />
                    )}
                    {ui.useNativeWayland ? (
                      <div className="wayland-status-on">
                        <span>⚠</span> Will use native Wayland on restart
                      </div>
                    ) : (
                      <div className="wayland-status-off">
                        <span>✓</span>{' '}
                        {`Using ${caps.currentBackend === 'xwayland' ? 'XWayland' : 'X11'} (recommended)`}
                      </div>
                    )}
                  </div>
                )}
                {caps && !win32
                  ? check(
                      'Start with privacy overlay enabled',
                      staged.privacy?.overlayDefaultEnabled ?? false,
                      (v) => stage({ ...staged, privacy: { ...staged.privacy, overlayDefaultEnabled: v } }),
                      infoButton('privacy'),
                    )
                  : check(
                      'Start with anti-capture enabled',
                      staged.privacy?.windowsExcludeFromCapture ?? false,
                      (v) => stage({ ...staged, privacy: { ...staged.privacy, windowsExcludeFromCapture: v } }),
                      infoButton('privacy'),
                    )}
                {infoTip(
                  'privacy',
                  win32 ? (
                    <>
                      <div>
                        <b>Native Anti-Capture</b>
                      </div>
                      <div>
                        When enabled, Windows hides this window from screen recordings, screenshots, and video calls.
                        You see your content normally while capture tools see a black rectangle.
                      </div>
                      <div>Toggle with the shield icon or the hotkey. Disable if you need to screen-share the app.</div>
                      <div>
                        <span style={{ color: 'var(--theme-success)' }}>●</span> Green shield = Protected
                      </div>
                      <div>
                        <span style={{ color: 'var(--theme-danger)' }}>●</span> Red shield = Privacy OFF
                      </div>
                    </>
                  ) : (
                    <>
                      <div>
                        <b>Privacy Overlay</b>
                      </div>
                      <div>
                        Shows a black screen to hide content. This is <em>partial</em> protection—some capture tools may
                        still see underneath.
                      </div>
                      <div>
                        <span style={{ color: 'var(--theme-warning)' }}>●</span> Yellow shield = Partial protection
                      </div>
                      <div>
                        <span style={{ color: 'var(--theme-danger)' }}>●</span> Red shield = Privacy OFF
                      </div>
                      <div>Hotkey: {settings.hotkeys?.privacyToggle || 'Ctrl+Alt+P'}</div>
                    </>
                  ),
                )}
              </div>
            </section>
          </>
        )}

        <div className="panel-footer">
          <div className="panel-footer-row">
            <button
              type="button"
              className={`panel-cancel${dirty ? ' panel-cancel-dirty' : ''}`}
              style={dirty ? undefined : { opacity: 0.45 }}
              onClick={requestClose}
            >
              Cancel
            </button>
            <button type="button" className="panel-reset" disabled={atDefaults} onClick={() => void resetToDefaults()}>
              Reset to Defaults
            </button>
          </div>
          <button type="button" className="panel-save" disabled={!dirty} onClick={save}>
            Save Changes
          </button>
        </div>
        <VersionFooter appVersion={props.appVersion ?? ''} latestVersion={props.latestVersion ?? ''} />
      </div>
      {isOpen && asking && (
        <UnsavedDialog
          text="You have unsaved changes. Do you want to save them before closing?"
          onDiscard={discardAndClose}
          onStay={() => setAsking(false)}
          onSave={save}
          boxRef={dialogRef}
        />
      )}
    </>
  );
});

// Whether the provider's key is the user's own: the pill in success colours, else dimmed.
function KeySourceBadge({ own }: { own: boolean }) {
  return <span className={`key-source-badge${own ? ' key-source-byok' : ''}`}>User Key</span>;
}

function WaylandConfirm({
  choice,
  onCancel,
  onConfirm,
}: {
  choice: 'enable' | 'disable';
  onCancel(): void;
  onConfirm(): void;
}) {
  const on = choice === 'enable';
  const pros = on
    ? ['Crisp fractional scaling (125%, 150%)']
    : ['Always-on-top works', 'Window position restored', 'All hotkeys work reliably', 'No startup flash'];
  const cons = on
    ? [
        'Always-on-top may not work',
        'Window position not restored',
        'Some hotkeys may be limited',
        'Brief startup flash',
      ]
    : ['Fractional scaling (125%, 150%) may be blurry'];
  return (
    <div className="wayland-confirm" role="group" aria-label={on ? 'Enable Native Wayland?' : 'Switch to X11 Mode?'}>
      <div>
        <b>{on ? 'Enable Native Wayland?' : 'Switch to X11 Mode?'}</b>
      </div>
      <div>Pros:</div>
      <ul>
        {pros.map((p) => (
          <li key={p}>{p}</li>
        ))}
      </ul>
      <div>Cons:</div>
      <ul>
        {cons.map((c) => (
          <li key={c}>{c}</li>
        ))}
      </ul>
      <div>Restart required for this change to take effect.</div>
      <button type="button" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" className="panel-primary" onClick={onConfirm}>
        {on ? 'Enable Wayland' : 'Use X11'}
      </button>
    </div>
  );
}
