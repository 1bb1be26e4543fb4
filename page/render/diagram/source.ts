// Diagram text coming from a model: finding the Mermaid source and the text art beside it, and
// telling whether a streamed source is complete enough to render.

export interface DiagramContent {
  mermaidCode: string;
  asciiContent: string;
}

const SEPARATOR = /(?:^|\r?\n)[ \t]*---\s*ascii\s*diagram\s*---[ \t]*(?:\r?\n|$)/i;
const MERMAID_FENCE = /```mermaid[ \t]*\r?\n([\s\S]*?)```/;
const DIAGRAM_START =
  /^(?:graph[ \n]|flowchart[ \n]|sequenceDiagram|classDiagram|stateDiagram|erDiagram|gantt|pie|journey|gitGraph|mindmap|timeline)/;

export function detectDiagramSource(text: string): string {
  const fenced = MERMAID_FENCE.exec(text);
  if (fenced) return fenced[1].trim();
  const trimmed = text.trim();
  return DIAGRAM_START.test(trimmed.replace(/\r\n/g, '\n')) ? trimmed : '';
}

export function splitDiagramContent(text: string): DiagramContent {
  const separator = SEPARATOR.exec(text);
  if (separator) {
    return {
      mermaidCode: detectDiagramSource(text.slice(0, separator.index)),
      asciiContent: text.slice(separator.index + separator[0].length).trim(),
    };
  }
  const fenced = MERMAID_FENCE.exec(text);
  if (fenced) {
    const before = text.slice(0, fenced.index).trim();
    const after = text.slice(fenced.index + fenced[0].length).trim();
    return { mermaidCode: fenced[1].trim(), asciiContent: [before, after].filter((t) => t !== '').join('\n\n') };
  }
  const mermaidCode = detectDiagramSource(text);
  return { mermaidCode, asciiContent: mermaidCode === '' ? text.trim() : '' };
}

function count(text: string, ch: string): number {
  let n = 0;
  for (const c of text) if (c === ch) n++;
  return n;
}

// A streamed source that stops inside an edge or a label would only give a syntax error.
export function isDiagramComplete(source: string): boolean {
  const lines = source.split(/\r?\n/).filter((l) => l.trim() !== '');
  const last = lines.length > 0 ? lines[lines.length - 1].trim() : '';
  if (/(?:-->|--|<-->)[\s|]*$/.test(last)) return false;
  if (/[[(|:]\s*$/.test(last)) return false;
  return count(source, '[') <= count(source, ']');
}

export function setDiagramDirection(source: string, direction: string): string {
  return source.replace(/^([ \t]*(?:flowchart|graph)[ \t]+)(?:LR|TB|RL|BT|TD)\b/m, `$1${direction}`);
}

// Init directives and front matter can carry CSS and configuration for the whole page: the
// renderer never sees them. An unclosed directive runs to the end, as the renderer reads it.
// Removing one directive can join the text around it into a new one, so the strip repeats until
// nothing changes, and a line that still holds "%%{" is dropped.
export function stripDiagramDirectives(source: string): string {
  let text = source.replace(/^\s*---[ \t]*\r?\n[\s\S]*?\r?\n---[ \t]*(?:\r?\n|$)/, '');
  for (;;) {
    const next = text.replace(/%%\{[\s\S]*?(?:\}%%|$)/g, '');
    if (next === text) break;
    text = next;
  }
  return text
    .split('\n')
    .filter((line) => !line.includes('%%{'))
    .join('\n');
}

// Layout is one synchronous step of the renderer whose time grows quickly with the size (a
// 200-node chart held the page for seconds): above these bounds the source is shown instead.
export const MAX_DIAGRAM_NODES = 120;
export const MAX_DIAGRAM_SOURCE_BYTES = 16 * 1024;

const STRUCTURAL =
  /^(?:%%|subgraph\b|end\b|classDef\b|class\b|style\b|linkStyle\b|click\b|direction\b|flowchart\b|graph\b)/;
// Labels and shapes blanked: what is left of a statement are node ids and edges.
const LABELS = /"[^"]*"|\|[^|]*\||\[[^\]]*\]|\([^)]*\)|\{[^}]*\}|(?<=\w)>[^\]]*\]/g;
const EDGE = /\s*(?:<?(?:-{2,}|={2,}|-\.+-)[->ox]?|~~~|&|;)\s*/;

// The nodes of a flowchart (distinct ids); for other diagram types the statements.
export function diagramSize(source: string): number {
  const lines = source
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== '' && !l.startsWith('%%'));
  if (!/^(?:flowchart|graph)\b/.test(lines[0] ?? '')) return Math.max(0, lines.length - 1);
  const ids = new Set<string>();
  for (const line of lines) {
    if (STRUCTURAL.test(line)) continue;
    const bare = line
      .replace(LABELS, ' ')
      .replace(/:::[\w-]+/g, '')
      .replace(/--\s[^>]*?\s-->|==\s[^>]*?\s==>|-\.\s[^>]*?\s\.->/g, '-->');
    for (const piece of bare.split(EDGE)) {
      const id = /^[A-Za-z0-9_][\w]*/.exec(piece.trim())?.[0];
      if (id) ids.add(id);
    }
  }
  return ids.size;
}

export function isDiagramTooLarge(source: string): boolean {
  return new TextEncoder().encode(source).length > MAX_DIAGRAM_SOURCE_BYTES || diagramSize(source) > MAX_DIAGRAM_NODES;
}
