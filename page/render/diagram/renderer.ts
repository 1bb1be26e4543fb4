// The diagram renderer: the largest part of the front end, so it is loaded on the first diagram
// or at idle after start-up (prefetch.ts), whichever comes first. It is configured again only
// when the app theme's colours change: configuring merges its whole default configuration.
import type { Mermaid, MermaidConfig } from 'mermaid';
import type { ThemeColours } from './colours';
import { DIAGRAM_FONT_FAMILY, DIAGRAM_FONT_SIZE, applyLayoutStyle, pageStyleNonce } from './svg';
import { renderQuietly } from './quietLayout';

export type DiagramRenderer = Pick<Mermaid, 'initialize' | 'render'>;

// A render's picture and the id it was drawn under.
export interface RenderedDiagram {
  id: string;
  svg: string;
}

let pending: Promise<DiagramRenderer> | null = null;
let loaded: DiagramRenderer | null = null;

// The flowchart's own modules (the diagram type and its layout), which the renderer fetches on
// its first flowchart, the layout only once the diagram type's module has run: asked for beside
// the renderer, all of them are fetched at once. They are the pinned version's files: another
// version fails the build until these names follow. A failed fetch is left to the renderer's own.
function fetchFlowchartModules(): void {
  import('mermaid/dist/chunks/mermaid.core/flowDiagram-HODETNUW.mjs').catch(() => undefined);
  import('mermaid/dist/chunks/mermaid.core/dagre-GXQ25YYZ.mjs').catch(() => undefined);
}

// One shared load; a load that failed is tried again by the next diagram (a Retry), not kept.
export function loadDiagramRenderer(): Promise<DiagramRenderer> {
  if (!pending) fetchFlowchartModules();
  pending ??= import('mermaid').then(
    (m) => (loaded = m.default),
    (e: unknown) => {
      pending = null;
      throw e;
    },
  );
  return pending;
}

// The renderer once its load has finished, so that a render can be asked for without a turn.
export function loadedDiagramRenderer(): DiagramRenderer | null {
  return loaded;
}

export function diagramConfig(colours: ThemeColours): MermaidConfig {
  return {
    startOnLoad: false,
    theme: 'base',
    securityLevel: 'strict',
    suppressErrorRendering: true,
    htmlLabels: true,
    fontFamily: DIAGRAM_FONT_FAMILY,
    flowchart: {
      htmlLabels: true,
      curve: 'basis',
      nodeSpacing: 60,
      rankSpacing: 60,
      padding: 15,
      useMaxWidth: false,
    },
    themeVariables: {
      fontFamily: DIAGRAM_FONT_FAMILY,
      fontSize: DIAGRAM_FONT_SIZE,
      primaryColor: colours.bgSecondary,
      primaryTextColor: colours.text,
      primaryBorderColor: colours.border,
      lineColor: colours.text,
      arrowheadColor: colours.text,
      secondaryColor: colours.warning,
      tertiaryColor: colours.accent,
      background: colours.bg,
      mainBkg: colours.bgSecondary,
      nodeBorder: colours.border,
      clusterBkg: colours.bgHighlight,
      clusterBorder: colours.border,
      titleColor: colours.text,
      edgeLabelBackground: colours.bgSecondary,
      attributeBackgroundColorEven: colours.bgSecondary,
      attributeBackgroundColorOdd: colours.bg,
    },
  };
}

let configured: { renderer: DiagramRenderer; key: string } | null = null;

export function configureDiagramRenderer(renderer: DiagramRenderer, colours: ThemeColours): void {
  const key = JSON.stringify(colours);
  if (configured?.renderer === renderer && configured.key === key) return;
  renderer.initialize(diagramConfig(colours));
  configured = { renderer, key };
}

// The next render configures the renderer again.
export function forgetDiagramConfiguration(): void {
  configured = null;
}

// Where the renderer lays its diagrams out: one hidden element for the page's life, the size of
// the window (labels are measured as in the body) and contained, so that building and measuring a
// diagram lays out only this element and never marks the page's own layout as stale.
let sandbox: HTMLDivElement | null = null;

export function layoutSandbox(): HTMLDivElement {
  if (sandbox?.isConnected) return sandbox;
  sandbox = document.createElement('div');
  sandbox.className = 'diagram-layout-sandbox';
  sandbox.setAttribute('aria-hidden', 'true');
  // Set through the style object: the page's policy refuses style attributes.
  Object.assign(sandbox.style, {
    position: 'fixed',
    left: '0',
    top: '0',
    width: '100vw',
    height: '100vh',
    overflow: 'hidden',
    contain: 'strict',
    visibility: 'hidden',
    pointerEvents: 'none',
    zIndex: '-1',
  });
  document.body.append(sandbox);
  return sandbox;
}

interface Job {
  colours: ThemeColours;
  id: string;
  source: string;
  fontSize: number;
  settle: (result: RenderedDiagram | { error: unknown }) => void;
}

// The renderer has one global configuration: configure-and-render steps run one at a time. The
// diagrams asked for together (a theme switch or a new direction asks for all of them at once) are
// drawn as one batch whose pictures are handed back together, so that the page takes them in one
// update and is laid out once, not once before each further render.
let queue: Promise<unknown> = Promise.resolve();
let waiting: Job[] = [];
const yieldToPage = () => new Promise((resolve) => setTimeout(resolve, 0));

// The jobs asked for in the same task are all waiting when the batch starts: it starts after
// that task, at once, so that no frame comes between the update that asked and the first layout.
async function runBatch(renderer: DiagramRenderer): Promise<void> {
  const jobs = waiting;
  waiting = [];
  const results: Array<RenderedDiagram | { error: unknown }> = [];
  for (const [i, job] of jobs.entries()) {
    // Each layout is one long task; between two of them the page gets to take input.
    if (i > 0) await yieldToPage();
    try {
      configureDiagramRenderer(renderer, job.colours);
      applyLayoutStyle(job.fontSize);
      const sandbox = layoutSandbox();
      const render = async () => (await renderer.render(job.id, job.source, sandbox)).svg;
      const svg = await renderQuietly(sandbox, pageStyleNonce(), render);
      results.push({ id: job.id, svg });
    } catch (error) {
      results.push({ error });
    }
  }
  jobs.forEach((job, i) => job.settle(results[i]));
}

// Renders asked for or running, by what shapes their picture: a view that asks for a picture
// another view is already waiting for (the final view taking over from the streamed one) shares
// that render instead of adding one.
const rendering = new Map<string, Promise<RenderedDiagram>>();

export function renderSerially(
  renderer: DiagramRenderer,
  colours: ThemeColours,
  id: string,
  source: string,
  fontSize = 12,
): Promise<RenderedDiagram> {
  const key = JSON.stringify([source, fontSize, colours]);
  const shared = rendering.get(key);
  if (shared) return shared;
  const picture = new Promise<RenderedDiagram>((resolve, reject) => {
    const settle = (result: RenderedDiagram | { error: unknown }) => {
      rendering.delete(key);
      if ('svg' in result) resolve(result);
      else reject(result.error);
    };
    if (waiting.length === 0) queue = queue.then(() => runBatch(renderer));
    waiting.push({ colours, id, source, fontSize, settle });
  });
  rendering.set(key, picture);
  return picture;
}

export function diagramId(now = Date.now()): string {
  return `mermaid-${now}-${Math.random().toString(36).slice(2, 11)}`;
}
