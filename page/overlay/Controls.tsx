// The buttons and hotkey hints under the content, per workflow state.
import { Fragment, useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import type { AppController } from '../workflow/controller';
import { MAX_ITERATIONS } from '../workflow/constants';
import type { AppState } from '../workflow/state';
import type { HotkeyAction } from '../bridge';
import { isCodingSolution } from '../shared/solutionKind';
import type { OverlayActions } from './actions';
import { HotkeyChip } from './HotkeyChip';

const secondary = 'var(--theme-text-secondary)';

function CaptionedBox({
  caption,
  padding,
  captionLeft,
  captionPad,
  grow,
  children,
}: {
  caption: string;
  padding: number;
  captionLeft: number;
  captionPad: number;
  grow?: boolean;
  children: ReactNode;
}) {
  return (
    <div
      className={`${caption.toLowerCase()}-box`}
      role="group"
      aria-label={caption}
      style={{
        position: 'relative',
        border: '1px solid color-mix(in srgb, var(--theme-border) 55%, transparent)',
        borderRadius: 8,
        padding,
        flex: grow ? '1 1 auto' : undefined,
        width: grow ? undefined : 'max-content',
        display: 'flex',
        justifyContent: 'center',
        // A narrow window may give it the side margins too, never more than the window.
        maxWidth: 'calc(100vw - 16px)',
        minWidth: 0,
        boxSizing: 'border-box',
      }}
    >
      <span
        aria-hidden="true"
        style={{
          position: 'absolute',
          top: 0,
          left: captionLeft,
          transform: 'translateY(-50%)',
          background: 'var(--bg-secondary-effective)',
          padding: `0 ${captionPad}px`,
          textTransform: 'uppercase',
          fontSize: 'var(--fs-2xs)',
          fontWeight: 600,
          letterSpacing: '0.08em',
          color: 'color-mix(in srgb, var(--theme-text-secondary) 60%, transparent)',
          lineHeight: 1,
        }}
      >
        {caption}
      </span>
      {children}
    </div>
  );
}

const accentOutline: CSSProperties = {
  outline: '1px solid color-mix(in srgb, var(--theme-accent) 35%, transparent)',
  outlineOffset: 2,
};

const solveButton = (outlined: boolean): CSSProperties => ({
  padding: '4px 8px',
  fontSize: 'var(--fs-sm)',
  whiteSpace: 'nowrap',
  ...(outlined ? accentOutline : {}),
});

function ModeHint({ coding }: { coding: boolean }) {
  const arrows: CSSProperties = { letterSpacing: 2 };
  return (
    <div
      className="mode-hint"
      style={{
        // Grows rather than run under the mode button when its text wraps.
        minHeight: 48,
        width: 'max-content',
        maxWidth: 'calc(100vw - 16px)',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        fontSize: 'var(--fs-xs)',
        color: secondary,
        letterSpacing: '0.02em',
        textAlign: 'center',
      }}
    >
      {coding ? (
        <>
          <span style={arrows}>▲▲▲</span>
          <span>
            <b>Taller window</b> recommended for Coding Mode
          </span>
          <span style={arrows}>▼▼▼</span>
        </>
      ) : (
        <span>
          <span style={arrows}>◀◀◀</span> <b>Wider window</b> recommended for System-Design Mode{' '}
          <span style={arrows}>▶▶▶</span>
        </span>
      )}
    </div>
  );
}

function HintLine({ state, design }: { state: AppState; design: boolean }) {
  const s = state.settings;
  const chips = (actions: HotkeyAction[], sep: string) =>
    actions.map((a, i) => (
      <Fragment key={a}>
        {i > 0 && sep}
        <HotkeyChip settings={s} action={a} boxed />
      </Fragment>
    ));
  const bar = <span style={{ margin: '0 8px' }}>|</span>;
  return (
    <div
      className="hotkey-hint-line"
      style={{
        fontSize: 'var(--fs-2xs)',
        color: 'var(--theme-text)',
        textAlign: 'center',
        borderTop: '1px solid var(--theme-border)',
        marginTop: 6,
        paddingTop: 6,
        width: '100%',
      }}
    >
      Scroll: {chips(['scrollUp', 'scrollDown', 'scrollLeft', 'scrollRight'], ', ')}
      {bar}
      Font: {chips(['fontUp', 'fontDown'], ' / ')}
      {design && (
        <>
          {bar}
          Diagram: {chips(['diagramOrientationToggle'], '')}
        </>
      )}
      {bar}
      Move: {chips(['moveWindowLeft', 'moveWindowRight', 'moveWindowUp', 'moveWindowDown'], ', ')}
    </div>
  );
}

export interface ControlsProps {
  controller: AppController;
  state: AppState;
  actions: OverlayActions;
}

// Where the content area is too low for the controls (a small window, large text), they drop the
// hints and tighten the boxes (the style sheet's `data-compact` rules) rather than run past its
// edge, or, beside an answer, take more than half of the area from it. Measured in full each time
// anything changes size, before the frame is painted.
function useCompactFit() {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const controls = ref.current;
    const area = controls?.parentElement;
    if (!controls || !area) return;
    const measure = () => {
      controls.removeAttribute('data-compact');
      const room = area.querySelector('.solution-panel') ? area.clientHeight / 2 : area.clientHeight;
      if (controls.offsetHeight > room) controls.setAttribute('data-compact', '');
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(measure);
    watch.observe(area);
    watch.observe(controls);
    return () => watch.disconnect();
  }, []);
  return ref;
}

export function Controls({ controller, state, actions }: ControlsProps) {
  const { flows } = controller;
  const s = state.settings;
  const hints = s?.ui.showButtonHints !== false;
  const coding = (s?.ui.mode ?? 'coding') === 'coding';
  const inCapture = state.workflowState === 'Capture';
  const solving = inCapture || state.workflowState === 'Processing';
  const answer = state.workflowState === 'Solution' ? state.generatedSolution : null;
  const maxed = state.iterationCount >= MAX_ITERATIONS;
  const chosen = state.selectedWindow !== null;

  const reset = (padding: string) => (
    <button
      type="button"
      className="embossed-btn reset-btn"
      style={{ padding, fontSize: 'var(--fs-xs)', color: 'var(--theme-warning)', whiteSpace: 'nowrap', flexShrink: 0 }}
      onClick={actions.resetSession}
    >
      Reset <HotkeyChip settings={s} action="reset" color="var(--theme-warning)" />
    </button>
  );

  const followUp = (kind: 'debug' | 'enhance') => {
    const small: CSSProperties = {
      padding: '1px 5px',
      fontSize: 'var(--fs-2xs)',
      whiteSpace: 'nowrap',
      ...(maxed ? { opacity: 0.5, cursor: 'not-allowed' } : {}),
    };
    const fromWindow = kind === 'debug' ? flows.debugSelectedWindow : flows.enhanceSelectedWindow;
    const buttons: Array<[string, HotkeyAction, () => Promise<void>]> = [
      ['Fullscreen', 'captureFull', kind === 'debug' ? flows.debugFromScreen : flows.enhanceFromScreen],
      ['Window', 'captureWindow', chosen ? fromWindow : flows.openWindowPicker],
      ['Clipboard', 'captureClipboard', kind === 'debug' ? flows.debugFromClipboard : flows.enhanceFromClipboard],
    ];
    return (
      <div style={{ width: '100%', display: 'flex', flexDirection: 'column', alignItems: 'center' }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, width: '100%' }}>
          <CaptionedBox
            caption={kind === 'debug' ? 'Debug' : 'Enhance'}
            padding={10}
            captionLeft={8}
            captionPad={4}
            grow
          >
            <div style={{ display: 'flex', gap: 6, flexWrap: 'wrap', justifyContent: 'center' }}>
              {buttons.map(([word, action, run]) => (
                <button
                  key={word}
                  type="button"
                  className="embossed-btn"
                  style={small}
                  disabled={maxed}
                  onClick={() => void run()}
                >
                  {word} <HotkeyChip settings={s} action={action} />
                </button>
              ))}
            </div>
          </CaptionedBox>
          {reset('2px 8px')}
        </div>
        <HintLine state={state} design={kind === 'enhance'} />
      </div>
    );
  };

  const ref = useCompactFit();
  return (
    <div
      ref={ref}
      className="app-controls"
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        gap: 6,
        pointerEvents: 'auto',
        flexShrink: 0,
        width: '100%',
      }}
    >
      {inCapture && !state.extractionFailed && (
        <>
          <ModeHint coding={coding} />
          <button
            type="button"
            className="embossed-btn embossed-btn-primary mode-btn"
            style={{ minWidth: 140, padding: '6px 12px', fontSize: 'var(--fs-md)', whiteSpace: 'nowrap' }}
            onClick={actions.toggleMode}
          >
            {coding ? 'Coding' : 'System Design'}
          </button>
          {hints && (
            <span className="mode-toggle-hint" style={{ fontSize: 'var(--fs-2xs)', color: secondary, marginTop: 4 }}>
              Toggle: <HotkeyChip settings={s} action="modeToggle" boxed />
            </span>
          )}
        </>
      )}
      {solving && hints && (
        <>
          <CaptionedBox caption="Solve" padding={20} captionLeft={10} captionPad={5}>
            <div style={{ display: 'flex', flexWrap: 'wrap', justifyContent: 'center', gap: 10 }}>
              <button
                type="button"
                className="embossed-btn"
                style={solveButton(true)}
                onClick={() => void (chosen ? flows.solveSelectedWindow() : flows.openWindowPicker())}
              >
                Window <HotkeyChip settings={s} action="captureWindow" />
              </button>
              <button
                type="button"
                className="embossed-btn"
                style={solveButton(false)}
                onClick={() => void flows.captureScreenAndGenerate()}
              >
                Fullscreen <HotkeyChip settings={s} action="captureFull" />
              </button>
              <button
                type="button"
                className="embossed-btn"
                style={solveButton(true)}
                onClick={() => void flows.captureClipboardAndGenerate()}
              >
                Clipboard <HotkeyChip settings={s} action="captureClipboard" />
              </button>
            </div>
          </CaptionedBox>
          <div style={{ marginTop: 0 }}>{reset('2px 10px')}</div>
        </>
      )}
      {answer && hints && followUp(isCodingSolution(answer) ? 'debug' : 'enhance')}
    </div>
  );
}
