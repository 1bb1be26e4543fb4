// The diagram renderer: the largest part of the front end, so it is loaded on the first diagram
// or at idle after start-up (prefetch.ts), whichever comes first. It is configured again only
// when the app theme's colours change: configuring merges its whole default configuration.
import type { Mermaid, MermaidConfig } from 'mermaid';
import type { ThemeColours } from './colours';
import { DIAGRAM_FONT_FAMILY, DIAGRAM_FONT_SIZE, applyLayoutStyle } from './svg';

export type DiagramRenderer = Pick<Mermaid, 'initialize' | 'render'>;

let pending: Promise<DiagramRenderer> | null = null;

// One shared load; a load that failed is tried again by the next diagram (a Retry), not kept.
export function loadDiagramRenderer(): Promise<DiagramRenderer> {
  pending ??= import('mermaid').then(
    (m) => m.default,
    (e: unknown) => {
      pending = null;
      throw e;
    },
  );
  return pending;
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

// The renderer has one global configuration: configure-and-render steps run one at a time.
let queue: Promise<unknown> = Promise.resolve();

export function renderSerially(
  renderer: DiagramRenderer,
  colours: ThemeColours,
  id: string,
  source: string,
  fontSize = 12,
): Promise<string> {
  const run = queue.then(async () => {
    // Each layout is one long task; between two of them the page gets to paint and take input.
    await new Promise((resolve) => setTimeout(resolve, 0));
    configureDiagramRenderer(renderer, colours);
    applyLayoutStyle(fontSize);
    const { svg } = await renderer.render(id, source);
    return svg;
  });
  queue = run.catch(() => undefined);
  return run;
}

export function diagramId(now = Date.now()): string {
  return `mermaid-${now}-${Math.random().toString(36).slice(2, 11)}`;
}
