// Gives flowchart nodes a shape by what they name (stores, queues, gateways, clients) and colours
// each shape through class definitions.
import { hexWithAlpha, type ThemeColours } from './colours';

export type NodeShape = 'cylinder' | 'hexagon' | 'diamond' | 'rounded';

const SHAPE_WORDS: ReadonlyArray<[NodeShape, ReadonlySet<string>]> = [
  [
    'cylinder',
    new Set([
      'postgres',
      'mysql',
      'dynamo',
      'mongo',
      'cockroach',
      'cassandra',
      'database',
      'db',
      'aurora',
      'rds',
      'spanner',
      'sqlite',
      'supabase',
      'redis',
      'memcached',
      'cache',
      'elasticache',
      'cdn',
      'cloudfront',
      'cloudflare',
    ]),
  ],
  ['hexagon', new Set(['kafka', 'sqs', 'rabbitmq', 'queue', 'kinesis', 'pubsub', 'nats', 'pulsar', 'sns', 'event'])],
  ['diamond', new Set(['gateway', 'nginx', 'haproxy', 'alb', 'nlb', 'lb', 'envoy', 'istio', 'router'])],
  ['rounded', new Set(['client', 'user', 'browser', 'mobile', 'app', 'frontend', 'ui'])],
];

const SHAPE_COLOUR: Readonly<Record<NodeShape, keyof ThemeColours>> = {
  cylinder: 'danger',
  hexagon: 'warning',
  diamond: 'accent',
  rounded: 'success',
};

const SHAPES: readonly NodeShape[] = ['cylinder', 'hexagon', 'diamond', 'rounded'];

function words(text: string): string[] {
  return text
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .split(/[\s_.-]+/)
    .filter((w) => w !== '')
    .map((w) => w.toLowerCase());
}

export function classifyNode(id: string, label: string): NodeShape | null {
  const joined = `${id} ${label}`.toLowerCase();
  if (/load.?balancer|api.?gw/.test(joined)) return 'diamond';
  if (/event.?bus|event.?stream|pub.?sub/.test(joined)) return 'hexagon';
  const found = new Set([...words(id), ...words(label)]);
  for (const [shape, names] of SHAPE_WORDS) {
    for (const w of found) if (names.has(w)) return shape;
  }
  return null;
}

function writeShape(id: string, label: string, shape: NodeShape): string {
  switch (shape) {
    case 'cylinder':
      return `${id}[(${label})]:::cylinder`;
    case 'hexagon':
      return `${id}{{${label}}}:::hexagon`;
    case 'diamond':
      return `${id}{${label}}:::diamond`;
    case 'rounded':
      return `${id}(${label}):::rounded`;
  }
}

function isStructuralLine(line: string): boolean {
  const t = line.trim();
  return t.startsWith('%%') || t.startsWith('subgraph') || t === 'end' || /^(?:flowchart|graph)\s/.test(t);
}

const HEADER = /^(?:flowchart|graph)\s/;

const blank = (text: string) => '\u0000'.repeat(text.length);

// Double-quoted text and edge labels blanked out (same length), so that text inside a quoted
// label ("hash(key)") or on an edge (-->|publish(event)|, -- call(x) -->) is never taken for a
// node while positions still match the line.
function maskQuoted(line: string): string {
  return line
    .replace(/"[^"]*"/g, blank)
    .replace(/\|[^|]*\|/g, blank)
    .replace(
      /((?:^|[^-=.<])(?:--|==|-\.)[ \t])(.*?)([ \t](?:-->|==>|\.->|---|===|--[ox]))/g,
      (_m, open: string, label: string, close: string) => open + blank(label) + close,
    );
}

// Rewrites each match found on the masked line, taking the matched text from the line itself.
function rewriteNodes(line: string, pattern: RegExp, rewrite: (text: string, m: RegExpMatchArray) => string): string {
  let out = '';
  let last = 0;
  for (const m of maskQuoted(line).matchAll(pattern)) {
    const end = m.index! + m[0].length;
    out += line.slice(last, m.index) + rewrite(line.slice(m.index, end), m);
    last = end;
  }
  return out + line.slice(last);
}

// identifier[label], not a cylinder or a brace shape, not yet classed.
const PLAIN_NODE = /(?<![\w-])([A-Za-z0-9_]+)\[(?![({])([^[\]]*)\](?!:::)/g;

function shapeByName(line: string): string {
  return rewriteNodes(line, PLAIN_NODE, (text, m) => {
    const id = m[1];
    const label = text.slice(id.length + 1, -1);
    const shape = classifyNode(id, label.replace(/^["']/, '').replace(/["']$/, ''));
    return shape ? writeShape(id, label, shape) : text;
  });
}

// Nodes already drawn in one of the four shapes get the shape's class.
const SHAPED_NODE = /(?<![\w-])([A-Za-z0-9_]+)(\[\([^\]]*?\)\]|\{\{[^}]*?\}\}|\{(?!\{)[^}]*?\}|\([^()]*?\))(?!:::)/g;

function shapeOf(opening: string): NodeShape {
  if (opening.startsWith('[(')) return 'cylinder';
  if (opening.startsWith('{{')) return 'hexagon';
  if (opening.startsWith('{')) return 'diamond';
  return 'rounded';
}

function addShapeClasses(line: string): string {
  return rewriteNodes(line, SHAPED_NODE, (text, m) => `${text}:::${shapeOf(m[2])}`);
}

// The first line that is not blank or a comment names the diagram type.
export function isFlowchart(source: string): boolean {
  const first = source
    .split('\n')
    .map((l) => l.trim())
    .find((l) => l !== '' && !l.startsWith('%%'));
  return first !== undefined && /^(?:flowchart|graph)(?:\s|$)/.test(first);
}

// Shapes are flowchart syntax: in a sequence or class diagram "getUser(id)" is a message or a
// method, and rewriting it breaks the diagram.
export function applyNodeShapes(source: string, colours: ThemeColours): string {
  if (!isFlowchart(source)) return source;
  const lines = source.split('\n').map((line) => {
    if (isStructuralLine(line)) return line;
    return addShapeClasses(shapeByName(line));
  });

  const used = SHAPES.filter((shape) => lines.some((l) => !isStructuralLine(l) && l.includes(`:::${shape}`)));
  const definitions = [
    `    classDef default fill:${hexWithAlpha(colours.info, 0.1)},stroke:${colours.info},stroke-width:1.5px,color:${colours.text}`,
    ...used.map((shape) => {
      const c = colours[SHAPE_COLOUR[shape]];
      return `    classDef ${shape} fill:${hexWithAlpha(c, 0.2)},stroke:${c},stroke-width:2px,color:${colours.text}`;
    }),
  ];

  if (!lines.some((l) => HEADER.test(l.trim()))) return lines.join('\n');
  return lines.flatMap((l) => (HEADER.test(l.trim()) ? [l, ...definitions] : [l])).join('\n');
}
