// Rewrites of node labels so that model-written flowcharts parse and read well.
import { isFlowchart } from './shapes';

// identifier[label]: the label runs to the first closing bracket and holds no opening one.
const NODE_LABEL = /(?<![\w-])([A-Za-z0-9_]+)\[([^[\]]*)\]/g;

function splitLabelQuotes(inner: string): { open: string; body: string; close: string } {
  const open = /^\(?"?/.exec(inner)![0];
  const rest = inner.slice(open.length);
  const wanted = (open.includes('"') ? '"' : '') + (open.startsWith('(') ? ')' : '');
  const close = wanted && rest.endsWith(wanted) ? wanted : '';
  return { open, body: rest.slice(0, rest.length - close.length), close };
}

function joinLabelLines(source: string): string {
  return source.replace(NODE_LABEL, (whole, id: string, inner: string) => {
    if (!/\r?\n/.test(inner)) return whole;
    const { open, body, close } = splitLabelQuotes(inner);
    const joined = body
      .split(/\r?\n/)
      .map((l) => l.trim())
      .filter((l) => l !== '')
      .join(' · ');
    return `${id}[${open}${joined}${close}]`;
  });
}

const BRACKET_LABEL = /\[([^[\]]*)\]/g;

function quoteParenthesisedLabels(source: string): string {
  return source.replace(BRACKET_LABEL, (whole, label: string) => {
    if (!/\(.*\)/s.test(label) || label.startsWith('(') || label.startsWith('"')) return whole;
    return `["${label.replace(/"/g, "'")}"]`;
  });
}

function quoteSlashColonLabels(source: string): string {
  return source.replace(BRACKET_LABEL, (whole, label: string) => {
    if (label.includes('"') || label.startsWith('(') || !/[/:]/.test(label)) return whole;
    return `["${label}"]`;
  });
}

// An edge label between pipes may not hold brackets unquoted: -->|publish(event)| is a syntax
// error that loses the whole diagram, -->|"publish(event)"| draws.
function quoteBracketedEdgeLabels(source: string): string {
  if (!isFlowchart(source)) return source;
  return source.replace(/\|([^|"\n]*[()[\]{}][^|"\n]*)\|/g, (_whole, label: string) => `|"${label}"|`);
}

export function normaliseNodeLabels(source: string): string {
  return quoteBracketedEdgeLabels(quoteSlashColonLabels(quoteParenthesisedLabels(joinLabelLines(source))));
}

const BREAK = /<br\s*\/?>/i;
const FORMATTING_TAG = /<\/?(?:b|i|s)>|<\/?span\b/i;

function bold(piece: string): string {
  return `<b>${piece.trim()}</b>`;
}

// A label "Title<br>- a<br>- b" reads as a bold title over bullet lines.
export function formatBreakLabels(source: string): string {
  return source.replace(NODE_LABEL, (whole, id: string, inner: string) => {
    if (inner.startsWith('(') || inner.startsWith('{')) return whole;
    const label = inner.length >= 2 && inner.startsWith('"') && inner.endsWith('"') ? inner.slice(1, -1) : inner;
    if (!BREAK.test(label) || FORMATTING_TAG.test(label)) return whole;
    const pieces = label.split(/<br\s*\/?>/i);
    const rewritten = pieces.map((piece, i) => {
      const trimmed = piece.trim();
      if (trimmed === '') return piece;
      if (i === 0) return bold(piece);
      if (trimmed.startsWith('- ')) return `• ${trimmed.slice(2)}`;
      if (pieces[i - 1].trim() === '') return bold(piece);
      return piece;
    });
    return `${id}["${rewritten.join('<br>')}"]`;
  });
}
