import { useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react';
import type { AppState } from '../workflow/state';
import { AppMark, HoverTooltip, PlatformSupportBadge } from '../shared';
import { EyeIcon, GearIcon, InfoIcon, ShieldIcon } from './icons';
import type { OverlayActions } from './actions';

// `Tindrel` in two pieces: the first stands for coding, the second for system design.
export const WORDMARK_PIECES = [
  { text: 'Tin', mode: 'coding' },
  { text: 'drel', mode: 'system-design' },
] as const;

const header: CSSProperties = {
  position: 'absolute',
  top: 0,
  left: 0,
  right: 0,
  height: 'var(--header-height)',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'space-between',
  padding: '0 4px 0 8px',
  cursor: 'default',
  userSelect: 'none',
  WebkitUserSelect: 'none',
  background: 'color-mix(in srgb, var(--bg-highlight-effective) 20%, var(--bg-secondary-effective))',
  boxShadow: '0 2px 4px var(--theme-shadow)',
  zIndex: 10,
  boxSizing: 'border-box',
};

const iconButton: CSSProperties = {
  width: 'var(--icon-btn)',
  height: 'var(--icon-btn)',
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
  padding: 0,
  background: 'transparent',
  border: 'none',
  cursor: 'pointer',
};

const label = (text: string) => <span style={{ color: 'var(--theme-accent)' }}>{text}</span>;

function privacyLook(s: AppState): { color: string; tip: ReactNode } {
  if (!s.privacyOn)
    return { color: 'var(--theme-danger)', tip: <>{label('Privacy Disabled:')} content visible to screen capture</> };
  if (s.screenshotMode)
    return {
      color: 'var(--theme-success)',
      tip: <>{label('Screenshot Mode:')} privacy UI active but capture not blocked</>,
    };
  if (s.nativeAntiCapture)
    return { color: 'var(--theme-success)', tip: <>{label('Protected:')} window hidden from screen capture</> };
  return {
    color: 'var(--theme-warning)',
    tip: <>{label('Privacy Active:')} overlay only, may not block all capture</>,
  };
}

// Presses on the bar itself (not on its buttons) move the borderless window.
function dragFrom(e: MouseEvent, startDrag: () => void) {
  if (e.button !== 0) return;
  if ((e.target as Element).closest('button, a, input, [data-no-drag]')) return;
  e.preventDefault();
  startDrag();
}

// Space kept between the wordmark and its neighbours.
const WORDMARK_GAP = 8;

export interface WordmarkRoom {
  width: number; // the header's
  leftEnd: number; // where the model's name ends
  rightStart: number; // where the buttons begin
  full: number; // the wordmark's width with its text
  mark: number; // and with the mark alone
}

// How the wordmark fits between the model's name and the buttons: centred when it can be, else
// moved as little as it must, else without its text, else not at all. `shift` moves it from the
// header's centre.
export function fitWordmark(r: WordmarkRoom): { text: boolean; shown: boolean; shift: number } {
  const from = r.leftEnd + WORDMARK_GAP;
  const to = r.rightStart - WORDMARK_GAP;
  for (const [text, w] of [
    [true, r.full],
    [false, r.mark],
  ] as const) {
    if (to - from < w) continue;
    const centre = Math.min(Math.max(r.width / 2, from + w / 2), to - w / 2);
    return { text, shown: true, shift: Math.round(centre - r.width / 2) };
  }
  return { text: false, shown: false, shift: 0 };
}

// Measures the header's parts whenever one changes size (the window, the text scale, the model)
// and fits the wordmark between them. The full width is read with the text shown for a moment,
// before the frame is painted.
function useWordmarkFit() {
  const headerRef = useRef<HTMLElement>(null);
  const [fit, setFit] = useState({ text: true, shown: true, shift: 0 });
  useLayoutEffect(() => {
    const header = headerRef.current;
    const model = header?.querySelector<HTMLElement>('.app-model');
    const buttons = header?.querySelector<HTMLElement>('.app-header-buttons');
    const wordmark = header?.querySelector<HTMLElement>('.app-wordmark');
    const text = header?.querySelector<HTMLElement>('.app-wordmark-text');
    if (!header || !model || !buttons || !wordmark || !text) return;
    const measure = () => {
      // Not laid out (hidden, or no layout at all): nothing to fit.
      if (header.clientWidth === 0) return;
      const shown = [wordmark.style.display, text.style.display];
      wordmark.style.display = 'inline-flex';
      text.style.display = '';
      const full = wordmark.getBoundingClientRect().width;
      text.style.display = 'none';
      const mark = wordmark.getBoundingClientRect().width;
      [wordmark.style.display, text.style.display] = shown;
      const box = header.getBoundingClientRect();
      const next = fitWordmark({
        width: box.width,
        leftEnd: model.getBoundingClientRect().right - box.left,
        rightStart: buttons.getBoundingClientRect().left - box.left,
        full,
        mark,
      });
      setFit((f) => (f.text === next.text && f.shown === next.shown && f.shift === next.shift ? f : next));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(measure);
    for (const e of [header, model, buttons, text]) watch.observe(e);
    return () => watch.disconnect();
  }, []);
  return { headerRef, fit };
}

export interface HeaderProps {
  state: AppState;
  actions: OverlayActions;
}

export function Header({ state, actions }: HeaderProps) {
  const mode = state.settings?.ui.mode ?? 'coding';
  const privacy = privacyLook(state);
  const capture = state.workflowState === 'Capture';
  const demoColour = state.isDemo ? 'var(--theme-accent)' : 'var(--theme-text-secondary)';
  const { headerRef, fit } = useWordmarkFit();
  return (
    <header
      ref={headerRef}
      className="app-header"
      style={header}
      data-drag-region=""
      onMouseDown={(e) => dragFrom(e, actions.startDragging)}
    >
      <span
        className="app-model"
        style={{
          fontFamily: 'var(--font-mono)',
          fontSize: 'var(--fs-xs)',
          color: 'var(--theme-text-secondary)',
          pointerEvents: 'none',
          minWidth: 0,
          overflow: 'hidden',
          textOverflow: 'ellipsis',
          whiteSpace: 'nowrap',
        }}
      >
        {state.settings?.llm.model ?? 'gpt-5.4'}
      </span>
      <span
        className="app-wordmark"
        data-no-drag=""
        onClick={actions.openSite}
        style={{
          position: 'absolute',
          left: `calc(50% + ${fit.shift}px)`,
          top: '50%',
          transform: 'translate(-50%, -50%)',
          display: fit.shown ? 'inline-flex' : 'none',
          whiteSpace: 'nowrap',
          alignItems: 'center',
          gap: 6,
          cursor: 'pointer',
        }}
      >
        <AppMark size={16} />
        <span
          className="app-wordmark-text"
          style={{
            fontFamily: 'var(--font-mono)',
            fontSize: 'var(--fs-xl)',
            letterSpacing: '0.03em',
            lineHeight: 1,
            display: fit.text ? undefined : 'none',
          }}
        >
          {WORDMARK_PIECES.map((p) => {
            const current = p.mode === mode;
            return (
              <span
                key={p.text}
                data-current={current ? '' : undefined}
                style={
                  current
                    ? { color: 'var(--theme-accent)', opacity: 0.9, fontWeight: 700 }
                    : { color: 'var(--theme-text)', opacity: 0.5, fontWeight: 400 }
                }
              >
                {p.text}
              </span>
            );
          })}
        </span>
      </span>
      <span className="app-header-buttons" style={{ display: 'flex', alignItems: 'center', gap: 4, flexShrink: 0 }}>
        <HoverTooltip content={privacy.tip}>
          <button
            type="button"
            className="header-privacy"
            aria-label={state.privacyOn ? 'Disable privacy mode' : 'Enable privacy mode'}
            style={{ ...iconButton, color: privacy.color }}
            onClick={actions.togglePrivacy}
          >
            <ShieldIcon filled={state.privacyOn} />
          </button>
        </HoverTooltip>
        <PlatformSupportBadge waylandSession={state.waylandSession} />
        <HoverTooltip content={<>{label('Quick Reference:')} hotkeys and tips</>}>
          <button
            type="button"
            aria-label="Quick reference"
            style={{ ...iconButton, color: 'var(--theme-text-secondary)' }}
            onClick={actions.toggleQuickReference}
          >
            <InfoIcon />
          </button>
        </HoverTooltip>
        <HoverTooltip
          content={
            capture ? (
              <>{label('Demo Mode:')} try the full solution flow with example problems</>
            ) : (
              <>{label('Demo Mode:')} disabled — use Reset to enable</>
            )
          }
        >
          <button
            type="button"
            className="header-demo"
            aria-label="Demo mode"
            aria-disabled={!capture}
            style={{
              ...iconButton,
              marginRight: 8,
              color: demoColour,
              cursor: capture ? 'pointer' : 'not-allowed',
              opacity: !state.isDemo && !capture ? 0.4 : 1,
            }}
            // Kept focusable and hoverable while disabled so its tooltip can say why.
            onClick={() => capture && actions.startDemo()}
          >
            <EyeIcon />
          </button>
        </HoverTooltip>
        <HoverTooltip content={<>{label('Settings:')} models, themes, and hotkeys</>}>
          <button
            type="button"
            aria-label="Settings"
            style={{ ...iconButton, color: 'var(--theme-text-secondary)' }}
            onClick={actions.toggleSettings}
          >
            <GearIcon />
          </button>
        </HoverTooltip>
      </span>
    </header>
  );
}
