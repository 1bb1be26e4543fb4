// The hotkey list: read every binding, record new ones on a staged copy, save them all at once.
import { memo, useEffect, useRef, useState } from 'react';
import type { HotkeyAction, Hotkeys, Settings } from '../bridge';
import { DEFAULT_BINDINGS } from '../shared/defaultBindings';
import { detectPlatform, hiddenHotkeyActions } from '../shared/platform';
import { UpdateNotice, VersionFooter } from '../shared/UpdateViews';
import { HotkeyInput } from './HotkeyInput';
import { UnsavedDialog } from './UnsavedDialog';
import './panels.css';

interface Row {
  label: string;
  action: HotkeyAction;
  recommended?: boolean;
}

export const QUICK_REFERENCE_GROUPS: ReadonlyArray<{ title: string; rows: Row[] }> = [
  {
    title: 'Capture',
    rows: [
      { label: 'Full Screen', action: 'captureFull' },
      { label: 'Clipboard', action: 'captureClipboard', recommended: true },
      { label: 'Window', action: 'captureWindow', recommended: true },
    ],
  },
  {
    title: 'Workflow',
    rows: [
      { label: 'Toggle Mode', action: 'modeToggle' },
      { label: 'Debug Solution', action: 'debug' },
      { label: 'Enhance Design', action: 'enhance' },
      { label: 'Reset Session', action: 'reset' },
    ],
  },
  {
    title: 'Display',
    rows: [
      { label: 'Scroll Up', action: 'scrollUp' },
      { label: 'Scroll Down', action: 'scrollDown' },
      { label: 'Scroll Left', action: 'scrollLeft' },
      { label: 'Scroll Right', action: 'scrollRight' },
      { label: 'Font Increase', action: 'fontUp' },
      { label: 'Font Decrease', action: 'fontDown' },
      { label: 'Diagram Orientation', action: 'diagramOrientationToggle' },
      { label: 'More Transparent', action: 'transparencyUp' },
      { label: 'More Opaque', action: 'transparencyDown' },
    ],
  },
  {
    title: 'Window',
    rows: [
      { label: 'Privacy Overlay', action: 'privacyToggle' },
      { label: 'Information', action: 'info' },
      { label: 'Move Left', action: 'moveWindowLeft' },
      { label: 'Move Right', action: 'moveWindowRight' },
      { label: 'Move Up', action: 'moveWindowUp' },
      { label: 'Move Down', action: 'moveWindowDown' },
      { label: 'Quit App', action: 'quit' },
    ],
  },
];

export interface QuickReferencePanelProps {
  hotkeys: Hotkeys | undefined;
  isOpen: boolean;
  onClose(): void;
  onOpenSettings(): void;
  onSaveHotkeys(hotkeys: Hotkeys): void;
  appVersion: string | null;
  latestVersion: string | null;
  // The panel asks the core for the default bindings on "Reset to Defaults".
  getDefaultSettings(): Promise<Settings>;
  logError(...args: unknown[]): void;
}

const differs = (a: Partial<Hotkeys>, b: Partial<Hotkeys> | undefined) =>
  Object.keys({ ...a, ...b }).some((k) => a[k as HotkeyAction] !== b?.[k as HotkeyAction]);

export const QuickReferencePanel = memo(function QuickReferencePanel(props: QuickReferencePanelProps) {
  const { hotkeys, isOpen, onClose, onOpenSettings, onSaveHotkeys } = props;
  const [staged, setStaged] = useState<Partial<Hotkeys>>(hotkeys ?? {});
  const [dirty, setDirty] = useState(false);
  const [asking, setAsking] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const platform = detectPlatform();
  const hidden = hiddenHotkeyActions(platform);

  useEffect(() => {
    setStaged(hotkeys ?? {});
    setDirty(false);
    setAsking(false);
    if (isOpen) panel.current?.focus();
  }, [isOpen, hotkeys]);

  const discardAndClose = () => {
    setStaged(hotkeys ?? {});
    setDirty(false);
    setAsking(false);
    onClose();
  };
  const requestClose = () => (dirty ? setAsking(true) : discardAndClose());
  const save = () => {
    onSaveHotkeys({ ...(hotkeys ?? {}), ...staged } as Hotkeys);
    setDirty(false);
  };

  // Escape anywhere in the window while the panel is open; the recorder and the dialog keep theirs.
  const closeRef = useRef(requestClose);
  closeRef.current = requestClose;
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen]);

  const edit = (action: HotkeyAction, binding: string) => {
    const next = { ...staged, [action]: binding };
    setStaged(next);
    setDirty(differs(next, hotkeys));
  };

  const resetToDefaults = async () => {
    try {
      const defaults = await props.getDefaultSettings();
      setStaged(defaults.hotkeys);
      setDirty(differs(defaults.hotkeys, hotkeys));
    } catch (error) {
      props.logError('Failed to get default hotkeys:', error);
    }
  };

  return (
    <>
      <div className={`settings-panel-backdrop${isOpen ? ' visible' : ''}`} onClick={requestClose} />
      <div
        ref={panel}
        className={`settings-panel quick-reference-panel${isOpen ? ' open' : ''}`}
        inert={!isOpen}
        role="dialog"
        aria-label="Information"
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="panel-heading">
          <h2>Quick Reference</h2>
          <button type="button" className="panel-close" aria-label="Close" onClick={requestClose}>
            ×
          </button>
        </div>
        <UpdateNotice appVersion={props.appVersion ?? ''} latestVersion={props.latestVersion ?? ''} />
        {QUICK_REFERENCE_GROUPS.map((group) => {
          const rows = group.rows.filter((r) => !hidden.has(r.action));
          return (
            <section key={group.title} className="panel-block">
              <h3 className="panel-block-title">{group.title}</h3>
              <div className="panel-box">
                {rows.map((r, i) => (
                  <HotkeyInput
                    key={r.action}
                    label={r.label}
                    value={staged[r.action] || DEFAULT_BINDINGS[r.action]}
                    onChange={(b) => edit(r.action, b)}
                    index={i}
                    allHotkeys={staged}
                    hotkeyKey={r.action}
                    recommended={r.recommended === true}
                  />
                ))}
              </div>
            </section>
          );
        })}
        <section className="panel-block">
          <h3 className="panel-block-title">Tips</h3>
          <ul className="panel-tips">
            <li>Click on a hotkey to edit it</li>
            <li>Drag the top header bar to reposition the window</li>
            <li>Hold scroll keys for continuous scrolling with acceleration</li>
            <li>
              Press <b>Esc</b> to close panels
            </li>
            {platform === 'macos' && (
              <li>
                Hotkeys use the physical <b>Control (⌃)</b> key, not Command (⌘)
              </li>
            )}
            {platform === 'linux' && (
              <li>
                <b>Solve (Window)</b> only sees windows on the current workspace — switch to the target workspace first
              </li>
            )}
          </ul>
        </section>
        <div className="panel-footer">
          <div className="panel-footer-row">
            <button
              type="button"
              className={`panel-cancel${dirty ? ' panel-cancel-dirty' : ''}`}
              onClick={requestClose}
            >
              Cancel
            </button>
            <button type="button" className="panel-reset" onClick={() => void resetToDefaults()}>
              Reset to Defaults
            </button>
          </div>
          <button type="button" className="panel-save" disabled={!dirty} onClick={save}>
            Save Changes
          </button>
          <button
            type="button"
            className="panel-open-settings"
            onClick={() => {
              setStaged(hotkeys ?? {});
              setDirty(false);
              onOpenSettings();
              onClose();
            }}
          >
            Open Settings
          </button>
        </div>
        <VersionFooter appVersion={props.appVersion ?? ''} latestVersion={props.latestVersion ?? ''} />
      </div>
      {isOpen && asking && (
        <UnsavedDialog
          text="You have unsaved hotkey changes. Do you want to save them before closing?"
          onDiscard={discardAndClose}
          onStay={() => setAsking(false)}
          onSave={() => {
            save();
            setAsking(false);
            onClose();
          }}
        />
      )}
    </>
  );
});
