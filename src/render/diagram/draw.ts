// One diagram drawn into a finished, sanitised picture, kept by everything that shapes it: the
// diagram view and the drawing ahead of the typewriter share this road, so that a picture drawn
// ahead is the one the view would have drawn.
import type { ThemeColours } from './colours';
import { currentThemeColours } from './colours';
import { prepareDiagramSource } from './prepare';
import { diagramId, loadDiagramRenderer, loadedDiagramRenderer, renderSerially, type DiagramRenderer } from './renderer';
import { isDiagramComplete, isDiagramTooLarge, splitDiagramContent } from './source';
import { postprocessDiagramSvg } from './svg';
import { cachedDiagram, diagramKey, rememberDiagram } from './svgCache';

// With the renderer loaded, the render is asked for before this returns.
export function drawDiagram(mermaidCode: string, direction: string | undefined, colours: ThemeColours, fontSize: number): Promise<string> {
  const draw = (renderer: DiagramRenderer) => {
    const source = prepareDiagramSource(mermaidCode, direction, colours);
    return renderSerially(renderer, colours, diagramId(), source, fontSize).then((raw) => {
      const clean = postprocessDiagramSvg(raw, fontSize, colours);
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
  return drawDiagram(mermaidCode, direction, colours, fontSize).then(() => undefined, () => undefined);
}
