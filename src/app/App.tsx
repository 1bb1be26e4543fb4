// The page's root: owns the controller, follows its state, keeps the document attributes in
// step with the settings and shows each workflow state with plain markup.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { AppController } from './controller';
import { createAppController } from './controller';
import { applyFontScale, applyThemeAttributes } from './documentAttributes';
import { frameModifierClass } from './frameState';
import { MAX_ITERATIONS } from './constants';
import { iterationPercent, streamedKilobytes } from './progress';
import type { AppState } from './state';
import type { WindowInfo } from '../core';
import { FinalAnswerView } from '../answers/AnswerViews';
import { StreamingSolutionFromStore, useStreamedValue } from '../streaming';
import { resolveCodeTheme, resolveThemeKey } from './codeTheme';
import { realDeps } from './realDeps';
import { useHotkeyActions } from './useHotkeyActions';
import { AppPanels } from '../panels/AppPanels';
import './app.css';

export interface AppProps {
  // Tests pass a controller over a fake core; the page builds one over the real core.
  controller?: AppController;
}

export function App(props: AppProps) {
  const [controller] = useState<AppController>(() => props.controller ?? createAppController(realDeps()));
  const { shell, flows } = controller;
  const state = useSyncExternalStore(shell.store.subscribe, shell.store.get);

  useEffect(() => {
    controller.start();
    return () => controller.dispose();
  }, [controller]);

  const { settings } = state;
  const mode = settings?.ui.mode;
  const codingTheme = settings?.ui.codingTheme;
  const designTheme = settings?.ui.designTheme;
  const fontScale = settings?.ui.fontScale;
  const loaded = settings !== null;
  // Only when the fields the attributes follow change, not on every settings edit.
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  useEffect(() => {
    const s = settingsRef.current;
    if (s) applyThemeAttributes(shell.deps.root, s, (t) => shell.deps.console.warn(t));
  }, [shell, loaded, mode, codingTheme, designTheme]);
  useEffect(() => {
    if (loaded) applyFontScale(shell.deps.root, fontScale);
  }, [shell, loaded, fontScale]);

  useHotkeyActions(controller, state);

  const highlight = useCallback((i: number) => shell.store.set({ highlightedIndex: i }), [shell]);
  const reportFilteredCount = useCallback((n: number) => shell.store.set({ filteredCount: n }), [shell]);

  const modifier = frameModifierClass(state);
  const className = modifier ? `workflow-border ${modifier}` : 'workflow-border';
  const hasAnswer = state.workflowState === 'Solution' && state.generatedSolution !== null;
  const coding = state.generatedSolution?.type === 'coding';

  return (
    <div className={className} data-workflow-state={state.workflowState}>
      <header className="app-header">
        <span className="app-mode">{(mode ?? 'coding') === 'coding' ? 'Coding' : 'System Design'}</span>
        <span className="app-model">{settings?.llm.model ?? 'gpt-5.4'}</span>
      </header>
      <main className="app-content">
        <Content controller={controller} state={state} />
        <div className="app-controls">
          {state.workflowState !== 'Solution' && (
            <div className="solve-box" aria-label="Solve">
              <button type="button" onClick={() => void (state.selectedWindow ? flows.solveSelectedWindow() : flows.openWindowPicker())}>Window</button>
              <button type="button" onClick={() => void flows.captureScreenAndGenerate()}>Fullscreen</button>
              <button type="button" onClick={() => void flows.captureClipboardAndGenerate()}>Clipboard</button>
            </div>
          )}
          {hasAnswer && (
            <div className={coding ? 'debug-box' : 'enhance-box'} aria-label={coding ? 'Debug' : 'Enhance'}>
              {(['Fullscreen', 'Window', 'Clipboard'] as const).map((label) => (
                <button
                  key={label}
                  type="button"
                  disabled={state.iterationCount >= MAX_ITERATIONS}
                  onClick={() => void followUp(controller, state, coding, label)}
                >
                  {label}
                </button>
              ))}
            </div>
          )}
          <button type="button" className="reset-btn" onClick={() => shell.resetSession()}>Reset</button>
        </div>
      </main>
      <StatusBar controller={controller} state={state} />
      {state.errorDialog && (
        <div className="error-dialog-backdrop" onClick={() => shell.closeErrorDialog()}>
          <div className="error-dialog" role="alertdialog" aria-label="Error" onClick={(e) => e.stopPropagation()}>
            <div className="error-dialog-title">⚠️ Error</div>
            <p className="error-dialog-message">{state.errorDialog.message}</p>
            {state.errorDialog.resolution && (
              <p className="error-dialog-resolution">{`💡 ${state.errorDialog.resolution}`}</p>
            )}
            <button type="button" onClick={() => shell.closeErrorDialog()}>OK</button>
          </div>
        </div>
      )}
      {state.showConflictToast && state.hotkeyConflicts.length > 0 && (
        <div className="hotkey-conflict-toast" role="status">
          {`⚠️ ${state.hotkeyConflicts.length} hotkey conflict(s)`}
          <button type="button" onClick={() => {
            shell.store.set({ showConflictToast: false });
            controller.panels.openSettings();
          }}>Fix</button>
        </div>
      )}
      {state.isWindowPickerOpen && (
        <WindowPicker
          windows={state.windowList}
          highlighted={state.highlightedIndex}
          confirmCount={state.pickerConfirmCount}
          onHighlight={highlight}
          onFilteredCountChange={reportFilteredCount}
          onSelect={(w) => flows.selectWindow(w)}
          onClose={() => flows.closeWindowPicker()}
        />
      )}
      <AppPanels controller={controller} state={state} />
      {state.privacyOn && !state.nativeAntiCapture && !state.screenshotMode && (
        <div className="privacy-overlay" role="dialog" aria-label="Privacy overlay active">Privacy Mode Active</div>
      )}
    </div>
  );
}

function followUp(c: AppController, s: AppState, coding: boolean, input: 'Fullscreen' | 'Window' | 'Clipboard') {
  const f = c.flows;
  if (input === 'Window' && !s.selectedWindow) return f.openWindowPicker();
  if (coding) return input === 'Fullscreen' ? f.debugFromScreen() : input === 'Window' ? f.debugSelectedWindow() : f.debugFromClipboard();
  return input === 'Fullscreen' ? f.enhanceFromScreen() : input === 'Window' ? f.enhanceSelectedWindow() : f.enhanceFromClipboard();
}

// Only what a view needs of the streamed text, so a typewriter step re-renders just the
// streaming view and the status figure.
const hasText = (t: string) => t !== '';
const lengthOf = (t: string) => t.length;

function Content({ controller, state }: { controller: AppController; state: AppState }) {
  const anyStreamed = useStreamedValue(controller.shell.streamed, hasText);
  const containerRef = controller.shell.answerContainer;
  const setContainer = (el: HTMLElement | null) => {
    containerRef.current = el;
  };
  if (state.workflowState === 'Solution' && state.generatedSolution) {
    const limitReached = state.iterationCount >= MAX_ITERATIONS;
    return (
      <section className="solution-panel solution-panel-fade-in">
        <div className="solution-badges">
          <span className="badge-ready">Solution Ready</span>
          <span className="badge-iterations">{limitReached ? 'Max Reached' : `${state.iterationCount}/${MAX_ITERATIONS}`}</span>
        </div>
        <FinalAnswerView
          solution={state.generatedSolution}
          containerRef={setContainer}
          codeTheme={resolveCodeTheme(state.settings, state)}
          codeLanguage={state.settings?.ui.codeLanguage || 'python'}
          verbosity={state.displayVerbosity}
          diagramDirection={state.settings?.llm.diagramOrientation || 'LR'}
          themeKey={resolveThemeKey(state.settings, state)}
        />
      </section>
    );
  }
  if (state.workflowState === 'Processing') {
    const streaming = state.generating && anyStreamed
      && (state.currentJobType === 'generate' || state.currentJobType === 'solve');
    return (
      <section className="processing-panel">
        {streaming ? (
          <>
            <StreamingSolutionFromStore
              store={controller.shell.streamed}
              mode={(state.settings?.ui.mode ?? 'coding') === 'coding' ? 'coding' : 'system-design'}
              codeLanguage={state.settings?.ui.codeLanguage || 'python'}
              codeTheme={resolveCodeTheme(state.settings, state)}
              fontSize={12}
              containerRef={setContainer}
              diagramDirection={state.settings?.llm.diagramOrientation || 'LR'}
              themeKey={resolveThemeKey(state.settings, state)}
            />
            <span className="badge-generating">Generating...</span>
          </>
        ) : (
          <>
            <CapturedInput state={state} dimmed />
            <div className="processing-layer">
              <span className="capture-spinner" />
              <span>{state.extracting ? 'Extracting...' : state.generating ? 'Generating...' : 'Processing...'}</span>
            </div>
          </>
        )}
      </section>
    );
  }
  if (state.capturedImage) return <section className="capture-panel"><CapturedInput state={state} /></section>;
  if (state.selectedWindow) {
    return (
      <section className="selected-window-card">
        <div>Currently Selected Window</div>
        <div className="selected-window-app">{state.selectedWindow.app_name}</div>
        <div className="selected-window-title">{`“${state.selectedWindow.title}”`}</div>
      </section>
    );
  }
  return <section className="home" />;
}

function CapturedInput({ state, dimmed = false }: { state: AppState; dimmed?: boolean }) {
  if (state.captureSource === 'screen' && state.capturedImage) {
    return <img className="captured-image" alt="Captured screen" src={state.capturedImage} style={{ opacity: dimmed ? 0.7 : 1 }} />;
  }
  if (state.captureSource === 'clipboard' && state.clipboardText) {
    const t = state.clipboardText;
    return <pre className="clipboard-text">{t.length > 500 ? `${t.slice(0, 500)}...` : t}</pre>;
  }
  return null;
}

function StatusBar({ controller, state }: { controller: AppController; state: AppState }) {
  const streamedLength = useStreamedValue(controller.shell.streamed, lengthOf);
  if (!state.statusText) return null;
  let figure: string | null = null;
  if (state.generating && streamedLength > 0) {
    const iteration = state.currentJobType === 'debug' || state.currentJobType === 'enhance';
    figure = iteration && state.previousAnswerSize > 0
      ? `(~${iterationPercent(streamedLength, state.previousAnswerSize)}%)`
      : `(${streamedKilobytes(streamedLength)}KB)`;
  }
  return (
    <div className={`status-bar status-${state.statusLevel}`} role="status">
      <span className="status-text">{state.statusText}</span>
      {figure && <span className="status-figure">{figure}</span>}
    </div>
  );
}

interface PickerProps {
  windows: WindowInfo[];
  highlighted: number;
  confirmCount: number;
  onHighlight(index: number): void;
  onFilteredCountChange(count: number): void;
  onSelect(window: WindowInfo): void;
  onClose(): void;
}

function WindowPicker({ windows, highlighted, confirmCount, onHighlight, onFilteredCountChange, onSelect, onClose }: PickerProps) {
  const [filter, setFilter] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const needle = filter.trim().toLowerCase();
  const shown = useMemo(
    () => (needle ? windows.filter((w) => w.title.toLowerCase().includes(needle) || w.app_name.toLowerCase().includes(needle)) : windows),
    [windows, needle],
  );
  useEffect(() => input.current?.focus(), []);
  // The count at opening is not a request; each later one chooses the highlighted entry.
  const confirmedAt = useRef(confirmCount);
  useEffect(() => {
    if (confirmCount === confirmedAt.current) return;
    confirmedAt.current = confirmCount;
    const chosen = shown[highlighted];
    if (chosen) onSelect(chosen);
  }, [confirmCount, shown, highlighted, onSelect]);
  useEffect(() => onFilteredCountChange(shown.length), [shown.length, onFilteredCountChange]);
  useEffect(() => {
    if (shown.length > 0 && highlighted >= shown.length) onHighlight(shown.length - 1);
  }, [shown.length, highlighted, onHighlight]);
  return (
    <div className="window-picker-backdrop" onClick={onClose}>
      <div className="window-picker" role="dialog" aria-modal="true" aria-label="Select Window to Capture" onClick={(e) => e.stopPropagation()}>
        <div className="window-picker-header">
          Select Window
          <button type="button" aria-label="Close" onClick={onClose}>✕</button>
        </div>
        <input
          ref={input}
          placeholder="Filter windows..."
          value={filter}
          onChange={(e) => {
            setFilter(e.target.value);
            onHighlight(0);
          }}
        />
        <div role="listbox" aria-label="Available windows">
          {shown.length === 0 && (needle ? 'No matching windows found' : 'No windows available')}
          {shown.map((w, i) => (
            <button
              key={w.id}
              type="button"
              role="option"
              aria-selected={i === highlighted}
              onMouseEnter={() => onHighlight(i)}
              onClick={() => onSelect(w)}
            >
              <span className="window-title">{w.title}</span>
              {w.app_name && <span className="window-app">{w.app_name}</span>}
              <span className="window-size">{`${w.width}x${w.height}`}</span>
            </button>
          ))}
        </div>
        <div className="window-picker-footer">
          {`${shown.length} of ${windows.length} window${windows.length === 1 ? '' : 's'}${needle ? ' (filtered)' : ''}`}
        </div>
      </div>
    </div>
  );
}
