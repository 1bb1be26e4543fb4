// The content area's panels, one per workflow state.
import { useCallback, useLayoutEffect, type CSSProperties } from 'react';
import type { AppController } from '../workflow/controller';
import { resolveCodeTheme, resolveThemeKey } from '../workflow/codeTheme';
import { MAX_ITERATIONS } from '../workflow/constants';
import type { AppState } from '../workflow/state';
import { CapturedImage } from './CapturedImage';
import { CopyAllButton, SolutionView } from './lazyAnswerViews';
import { isLightTheme } from '../theme';

const panelShadow = '0 3px 15px var(--theme-shadow-md)';

// The space between the content area's children.
export const CONTENT_GAP = 20;

export const processingPanel: CSSProperties = {
  position: 'relative',
  flex: '1 1 auto',
  minHeight: 50,
  width: '100%',
  borderRadius: 'var(--radius-lg)',
  overflow: 'hidden',
  border: '1px solid var(--theme-border)',
  boxShadow: panelShadow,
  background: 'var(--bg-effective)',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  boxSizing: 'border-box',
};

const answerPanel: CSSProperties = {
  position: 'relative',
  flex: '1 1 auto',
  minHeight: 50,
  width: '100%',
  borderRadius: 12,
  overflow: 'hidden',
  background: 'var(--bg-effective)',
  boxShadow: [
    'inset 0 1px 0 var(--theme-highlight-light)',
    'inset 0 -1px 0 var(--theme-shadow)',
    'inset 1px 0 0 var(--theme-highlight-subtle)',
    'inset -1px 0 0 var(--theme-highlight-subtle)',
    '0 0 25px var(--theme-shadow-xl)',
    '0 0 10px var(--theme-shadow-lg)',
    '0 0 5px var(--theme-shadow-md)',
  ].join(', '),
};

const badge: CSSProperties = { fontSize: 'var(--fs-xs)', padding: '2px 6px', borderRadius: 4, whiteSpace: 'nowrap' };
const fitted: CSSProperties = { maxWidth: '100%', maxHeight: '100%', objectFit: 'contain', display: 'block' };

export function isStreamedViewShown(state: AppState, anyStreamed: boolean): boolean {
  return (
    state.workflowState === 'Processing' &&
    state.generating &&
    anyStreamed &&
    (state.currentJobType === 'generate' || state.currentJobType === 'solve')
  );
}

// The logo fills the free space above the home screen's controls, and `HomeLogoSpacer` the same
// space under them, so they stay centred and the logo shrinks rather than cover them. The
// negative margins take back the column's gaps beside the two. `areaHeight` is the content
// area's height: the logo is never taller than 60 % of its upper half. The light logo goes with
// light themes; "GitHubDark" stands in when the mode has no theme set.
export function HomeLogo({ state, areaHeight }: { state: AppState; areaHeight: string }) {
  const ui = state.settings?.ui;
  const theme = (ui?.mode === 'system-design' ? ui?.designTheme : ui?.codingTheme) || 'GitHubDark';
  const light = isLightTheme(theme);
  return (
    <div
      className="home-logo"
      style={{
        position: 'relative',
        flex: '1 1 0',
        minHeight: 0,
        marginBottom: -CONTENT_GAP,
        alignSelf: 'stretch',
        overflow: 'hidden',
        pointerEvents: 'none',
        userSelect: 'none',
      }}
    >
      <img
        src={light ? '/logo-light.png' : '/logo-dark.png'}
        alt=""
        draggable={false}
        style={{
          // Placed absolutely so that the percentages resolve against the flexed box in every engine.
          position: 'absolute',
          inset: 0,
          margin: 'auto',
          maxWidth: '80%',
          maxHeight: `min(calc(100% - ${CONTENT_GAP}px), calc(${areaHeight} * 0.3))`,
          objectFit: 'contain',
          opacity: light ? 0.1 : 0.14,
        }}
      />
    </div>
  );
}

export function HomeLogoSpacer() {
  return <div className="home-logo-spacer" style={{ flex: '1 1 0', minHeight: 0, marginTop: -CONTENT_GAP }} />;
}

function ClipboardPreview({ text }: { text: string }) {
  return (
    <pre
      className="clipboard-text"
      style={{
        alignSelf: 'stretch',
        width: '100%',
        height: '100%',
        margin: 0,
        padding: 12,
        boxSizing: 'border-box',
        fontFamily: 'var(--font-mono)',
        fontSize: 'var(--fs-sm)',
        color: 'var(--theme-text-secondary)',
        whiteSpace: 'pre-wrap',
        overflowWrap: 'anywhere',
        wordBreak: 'break-word',
        opacity: 0.7,
        textAlign: 'left',
        overflow: 'auto',
      }}
    >
      {text.length > 500 ? `${text.slice(0, 500)}...` : text}
    </pre>
  );
}

function ProcessingPanel({ state }: { state: AppState }) {
  return (
    <section className="processing-panel" style={processingPanel}>
      {state.captureSource === 'screen' && state.capturedImage && (
        <CapturedImage src={state.capturedImage} style={{ ...fitted, opacity: 0.7 }} />
      )}
      {state.captureSource === 'clipboard' && state.clipboardText && <ClipboardPreview text={state.clipboardText} />}
      <div
        className="processing-layer"
        style={{
          position: 'absolute',
          inset: 0,
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          justifyContent: 'center',
          background: 'rgba(0, 0, 0, 0.2)',
        }}
      >
        <span className="capture-spinner" />
        <span style={{ marginTop: 8, fontSize: 'var(--fs-base)' }}>
          {state.extracting ? 'Extracting...' : state.generating ? 'Generating...' : 'Processing...'}
        </span>
      </div>
    </section>
  );
}

function GeneratingBadge() {
  return (
    <span
      className="badge-generating"
      style={{
        ...badge,
        position: 'absolute',
        top: 4,
        right: 4,
        zIndex: 2,
        display: 'inline-flex',
        alignItems: 'center',
        gap: 4,
        background: 'var(--theme-info)',
        color: 'var(--theme-on-semantic)',
      }}
    >
      <span
        className="badge-spinner"
        style={{
          width: 12,
          height: 12,
          boxSizing: 'border-box',
          borderRadius: '50%',
          border: '2px solid currentColor',
          borderTopColor: 'transparent',
          animation: 'tindrel-spin 1s linear infinite',
        }}
      />
      Generating...
    </span>
  );
}

function SolutionBadges({ state }: { state: AppState }) {
  const maxed = state.iterationCount >= MAX_ITERATIONS;
  return (
    <div
      className="solution-badges"
      style={{
        position: 'absolute',
        top: 6,
        right: 6,
        zIndex: 5,
        display: 'flex',
        alignItems: 'center',
        gap: 4,
        // In a narrow panel "Solution Ready" gives way (to an ellipsis) rather than the row run
        // past the panel's left edge.
        maxWidth: 'calc(100% - 12px)',
      }}
    >
      <span
        className="badge-ready"
        style={{
          ...badge,
          background: 'var(--theme-success)',
          color: 'var(--theme-on-semantic)',
          minWidth: 0,
          overflow: 'hidden',
          textOverflow: 'ellipsis',
        }}
      >
        Solution Ready
      </span>
      <span className="copy-all-idle" style={{ display: 'inline-flex' }}>
        <CopyAllButton solution={state.generatedSolution!} />
      </span>
      <span
        className="badge-iterations"
        style={
          maxed
            ? { ...badge, background: 'var(--theme-danger)', color: 'var(--theme-on-semantic)' }
            : { ...badge, background: 'var(--theme-surface)', color: 'var(--theme-text)' }
        }
      >
        {maxed ? 'Max Reached' : `${state.iterationCount}/${MAX_ITERATIONS}`}
      </span>
    </div>
  );
}

const streamingPanel: CSSProperties = { ...processingPanel, display: 'block' };

// The streamed answer and then the final one in one panel, which changes its look at the
// hand-over: the final view takes over what the stream drew instead of drawing the answer again.
function AnswerPanel({ controller, state }: { controller: AppController; state: AppState }) {
  const settings = state.settings;
  const { shell } = controller;
  const answer = state.workflowState === 'Solution' ? state.generatedSolution : null;
  const setContainer = useCallback(
    (el: HTMLElement | null) => {
      shell.answerContainer.current = el;
    },
    [shell],
  );
  // Before the paint: the reader is put back where they were reading.
  useLayoutEffect(() => {
    if (answer) shell.answerDrawn();
  }, [shell, answer]);
  return (
    <section
      className={answer ? 'solution-panel solution-panel-fade-in' : 'processing-panel'}
      style={answer ? answerPanel : streamingPanel}
    >
      {answer ? <SolutionBadges state={state} /> : null}
      <SolutionView
        solution={answer}
        store={shell.streamed}
        received={shell.received}
        mode={(settings?.ui.mode ?? 'coding') === 'coding' ? 'coding' : 'system-design'}
        codeLanguage={settings?.ui.codeLanguage || 'python'}
        codeTheme={resolveCodeTheme(settings, state)}
        verbosity={state.displayVerbosity}
        fontSize={12}
        containerRef={setContainer}
        diagramDirection={settings?.llm.diagramOrientation || 'LR'}
        themeKey={resolveThemeKey(settings, state)}
        onReset={answer ? () => shell.resetSession() : undefined}
      />
      {answer ? null : <GeneratingBadge />}
    </section>
  );
}

function SelectedWindowCard({ state }: { state: AppState }) {
  const w = state.selectedWindow!;
  const rule: CSSProperties = { borderTop: '1px solid var(--theme-border)' };
  return (
    <section
      className="selected-window-card"
      style={{
        width: '100%',
        boxSizing: 'border-box',
        borderRadius: 'var(--radius-lg)',
        border: '1px solid var(--theme-border)',
        boxShadow: panelShadow,
        background: 'var(--bg-effective)',
        padding: '16px 16px 12px',
        textAlign: 'center',
        // Above the home logo, which is positioned and would otherwise paint over the text.
        position: 'relative',
        zIndex: 1,
      }}
    >
      <div
        style={{
          color: 'var(--theme-accent)',
          fontStyle: 'italic',
          textAlign: 'center',
          paddingBottom: 10,
          borderBottom: '1px solid var(--theme-border)',
          marginBottom: 10,
        }}
      >
        Currently Selected Window
      </div>
      <div
        className="selected-window-app"
        style={{ fontSize: 'var(--fs-base)', fontWeight: 600, overflowWrap: 'anywhere' }}
      >
        {w.app_name}
      </div>
      <div
        className="selected-window-title"
        style={{
          fontSize: 'var(--fs-sm)',
          color: 'var(--theme-text-secondary)',
          fontStyle: 'italic',
          textAlign: 'center',
          overflowWrap: 'anywhere',
          wordBreak: 'break-word',
        }}
      >
        {`“${w.title}”`}
      </div>
      <div
        style={{
          ...rule,
          marginTop: 10,
          paddingTop: 8,
          fontSize: 'var(--fs-2xs)',
          color: 'var(--theme-accent)',
          fontStyle: 'italic',
        }}
      >
        Will re-capture on solve · Reset to clear
      </div>
    </section>
  );
}

// The panel of the current state (the home logo is drawn by the content area).
export function StatePanel({
  controller,
  state,
  streaming,
}: {
  controller: AppController;
  state: AppState;
  streaming: boolean;
}) {
  if (state.workflowState === 'Processing') {
    return streaming ? <AnswerPanel controller={controller} state={state} /> : <ProcessingPanel state={state} />;
  }
  if (state.workflowState === 'Solution')
    return state.generatedSolution ? <AnswerPanel controller={controller} state={state} /> : null;
  if (state.capturedImage) {
    return (
      <section className="capture-panel" style={processingPanel}>
        <CapturedImage src={state.capturedImage} style={fitted} />
      </section>
    );
  }
  if (state.selectedWindow) return <SelectedWindowCard state={state} />;
  return null;
}
