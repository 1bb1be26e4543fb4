// One diagram drawn into a finished, sanitised picture, kept by everything that shapes it: the
// diagram view and the drawing ahead of the typewriter share this road, so that a picture drawn
// ahead is the one the view would have drawn.
import type { ThemeColours } from './colours';
import { currentThemeColours } from './colours';
import { prepareDiagramSource } from './prepare';
import { recolouredSvg, styleSource, type DrawnLayout } from './recolour';
import {
  diagramId,
  loadDiagramRenderer,
  loadedDiagramRenderer,
  renderSerially,
  type DiagramRenderer,
} from './renderer';
import { isFlowchart } from './shapes';
import { isDiagramComplete, isDiagramTooLarge, splitDiagramContent } from './source';
import { postprocessDiagramSvg } from './svg';
import { cachedDiagram, diagramKey, keepLayout, keptLayout, layoutKey, rememberDiagram } from './svgCache';

// The renderer's picture of the prepared source: a chart whose layout was drawn before in other
// colours is recoloured, anything else rendered. The first render is asked for before this returns.
function drawLayout(
  renderer: DiagramRenderer,
  source: string,
  colours: ThemeColours,
  fontSize: number,
  before: DrawnLayout | undefined,
): Promise<DrawnLayout> {
  const render = () => renderSerially(renderer, colours, diagramId(), source, fontSize).then((r) => ({ ...r, source }));
  const sheetSource = before ? styleSource(source) : null;
  if (!before || sheetSource === null) return render();
  return renderSerially(renderer, colours, diagramId(), sheetSource, fontSize).then((sheet) => {
    const next = { id: diagramId(), source };
    const svg = recolouredSvg(before, next, sheet);
    return svg === null ? render() : { ...next, svg };
  }, render);
}

// With the renderer loaded, the render is asked for before this returns.
export function drawDiagram(
  mermaidCode: string,
  direction: string | undefined,
  colours: ThemeColours,
  fontSize: number,
): Promise<string> {
  const draw = (renderer: DiagramRenderer) => {
    const source = prepareDiagramSource(mermaidCode, direction, colours);
    const layout = layoutKey(mermaidCode, direction, fontSize);
    return drawLayout(renderer, source, colours, fontSize, keptLayout(layout)).then((drawn) => {
      if (isFlowchart(source)) keepLayout(layout, drawn);
      const clean = postprocessDiagramSvg(drawn.svg, fontSize, colours);
      rememberDiagram(diagramKey(mermaidCode, direction, colours, fontSize), clean);
      return clean;
    });
  };
  const renderer = loadedDiagramRenderer();
  return renderer ? draw(renderer) : loadDiagramRenderer().then(draw);
}

// Draws the picture of a Mermaid block's body (as a diagram view would get it) when it is
// complete and not yet drawn, in the current theme colours; nothing is shown. A failure is left
// for the view to meet and report.
export function drawDiagramAhead(content: string, direction: string | undefined, fontSize = 12): Promise<void> {
  const { mermaidCode } = splitDiagramContent(content);
  if (!mermaidCode || isDiagramTooLarge(mermaidCode) || !isDiagramComplete(mermaidCode)) return Promise.resolve();
  const colours = currentThemeColours();
  if (cachedDiagram(diagramKey(mermaidCode, direction, colours, fontSize)) !== undefined) return Promise.resolve();
  return drawDiagram(mermaidCode, direction, colours, fontSize).then(
    () => undefined,
    () => undefined,
  );
}
