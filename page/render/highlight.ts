// Syntax highlighting split into lines of typed tokens, and a highlighter for text that grows at
// its end (a streamed code block): lines that can no longer change are tokenised once and kept;
// only the text after the last such line is tokenised again.
import { normalizeTokens, type PrismTheme } from 'prism-react-renderer';
import type { CSSProperties } from 'react';
import { Prism } from './prism';

export interface HighlightToken {
  types: string[];
  content: string;
  empty?: boolean;
}
export type HighlightLine = HighlightToken[];

// The whole text at once, as the highlighter's own component tokenises it.
export function tokenizeLines(code: string, language: string): HighlightLine[] {
  const grammar = Prism.languages[language];
  if (grammar == null) return normalizeTokens([code]);
  const env = { code, grammar, language, tokens: [] as ReturnType<typeof Prism.tokenize> };
  Prism.hooks.run('before-tokenize', env);
  env.tokens = Prism.tokenize(code, grammar);
  Prism.hooks.run('after-tokenize', env);
  return normalizeTokens(env.tokens);
}

export function sameLine(a: HighlightLine, b: HighlightLine): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.content !== y.content || x.empty !== y.empty || x.types.length !== y.types.length) return false;
    for (let t = 0; t < x.types.length; t++) if (x.types[t] !== y.types[t]) return false;
  }
  return true;
}

const isPlain = (token: HighlightToken | undefined) => token?.types.length === 1 && token.types[0] === 'plain';

// Closers of the constructs that may run over several lines (comments, strings, raw strings,
// here-documents, whose end stands at a line start). Appended after a block, one of them ends a construct still open in it, which
// then tokenises differently.
const CLOSERS = '\n*/ *) -} --> ]] )" """ \'\'\' ` " \'\nEOF\nEND\n=end\n';

export type LineHighlighter = (code: string, language: string) => HighlightLine[];

// For a text that grows at its end. A line break becomes a seal (the text before it is never
// tokenised again) only where tokenising the text before it alone gives the same lines as
// tokenising it with what follows — with the complete line after it and with the closers — so
// no token crosses it or looks past it. Each call tokenises the text after the last seal.
export function createLineHighlighter(): LineHighlighter {
  let language = '';
  let sealedText = '';
  // The end of each seal in `sealedText` and the number of lines before it.
  const seals: Array<{ end: number; lines: number }> = [];
  const sealedLines: HighlightLine[] = [];
  const refused = new Set<string>();

  const dropSealsAfter = (length: number) => {
    while (seals.length > 0 && seals[seals.length - 1].end > length) seals.pop();
    const last = seals[seals.length - 1];
    sealedText = sealedText.slice(0, last?.end ?? 0);
    sealedLines.length = last?.lines ?? 0;
  };

  const commonPrefix = (a: string, b: string) => {
    const n = Math.min(a.length, b.length);
    let i = 0;
    while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++;
    return i;
  };

  // Where the tail's line `j` starts may be sealed.
  const canSeal = (tail: string, tailLines: HighlightLine[], j: number, blockEnd: number) => {
    if (!isPlain(tailLines[j - 1].at(-1)) || !isPlain(tailLines[j][0])) return false;
    const block = tail.slice(0, blockEnd);
    const alone = tokenizeLines(block, language);
    // The block ends with its line break: alone it has one more, empty line.
    if (alone.length !== j + 1) return false;
    for (let i = 0; i < j; i++) if (!sameLine(alone[i], tailLines[i])) return false;
    // A here-document ends at its own word.
    const words = [...block.matchAll(/<<[-~]?\s*['"]?(\w+)/g)].map((m) => m[1]);
    const closed = tokenizeLines(block + CLOSERS + words.map((w) => `${w}\n`).join(''), language);
    for (let i = 0; i < j; i++) if (!sameLine(closed[i], tailLines[i])) return false;
    // Nor does a token after the seal look back across it.
    const after = tokenizeLines(tail.slice(blockEnd), language);
    if (after.length !== tailLines.length - j) return false;
    for (let i = 0; i < after.length; i++) if (!sameLine(after[i], tailLines[j + i])) return false;
    return true;
  };

  return (code, lang) => {
    if (lang !== language) {
      language = lang;
      dropSealsAfter(0);
      refused.clear();
    }
    if (!code.startsWith(sealedText)) dropSealsAfter(commonPrefix(code, sealedText));
    const tail = code.slice(sealedText.length);
    let tailLines = tokenizeLines(tail, language);
    // Candidates: line starts with at least one complete line after them, the latest first.
    const starts: number[] = [0];
    for (let at = tail.indexOf('\n'); at !== -1; at = tail.indexOf('\n', at + 1)) starts.push(at + 1);
    let attempts = 2;
    for (let j = starts.length - 2; j >= 1 && attempts > 0; j--) {
      if (!isPlain(tailLines[j - 1].at(-1)) || !isPlain(tailLines[j][0])) continue;
      // A seal refused for this block and its next line is not tried again while only the
      // growing line changes.
      const tried = tail.slice(0, starts[j + 1]);
      if (refused.has(tried)) continue;
      attempts--;
      if (!canSeal(tail, tailLines, j, starts[j])) {
        if (refused.size > 64) refused.clear();
        refused.add(tried);
        continue;
      }
      for (let i = 0; i < j; i++) sealedLines.push(tailLines[i]);
      sealedText += tail.slice(0, starts[j]);
      seals.push({ end: sealedText.length, lines: sealedLines.length });
      tailLines = tailLines.slice(j);
      break;
    }
    return sealedLines.length === 0 ? tailLines : sealedLines.concat(tailLines);
  };
}

export type ThemeDictionary = Record<string, CSSProperties | undefined>;

// The theme's styles by token type, as the highlighter's own component builds them.
export function themeDictionary(theme: PrismTheme, language: string): ThemeDictionary {
  const dict: ThemeDictionary = {};
  for (const { languages, style, types } of theme.styles) {
    if (languages && !languages.includes(language)) continue;
    for (const type of types) dict[type] = { ...dict[type], ...(style as CSSProperties) };
  }
  dict.root = theme.plain as CSSProperties;
  dict.plain = { ...(theme.plain as CSSProperties), backgroundColor: undefined };
  return dict;
}

export function tokenClassName(token: HighlightToken): string {
  return ['token', ...token.types].join(' ');
}

export function tokenStyle(token: HighlightToken, dict: ThemeDictionary): CSSProperties | undefined {
  const { types, empty } = token;
  if (types.length === 1 && types[0] === 'plain') return empty != null ? { display: 'inline-block' } : undefined;
  if (types.length === 1 && empty != null) return dict[types[0]];
  return Object.assign(empty != null ? { display: 'inline-block' } : {}, ...types.map((type) => dict[type]));
}
