// A flowchart's layout does not depend on its colours. A chart drawn before in other colours is
// drawn in new ones from its old picture: the colours the chart's source gives its nodes, edges
// and labels are swapped for those at the same places of the new source (in a node, those of the
// class properties that won there), and the parts the theme colours (the style sheet, and the
// filters and gradient after the chart) are taken from a render of a chart holding only the
// header and the class definitions, which is all those are made from. That render takes a small
// part of a full layout. Where the swap could differ from a full render (an old colour that
// becomes two new ones, a colour the source does not explain, sources that differ in more than
// their colours) it gives up, and the chart is rendered.
import type { RenderedDiagram } from './renderer';
import { isFlowchart } from './shapes';

// A renderer's picture (before the page's post-processing) and the source it was drawn from.
export interface DrawnLayout {
  id: string;
  source: string;
  svg: string;
}

const COLOUR = /(#[0-9a-fA-F]{3,8}\b|(?:rgba?|hsla?)\([^()]*\))/;

// What each old colour becomes; null where one old colour becomes two different ones.
type Swaps = Map<string, string | null>;

function pair(swaps: Swaps, from: string, to: string): void {
  const had = swaps.get(from);
  if (had === undefined) swaps.set(from, to);
  else if (had !== to) swaps.set(from, null);
}

// Pairs the colours standing at the same places of two texts; false when the texts differ in
// anything else.
function pairColoursOf(swaps: Swaps, from: string, to: string): boolean {
  const a = from.split(COLOUR);
  const b = to.split(COLOUR);
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (i % 2 === 0) {
      if (a[i] !== b[i]) return false;
    } else {
      pair(swaps, a[i], b[i]);
    }
  }
  return true;
}

// Each class definition's properties, old and new value.
type Classes = Map<string, Map<string, [string, string]>>;

const CLASS_DEF = /^\s*classDef\s+(\S+)\s+(.*)$/;

function classesOf(from: string, to: string): Classes {
  const classes: Classes = new Map();
  const next = to.split('\n');
  for (const [i, line] of from.split('\n').entries()) {
    const a = CLASS_DEF.exec(line);
    const b = CLASS_DEF.exec(next[i]);
    if (!a || !b) continue;
    const props = new Map<string, [string, string]>();
    const oldProps = a[2].split(',');
    const newProps = b[2].split(',');
    if (oldProps.length !== newProps.length) continue;
    for (const [k, prop] of oldProps.entries()) {
      const colon = prop.indexOf(':');
      if (colon > 0)
        props.set(prop.slice(0, colon).trim(), [
          prop.slice(colon + 1),
          newProps[k].slice(newProps[k].indexOf(':') + 1),
        ]);
    }
    for (const name of a[1].split(',')) classes.set(name, props);
  }
  return classes;
}

// A node is drawn in its classes' properties, a later class's over an earlier one's: within it,
// a colour two classes share in the old theme is told apart by the property that won.
function nodeSwaps(classList: string, classes: Classes): Swaps {
  const won = new Map<string, [string, string]>();
  for (const name of classList.split(/\s+/))
    for (const [prop, values] of classes.get(name) ?? []) won.set(prop, values);
  const swaps: Swaps = new Map();
  for (const [from, to] of won.values()) pairColoursOf(swaps, from, to);
  return swaps;
}

// The text with each colour swapped; null when a colour in it has no single new one. A colour of
// a node takes its swap from the node's classes first.
function swapColours(text: string, swaps: Swaps, classes: Classes, unclassed: ReadonlySet<string>): string | null {
  const out: string[] = [];
  const node = /<g class="node ([^"]*)"/g;
  let at = 0;
  for (let m = node.exec(text); m; m = node.exec(text)) {
    const end = groupEnd(text, m.index);
    const before = swapWith(text.slice(at, m.index), swaps, null, unclassed);
    const inside = swapWith(text.slice(m.index, end), swaps, nodeSwaps(m[1], classes), unclassed);
    if (before === null || inside === null) return null;
    out.push(before, inside);
    at = node.lastIndex = end;
  }
  const rest = swapWith(text.slice(at), swaps, null, unclassed);
  return rest === null ? null : out.join('') + rest;
}

// Where the group opened at `start` closes (after its "</g>").
function groupEnd(text: string, start: number): number {
  const tag = /<g[\s>]|<\/g>/g;
  tag.lastIndex = start;
  let depth = 0;
  for (let m = tag.exec(text); m; m = tag.exec(text)) {
    depth += m[0] === '</g>' ? -1 : 1;
    if (depth === 0) return m.index + m[0].length;
  }
  return text.length;
}

// `unclassed`: the colours the old source writes outside class definitions; in a node such a
// colour may be the node's own style rather than a class's.
function swapWith(text: string, swaps: Swaps, first: Swaps | null, unclassed: ReadonlySet<string>): string | null {
  const parts = text.split(COLOUR);
  for (let i = 1; i < parts.length; i += 2) {
    const own = first?.get(parts[i]);
    const next = own === undefined || (unclassed.has(parts[i]) && own !== parts[i]) ? swaps.get(parts[i]) : own;
    if (next === undefined || next === null) return null;
    parts[i] = next;
  }
  return parts.join('');
}

// The header and the class definitions of a flowchart. Null for other diagrams, and when a class
// definition does not stand alone on its line.
export function styleSource(source: string): string | null {
  if (!isFlowchart(source)) return null;
  const lines = source.split('\n');
  const header = lines.findIndex((l) => l.trim() !== '' && !l.trim().startsWith('%%'));
  const definitions: string[] = [];
  for (const [i, line] of lines.entries()) {
    if (i === header) continue;
    const statement = line.trim();
    if (/^classDef\s/.test(statement) && !statement.includes(';')) definitions.push(line);
    else if (/classDef/.test(line)) return null;
  }
  return [lines[header], ...definitions].join('\n');
}

// A picture cut into what the chart's source colours (before and after the style sheet, up to
// the end of the chart's last group) and what the theme colours (the sheet, and the definitions
// after the chart).
function cut(svg: string): { head: string; style: string; chart: string; tail: string } | null {
  const style = /<style>[\s\S]*?<\/style>/.exec(svg);
  const chartEnd = svg.lastIndexOf('</g>') + '</g>'.length;
  const end = svg.lastIndexOf('</svg>');
  if (!style || chartEnd < style.index + style[0].length || end < chartEnd) return null;
  return {
    head: svg.slice(0, style.index),
    style: style[0],
    chart: svg.slice(style.index + style[0].length, chartEnd),
    tail: svg.slice(chartEnd, end),
  };
}

// The chart drawn before, in the colours of the new source, under the new id, with the theme's
// parts from `sheet` (the render of `styleSource` of the new source). Null when only a render
// can tell.
export function recolouredSvg(
  drawn: DrawnLayout,
  next: Omit<DrawnLayout, 'svg'>,
  sheet: RenderedDiagram,
): string | null {
  const old = cut(drawn.svg);
  const themed = cut(sheet.svg);
  const swaps: Swaps = new Map();
  if (!old || !themed || !pairColoursOf(swaps, drawn.source, next.source)) return null;
  const classes = classesOf(drawn.source, next.source);
  const unclassed = new Set(
    drawn.source
      .split('\n')
      .filter((l) => !CLASS_DEF.test(l))
      .flatMap((l) => l.split(COLOUR).filter((_, i) => i % 2 === 1)),
  );
  const head = swapColours(old.head, swaps, classes, unclassed);
  const chart = swapColours(old.chart, swaps, classes, unclassed);
  if (head === null || chart === null) return null;
  const renamed = (text: string, id: string) => text.split(id).join(next.id);
  return `${renamed(head, drawn.id)}${renamed(themed.style, sheet.id)}${renamed(chart, drawn.id)}${renamed(themed.tail, sheet.id)}</svg>`;
}
