// The renderer's SVG made fit for the page: thicker edges and sized labels, colours that do not
// depend on style attributes (the page's security policy voids those), the style attributes
// themselves turned into rules of the picture's style element, then sanitised.
import createDOMPurify, { type Config } from 'dompurify';
import { rem } from '../sizes';
import { registerAnswerCache } from '../answerCaches';
import type { ThemeColours } from './colours';
import { styleAttributesToClasses } from './inlineStyles';
import { nonceOf, pageStyleNonce, withStyleNonce } from './nonce';

export { pageStyleNonce };

const SVG_CONFIG: Config = {
  USE_PROFILES: { svg: true, svgFilters: true, html: true },
  ADD_TAGS: ['foreignObject', 'style'],
  // Node labels are HTML inside foreignObject.
  HTML_INTEGRATION_POINTS: { foreignobject: true, 'annotation-xml': true },
};

// This sanitiser serves the diagrams alone: its allow-lists are built once here, not on every call.
// It hands back the nodes it checked, so that they can be shown without parsing the markup again.
const purifier = createDOMPurify(window);
purifier.setConfig({ ...SVG_CONFIG, RETURN_DOM: true });

// The sanitiser's nodes of the newest pictures not yet shown, by their markup: a picture's first
// mount takes them, as parsing the markup costs about as much as the sanitising did. Pictures
// drawn ahead and never shown drop out.
const unmounted = new Map<string, HTMLElement>();
const UNMOUNTED_KEPT = 8;
registerAnswerCache(() => unmounted.clear());

function keepUnmounted(markup: string, nodes: HTMLElement): void {
  unmounted.delete(markup);
  unmounted.set(markup, nodes);
  if (unmounted.size > UNMOUNTED_KEPT) unmounted.delete(unmounted.keys().next().value!);
}

// Scoped to the diagram's own id (when it has one) so that the rules outrank the renderer's
// id-scoped defaults and touch nothing else on the page.
function labelRules(fontSize: number, scope: string): string {
  const node = rem(Math.max(8, fontSize));
  const edge = rem(Math.max(8, fontSize - 2));
  const rule = (selectors: string[], body: string) => `${selectors.map((s) => scope + s).join(', ')} { ${body} }`;
  return [
    rule(['.edgePath .path', '.flowchart-link'], 'stroke-width: 2.5px;'),
    rule(['.node .label', '.node .label p', '.node .label span'], `font-weight: 600; font-size: ${node};`),
    rule(['.edgeLabel', '.edgeLabel p', '.edgeLabel span'], `font-size: ${edge}; font-weight: 500;`),
    rule(['.edgeLabel rect'], 'opacity: 0.85;'),
  ].join(' ');
}

// The font the diagrams are laid out and drawn in; the renderer writes it into its own style.
export const DIAGRAM_FONT_FAMILY = '"trebuchet ms", verdana, arial, sans-serif';
export const DIAGRAM_FONT_SIZE = '16px';

// While the renderer lays a diagram out, the page's policy refuses its temporary style sheet, so
// it would measure labels in the page's font. These rules, under the page's nonce, give the
// layout the font the finished picture is drawn in, so labels sit where they are drawn. They match
// only the renderer's temporary layout container (a div with the id "d" + the diagram's id,
// holding the SVG), never a picture in the page. The element stays: adding or removing a style
// sheet restyles the whole page, which for a long answer costs about as much as a layout.
const LAYOUT_SCOPE = 'div[id^="dmermaid-"] > svg[id^="mermaid-"]';

export function layoutStyleRules(fontSize: number): string {
  return `${LAYOUT_SCOPE} { font-family: ${DIAGRAM_FONT_FAMILY}; font-size: ${DIAGRAM_FONT_SIZE}; } ${labelRules(fontSize, `${LAYOUT_SCOPE} `)}`;
}

let layoutStyle: HTMLStyleElement | null = null;

// Makes the layout rules for the given label size the page's; changes the page's style sheets
// only when the size (or the page's nonce) changes.
export function applyLayoutStyle(fontSize: number, nonce = pageStyleNonce()): void {
  const rules = layoutStyleRules(fontSize);
  if (layoutStyle?.isConnected && layoutStyle.textContent === rules && nonceOf(layoutStyle) === nonce) return;
  layoutStyle?.remove();
  layoutStyle = document.createElement('style');
  if (nonce) layoutStyle.setAttribute('nonce', nonce);
  layoutStyle.textContent = rules;
  document.head.append(layoutStyle);
}

function svgId(svg: string): string | null {
  return /<svg\b[^>]*?\sid="([\w-]+)"/.exec(svg)?.[1] ?? null;
}

function hasAttribute(attributes: string, name: string): boolean {
  return new RegExp(`(?:^|\\s)${name}\\s*=`).test(attributes);
}

function attributeValue(attributes: string, name: string): string | undefined {
  const m = new RegExp(`(?:^|\\s)${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`).exec(attributes);
  return m ? (m[1] ?? m[2]) : undefined;
}

function styleValue(style: string, property: string): string | undefined {
  const m = new RegExp(`(?:^|;)\\s*${property}\\s*:\\s*([^;!]*)`).exec(style);
  const value = m?.[1].trim();
  return value ? value : undefined;
}

function escapeAttribute(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

function addEdgeDefaults(svg: string, colours: ThemeColours): string {
  return svg.replace(/<path\b([^>]*)>/g, (whole, attributes: string) => {
    const classes = (attributeValue(attributes, 'class') ?? '').split(/\s+/);
    if (!classes.includes('flowchart-link')) return whole;
    const added = [
      ['fill', 'none'],
      ['stroke', colours.text],
      ['stroke-width', '2.5'],
    ]
      .filter(([name]) => !hasAttribute(attributes, name))
      .map(([name, value]) => ` ${name}="${escapeAttribute(value)}"`)
      .join('');
    return `<path${added}${attributes}>`;
  });
}

function styleToPresentation(svg: string): string {
  return svg.replace(/<(path|polygon|rect|circle|ellipse)\b([^>]*)>/g, (whole, tag: string, attributes: string) => {
    const style = attributeValue(attributes, 'style');
    if (style === undefined) return whole;
    const added = ['fill', 'stroke', 'stroke-width']
      .map((name) => [name, styleValue(style, name)] as const)
      .filter(([name, value]) => value !== undefined && !hasAttribute(attributes, name))
      .map(([name, value]) => ` ${name}="${escapeAttribute(value!)}"`)
      .join('');
    return `<${tag}${added}${attributes}>`;
  });
}

export function postprocessDiagramSvg(svg: string, fontSize: number, colours: ThemeColours): string {
  const id = svgId(svg);
  const styled = styleAttributesToClasses(styleToPresentation(addEdgeDefaults(svg, colours)), id);
  let out = styled.svg;
  const end = out.indexOf('</svg>');
  if (end >= 0) {
    const rules = [labelRules(fontSize, id ? `#${id} ` : ''), styled.rules].filter((r) => r !== '').join(' ');
    out = `${out.slice(0, end)}<style>${rules}</style>${out.slice(end)}`;
  }
  // The set configuration returns the DOM; the overloads type a call without one as a string.
  // Style elements are parsed with the page's nonce (the sanitiser's document is checked against
  // the page's policy too) and kept without it; the mount gives it to them.
  const body = purifier.sanitize(withStyleNonce(out, pageStyleNonce())) as unknown as HTMLElement;
  for (const style of body.querySelectorAll('style')) style.removeAttribute('nonce');
  const clean = body.innerHTML;
  keepUnmounted(clean, body);
  return clean;
}

// Puts sanitised SVG markup into the container: the sanitiser's own nodes on its first mount, else
// the markup parsed in a template, which keeps it inert until then.
export function mountSvg(container: Element, svg: string, nonce = pageStyleNonce()): void {
  let nodes: ParentNode | undefined = unmounted.get(svg);
  if (nodes) {
    unmounted.delete(svg);
  } else {
    const template = document.createElement('template');
    template.innerHTML = withStyleNonce(svg, nonce);
    nodes = template.content;
  }
  if (nonce) for (const style of nodes.querySelectorAll('style')) style.setAttribute('nonce', nonce);
  container.replaceChildren(...Array.from(nodes.childNodes, (n) => document.importNode(n, true)));
}
