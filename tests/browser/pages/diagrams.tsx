// Test page for drawing diagrams directly: window.__diagrams.draw(code, theme) sets the page's
// theme and draws the chart as a diagram view would, recording which sources reached the
// renderer; render(code, theme) renders it in full, past every kept picture and layout, and
// leaves them as they were; forget() drops them.
import { currentThemeColours } from '../../../src/render/diagram/colours';
import { drawDiagram } from '../../../src/render/diagram/draw';
import { prepareDiagramSource } from '../../../src/render/diagram/prepare';
import { diagramId, loadDiagramRenderer, renderSerially } from '../../../src/render/diagram/renderer';
import { postprocessDiagramSvg } from '../../../src/render/diagram/svg';
import { forgetDiagrams } from '../../../src/render/diagram/svgCache';
import '../../../src/theme/index.css';

const rendered: string[] = [];

async function draw(code: string, theme: string, direction?: string): Promise<{ svg: string; rendered: string[] }> {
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
  const { svg } = await renderSerially(renderer, colours, diagramId(), prepareDiagramSource(code, direction, colours), 12);
  return postprocessDiagramSvg(svg, 12, colours);
}

(window as unknown as { __diagrams: unknown }).__diagrams = { draw, render, forget: forgetDiagrams };
document.getElementById('root')!.append(document.createElement('main'));
