// Test page for the browser suites of answer rendering: mounts the answer views with the props a
// test hands over through window.__render.
import { createRoot } from 'react-dom/client';
import { FinalAnswerView } from '../../../page/answers/AnswerViews';
import { CopyAllButton } from '../../../page/answers/CopyAllButton';
import { FormattedContent } from '../../../page/render/FormattedContent';
import type { GeneratedSolution } from '../../../page/answers/types';
import { currentThemeColours } from '../../../page/render/diagram/colours';
import { drawDiagram } from '../../../page/render/diagram/draw';
import { prepareDiagramSource } from '../../../page/render/diagram/prepare';
import {
  configureDiagramRenderer,
  diagramConfig,
  diagramId,
  layoutSandbox,
  loadDiagramRenderer,
  renderSerially,
} from '../../../page/render/diagram/renderer';
import { renderQuietly } from '../../../page/render/diagram/quietLayout';
import {
  applyLayoutStyle,
  layoutStyleRules,
  pageStyleNonce,
  postprocessDiagramSvg,
} from '../../../page/render/diagram/svg';
import { forgetDiagrams } from '../../../page/render/diagram/svgCache';
import '../../../page/theme/index.css';

interface RenderRequest {
  solution?: GeneratedSolution;
  content?: string;
  codeTheme?: string;
  codeLanguage?: string;
  verbosity?: string;
  diagramDirection?: string;
  themeKey?: string;
}

const root = createRoot(document.getElementById('root')!);

function draw(request: RenderRequest): void {
  const codeTheme = request.codeTheme ?? 'oneDark';
  root.render(
    <div style={{ height: '100%', display: 'flex', flexDirection: 'column' }}>
      {request.solution && <CopyAllButton solution={request.solution} />}
      <div style={{ flex: 1, minHeight: 0 }}>
        {request.solution ? (
          <FinalAnswerView
            solution={request.solution}
            codeTheme={codeTheme}
            codeLanguage={request.codeLanguage}
            verbosity={request.verbosity}
            diagramDirection={request.diagramDirection}
            themeKey={request.themeKey}
          />
        ) : (
          <FormattedContent
            content={request.content ?? ''}
            codeTheme={codeTheme}
            diagramDirection={request.diagramDirection}
            themeKey={request.themeKey}
          />
        )}
      </div>
    </div>,
  );
}

(window as unknown as { __render: typeof draw }).__render = draw;

// Diagrams drawn directly: __diagrams.draw(code, theme) sets the page's theme and draws the chart
// as a diagram view would, recording which sources reached the renderer; render(code, theme)
// renders it in full, past every kept picture and layout, and leaves them as they were;
// forget() drops them.
const rendered: string[] = [];

async function drawChart(
  code: string,
  theme: string,
  direction?: string,
): Promise<{ svg: string; rendered: string[] }> {
  const renderer = await loadDiagramRenderer();
  if (!('recorded' in renderer)) {
    const render = renderer.render.bind(renderer);
    Object.assign(renderer, { recorded: true });
    renderer.render = (id, source, ...rest) => {
      rendered.push(source);
      return render(id, source, ...rest);
    };
  }
  document.documentElement.setAttribute('data-theme', theme);
  rendered.length = 0;
  const svg = await drawDiagram(code, direction, currentThemeColours(), 12);
  return { svg, rendered: [...rendered] };
}

async function render(code: string, theme: string, direction?: string): Promise<string> {
  const renderer = await loadDiagramRenderer();
  document.documentElement.setAttribute('data-theme', theme);
  const colours = currentThemeColours();
  const { svg } = await renderSerially(
    renderer,
    colours,
    diagramId(),
    prepareDiagramSource(code, direction, colours),
    12,
  );
  return postprocessDiagramSvg(svg, 12, colours);
}

// What a diagram view hands the renderer for a chart in the page's current theme, found without
// loading the renderer: for a benchmark that drives the renderer itself on a fresh page.
function job(code: string, direction?: string): { source: string; config: unknown; layoutRules: string } {
  const colours = currentThemeColours();
  return {
    source: prepareDiagramSource(code, direction, colours),
    config: diagramConfig(colours),
    layoutRules: layoutStyleRules(12),
  };
}

// The renderer's own output for a chart under the given id: straight, or through the quiet
// render the diagram views use.
async function renderedAs(code: string, id: string, quiet: boolean): Promise<string> {
  const renderer = await loadDiagramRenderer();
  const colours = currentThemeColours();
  configureDiagramRenderer(renderer, colours);
  applyLayoutStyle(12);
  const source = prepareDiagramSource(code, undefined, colours);
  const render = async () => (await renderer.render(id, source, layoutSandbox())).svg;
  return quiet ? renderQuietly(layoutSandbox(), pageStyleNonce(), render) : render();
}

(window as unknown as { __diagrams: unknown }).__diagrams = {
  draw: drawChart,
  render,
  forget: forgetDiagrams,
  job,
  renderedAs,
};
draw({ content: 'ready' });
