import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { splitDiagramContent, isDiagramComplete, isDiagramTooLarge } from './diagram/source';
import { currentThemeColours, knownThemeColours } from './diagram/colours';
import { mountSvg } from './diagram/svg';
import { loadDiagramRenderer, loadedDiagramRenderer } from './diagram/renderer';
import { startTogether } from './diagram/startTogether';
import { drawDiagram } from './diagram/draw';
import { cachedDiagram, diagramKey } from './diagram/svgCache';
import { rem } from './sizes';
import { useCopyFeedback } from './useCopyFeedback';
import { CopyButton } from './CopyButton';
import { SpinnerArc } from './icons';
import { interceptLinkClick } from './links';

export interface DiagramViewProps {
  content: string;
  fontSize?: number;
  direction?: string;
  themeKey?: string;
}

// Bursts of changes while an answer streams in are absorbed before a render starts.
export const DIAGRAM_RENDER_DELAY_MS = 50;

const captionStyle: CSSProperties = {
  fontSize: 'var(--fs-2xs)',
  fontWeight: 600,
  color: 'var(--theme-text-secondary)',
  marginBottom: 4,
  display: 'flex',
  alignItems: 'center',
  gap: 8,
};

const linkButtonStyle: CSSProperties = {
  background: 'none',
  border: 'none',
  padding: 0,
  color: 'var(--theme-accent)',
  textDecoration: 'underline',
  cursor: 'pointer',
  fontSize: 'inherit',
  fontWeight: 500,
};

function Caption({ text, children }: { text: string; children?: ReactNode }) {
  return (
    <div style={captionStyle}>
      <span>{text}</span>
      {children}
    </div>
  );
}

function LinkButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" style={linkButtonStyle} onClick={onClick}>
      {label}
    </button>
  );
}

export function RenderingPlaceholder() {
  return (
    <div
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 8,
        padding: 16,
        background: 'var(--bg-secondary-effective, var(--theme-bg-secondary))',
        color: 'var(--theme-text-secondary)',
        borderRadius: 4,
      }}
    >
      <SpinnerArc />
      <span>Rendering diagram...</span>
    </div>
  );
}

interface PaneCopy {
  hovered: boolean;
  setHovered: (h: boolean) => void;
  state: ReturnType<typeof useCopyFeedback>[0];
  copy: ReturnType<typeof useCopyFeedback>[1];
}

function usePaneCopy(): PaneCopy {
  const [hovered, setHovered] = useState(false);
  const [state, copy] = useCopyFeedback();
  return { hovered, setHovered, state, copy };
}

function PreformattedPane({
  text,
  fontSize,
  pane,
  copyTitle,
  copyText,
}: {
  text: string;
  fontSize: number;
  pane: PaneCopy;
  copyTitle: string;
  copyText: string;
}) {
  return (
    <div
      style={{ position: 'relative' }}
      onMouseEnter={() => pane.setHovered(true)}
      onMouseLeave={() => pane.setHovered(false)}
    >
      <div className="scrollable-diagram" style={{ overflowX: 'auto', borderRadius: 4 }}>
        <pre
          style={{
            margin: 0,
            padding: 8,
            fontFamily: 'var(--font-mono)',
            fontSize: rem(Math.max(8, fontSize - 1)),
            background: 'var(--bg-secondary-effective, var(--theme-bg-secondary))',
            color: 'var(--theme-text)',
            whiteSpace: 'pre',
            width: 'max-content',
            minWidth: '100%',
            boxSizing: 'border-box',
          }}
        >
          {text}
        </pre>
      </div>
      <CopyButton
        title={copyTitle}
        state={pane.state}
        visible={pane.hovered || pane.state !== 'idle'}
        onCopy={() => void pane.copy(copyText)}
      />
    </div>
  );
}

// Pictures mounted in one update are measured together once all of them are in: a measure
// between two mounts would lay the page out again for each of them.
let toCentre: HTMLElement[] = [];

function centreOnceMounted(el: HTMLElement): void {
  if (toCentre.length === 0) {
    queueMicrotask(() => {
      const els = toCentre;
      toCentre = [];
      const sizes = els.map((e) => [e.scrollWidth, e.clientWidth, e.scrollLeft] as const);
      els.forEach((e, i) => {
        const [scroll, client, left] = sizes[i];
        if (e.isConnected && scroll > client && left === 0) e.scrollLeft = Math.round((scroll - client) / 2);
      });
    });
  }
  toCentre.push(el);
}

// Pictures drawn together (one batch of renders) are put in the page in one update, before the
// task that brought them ends: left to the scheduler, a frame would come first, and each frame
// repaints the placeholders' spinners.
let arriving: Array<() => void> = [];

function showTogether(show: () => void): void {
  if (arriving.length === 0) {
    queueMicrotask(() => {
      const shows = arriving;
      arriving = [];
      flushSync(() => shows.forEach((s) => s()));
    });
  }
  arriving.push(show);
}

function SvgPanel({ svg, pane, copyText }: { svg: string; pane: PaneCopy; copyText: string }) {
  const host = useRef<HTMLDivElement>(null);
  const shown = useRef(false);
  useLayoutEffect(() => {
    const el = host.current;
    if (!el) return;
    mountSvg(el, svg);
    // A diagram wider than its pane first shows its middle: at the left edge a top-to-bottom
    // diagram often shows only empty space above its widest row. Later redraws (theme, direction)
    // keep where the reader scrolled to.
    if (!shown.current) {
      shown.current = true;
      centreOnceMounted(el);
    }
  }, [svg]);
  return (
    <div
      style={{
        position: 'relative',
        background: 'var(--bg-highlight-effective, var(--theme-bg-highlight))',
        padding: 6,
        borderRadius: 6,
      }}
      onMouseEnter={() => pane.setHovered(true)}
      onMouseLeave={() => pane.setHovered(false)}
    >
      <div
        ref={host}
        className="scrollable-diagram diagram-svg"
        style={{
          overflowX: 'auto',
          background: 'var(--bg-secondary-effective, var(--theme-bg-secondary))',
          padding: 12,
          borderRadius: 4,
        }}
      />
      <CopyButton
        title="Copy mermaid code"
        state={pane.state}
        visible={pane.hovered || pane.state !== 'idle'}
        onCopy={() => void pane.copy(copyText)}
      />
    </div>
  );
}

export const DiagramView = memo(function DiagramView({
  content,
  fontSize = 12,
  direction,
  themeKey,
}: DiagramViewProps) {
  const { mermaidCode, asciiContent } = useMemo(() => splitDiagramContent(content), [content]);
  const tooLarge = useMemo(() => isDiagramTooLarge(mermaidCode), [mermaidCode]);
  const [svg, setSvg] = useState<string | null>(null);
  const [error, setError] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [rendering, setRendering] = useState(true);
  const [showCode, setShowCode] = useState(false);
  const [retry, setRetry] = useState(0);
  const mermaidPane = usePaneCopy();
  const asciiPane = usePaneCopy();
  // Only the newest run may change what is shown: a late older render is dropped.
  const latestRun = useRef(0);
  const fontSizeRef = useRef(fontSize);
  fontSizeRef.current = fontSize;
  // The source of the last render started: a redraw of the same source (new theme, direction or
  // a Retry) is no streaming burst and starts at once.
  const lastSource = useRef<string | null>(null);

  // A layout effect: a picture already drawn for the same source and colours replaces the
  // placeholder before the first paint. Only colours known without a style read are looked up:
  // after a theme change a read here would restyle the page while the old pictures are still in it.
  useLayoutEffect(() => {
    if (!mermaidCode || tooLarge) return;
    const run = ++latestRun.current;
    const current = () => run === latestRun.current;
    const known = knownThemeColours();
    const cached = known && cachedDiagram(diagramKey(mermaidCode, direction, known, fontSizeRef.current));
    setError(false);
    setWaiting(false);
    if (cached !== undefined) {
      setSvg(cached);
      setRendering(false);
      return;
    }
    setSvg(null);
    setRendering(true);
    const delay = lastSource.current === mermaidCode ? 0 : DIAGRAM_RENDER_DELAY_MS;
    // A diagram that will be drawn after the pause has the renderer fetched and run during it;
    // a failed load is met and reported by the run.
    if (delay > 0 && !loadedDiagramRenderer() && isDiagramComplete(mermaidCode))
      loadDiagramRenderer().catch(() => undefined);
    const fail = (e: unknown) => {
      console.error('Mermaid render error:', e);
      if (current()) {
        setError(true);
        setSvg(null);
      }
    };
    const done = () => {
      if (current()) setRendering(false);
    };
    const draw = () => {
      const colours = currentThemeColours();
      if (!isDiagramComplete(mermaidCode)) {
        if (current()) setWaiting(true);
        done();
        return;
      }
      drawDiagram(mermaidCode, direction, colours, fontSizeRef.current)
        .then((clean) => {
          if (current()) showTogether(() => setSvg(clean));
        }, fail)
        .finally(done);
    };
    const cancel = startTogether(delay, () => {
      lastSource.current = mermaidCode;
      try {
        // A loaded renderer is asked at once, in the same task as the other diagrams started now.
        if (loadedDiagramRenderer()) draw();
        else
          loadDiagramRenderer()
            .then(draw)
            .catch((e: unknown) => {
              fail(e);
              done();
            });
      } catch (e) {
        fail(e);
        done();
      }
    });
    return () => {
      cancel();
      // A run that has started but not finished is made stale by leaving or by the next change.
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a run counter, read at clean-up on purpose
      if (current()) latestRun.current++;
    };
  }, [mermaidCode, tooLarge, retry, direction, themeKey]);

  const asciiPaneView = asciiContent ? (
    <div style={{ marginTop: 8 }}>
      <Caption text="ASCII Diagram:" />
      <PreformattedPane
        text={asciiContent}
        fontSize={fontSize}
        pane={asciiPane}
        copyTitle="Copy ASCII diagram"
        copyText={asciiContent.trim()}
      />
    </div>
  ) : null;

  if (!mermaidCode) {
    return (
      <div className="diagram-view" onClick={interceptLinkClick} onAuxClick={interceptLinkClick}>
        <Caption text="ASCII Diagram:" />
        <PreformattedPane
          text={content}
          fontSize={fontSize}
          pane={asciiPane}
          copyTitle="Copy ASCII diagram"
          copyText={content.trim()}
        />
      </div>
    );
  }

  let body: ReactNode;
  if (tooLarge) {
    body = (
      <>
        <Caption text="Mermaid Diagram:" />
        <div className="diagram-too-large" style={{ color: 'var(--theme-text-secondary)', marginBottom: 4 }}>
          Diagram too large to draw
        </div>
        <PreformattedPane
          text={mermaidCode}
          fontSize={fontSize}
          pane={mermaidPane}
          copyTitle="Copy mermaid code"
          copyText={mermaidCode}
        />
        {asciiPaneView}
      </>
    );
  } else if (waiting || (rendering && !svg)) {
    body = (
      <>
        <Caption text="Mermaid Diagram:" />
        <RenderingPlaceholder />
      </>
    );
  } else if (error && !showCode) {
    body = (
      <>
        <Caption text="Mermaid Diagram:" />
        <div
          role="alert"
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 8,
            padding: '6px 8px',
            borderRadius: 4,
            background: 'var(--theme-warning-bg)',
            border: '1px solid color-mix(in srgb, var(--theme-warning) 50%, transparent)',
            color: 'var(--theme-text)',
          }}
        >
          <span>⚠ Mermaid syntax error</span>
          <LinkButton label="Show Code" onClick={() => setShowCode(true)} />
        </div>
        {asciiPaneView}
      </>
    );
  } else if (showCode) {
    body = (
      <>
        <Caption text="Mermaid Diagram:">
          {error ? (
            <LinkButton
              label="Retry"
              onClick={() => {
                setShowCode(false);
                setRetry((n) => n + 1);
              }}
            />
          ) : (
            <LinkButton label="Show Diagram" onClick={() => setShowCode(false)} />
          )}
        </Caption>
        <PreformattedPane
          text={mermaidCode}
          fontSize={fontSize}
          pane={mermaidPane}
          copyTitle="Copy mermaid code"
          copyText={mermaidCode}
        />
        {asciiPaneView}
      </>
    );
  } else {
    body = (
      <>
        <Caption text="Mermaid Diagram:">
          <LinkButton label="Show Code" onClick={() => setShowCode(true)} />
        </Caption>
        {svg && <SvgPanel svg={svg} pane={mermaidPane} copyText={mermaidCode} />}
        {asciiPaneView}
      </>
    );
  }

  return (
    <div className="diagram-view" onClick={interceptLinkClick} onAuxClick={interceptLinkClick}>
      {body}
    </div>
  );
});
