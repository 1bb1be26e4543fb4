import { memo, useMemo, useRef, useState } from 'react';
import { grammarFor, prismThemeFor } from '../theme/codeThemes';
import {
  createLineHighlighter,
  sameLine,
  themeDictionary,
  tokenClassName,
  tokenStyle,
  type HighlightLine,
  type ThemeDictionary,
} from './highlight';
import { rem } from './sizes';
import { useCopyFeedback } from './useCopyFeedback';
import { CopyButton } from './CopyButton';

export interface CodeBlockProps {
  code: string;
  language: string;
  theme: string;
  fontSize?: number;
  showLineNumbers?: boolean;
  background?: string;
}

// Width of the line-number column in em: the digits of the line count, at least 2.
export function lineNumberWidth(lineCount: number): number {
  return Math.max(2, String(lineCount).length);
}

// Splits at the commas that are not inside parentheses.
function topLevelParts(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') depth--;
    else if (text[i] === ',' && depth === 0) {
      parts.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(text.slice(start).trim());
  return parts;
}

const GRADIENT = /^\s*(?:repeating-)?(?:linear|radial|conic)-gradient\((.*)\)\s*$/is;
// A gradient's leading direction or shape ("to bottom", "45deg", "circle at top").
const GRADIENT_LINE = /^(?:to\s|at\s|from\s|circle|ellipse|closest-|farthest-|-?[\d.]+(?:deg|rad|grad|turn)\b)/i;

// A colour for the theme's background: some themes give a gradient, which color-mix cannot take,
// so its first colour stop stands for it.
export function themeBackgroundColor(background: string | undefined): string | undefined {
  if (!background) return undefined;
  const gradient = GRADIENT.exec(background);
  if (!gradient) return background.trim();
  const stop = topLevelParts(gradient[1]).find((p) => p !== '' && !GRADIENT_LINE.test(p));
  if (!stop) return undefined;
  // The colour is a function such as rgb(…) or the first word; a position may follow it.
  const fn = /^[a-z-]+\([^)]*\)/i.exec(stop);
  return fn ? fn[0] : stop.split(/\s+/)[0];
}

// The theme's background follows the overlay's transparency.
export function codeBackground(themeBackground: string | undefined): string {
  const colour = themeBackgroundColor(themeBackground);
  if (!colour) return 'transparent';
  return `color-mix(in srgb, ${colour} calc(var(--bg-opacity, 1) * 100%), transparent)`;
}

const lineNumberStyle = (digits: number) => ({
  width: `${digits}em`,
  flexShrink: 0,
  textAlign: 'right' as const,
  marginRight: '1em',
  opacity: 0.5,
  userSelect: 'none' as const,
});

interface CodeLineProps {
  line: HighlightLine;
  number: number;
  digits: number;
  showNumber: boolean;
  dict: ThemeDictionary;
}

// A line draws again only when its tokens, number or theme changed: while code streams, only
// the growing line does.
const CodeLine = memo(
  function CodeLine({ line, number, digits, showNumber, dict }: CodeLineProps) {
    return (
      <div className="token-line" style={{ ...dict.plain, display: 'flex' }}>
        {showNumber && (
          <span className="line-number" style={lineNumberStyle(digits)}>
            {number}
          </span>
        )}
        <span style={{ whiteSpace: 'pre' }}>
          {line.map((token, j) => (
            <span key={j} className={tokenClassName(token)} style={tokenStyle(token, dict)}>
              {token.content}
            </span>
          ))}
        </span>
      </div>
    );
  },
  (a, b) =>
    a.number === b.number &&
    a.digits === b.digits &&
    a.showNumber === b.showNumber &&
    a.dict === b.dict &&
    sameLine(a.line, b.line),
);

// Lines are drawn in blocks: a block whose lines are unchanged is skipped by React and left
// out of the browser's layout, so a step of a streamed block costs about one block whatever
// the code's length.
export const LINES_PER_BLOCK = 32;

interface CodeLinesProps {
  lines: HighlightLine[];
  first: number;
  digits: number;
  showNumber: boolean;
  dict: ThemeDictionary;
}

const CodeLines = memo(
  function CodeLines({ lines, first, digits, showNumber, dict }: CodeLinesProps) {
    return (
      <div className="code-lines">
        {lines.map((line, i) => (
          <CodeLine key={i} line={line} number={first + i} digits={digits} showNumber={showNumber} dict={dict} />
        ))}
      </div>
    );
  },
  (a, b) =>
    a.first === b.first &&
    a.digits === b.digits &&
    a.showNumber === b.showNumber &&
    a.dict === b.dict &&
    a.lines.length === b.lines.length &&
    a.lines.every((line, i) => sameLine(line, b.lines[i])),
);

export const CodeBlock = memo(function CodeBlock({
  code,
  language,
  theme,
  fontSize = 12,
  showLineNumbers = true,
  background,
}: CodeBlockProps) {
  const prismTheme = useMemo(() => prismThemeFor(theme), [theme]);
  const grammar = useMemo(() => grammarFor(language).toLowerCase(), [language]);
  const dict = useMemo(() => themeDictionary(prismTheme, grammar), [prismTheme, grammar]);
  const trimmed = useMemo(() => code.trim(), [code]);
  const highlighter = useRef<ReturnType<typeof createLineHighlighter>>(null);
  highlighter.current ??= createLineHighlighter();
  const highlight = highlighter.current;
  const tokens = useMemo(() => highlight(trimmed, grammar), [highlight, trimmed, grammar]);
  const [hovered, setHovered] = useState(false);
  const [copyState, copy] = useCopyFeedback();
  const digits = lineNumberWidth(tokens.length);
  const blocks = useMemo(() => {
    const out: HighlightLine[][] = [];
    for (let i = 0; i < tokens.length; i += LINES_PER_BLOCK) out.push(tokens.slice(i, i + LINES_PER_BLOCK));
    return out;
  }, [tokens]);

  return (
    <div
      className="smooth-expand"
      style={{ position: 'relative' }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <div
        className="scrollable-diagram"
        style={{
          overflowX: 'auto',
          borderRadius: 4,
          background: background ?? codeBackground(prismTheme.plain.backgroundColor),
        }}
      >
        <pre
          data-language={grammar}
          style={{
            margin: 0,
            padding: 8,
            fontFamily: 'var(--font-mono)',
            lineHeight: 1.5,
            fontSize: rem(fontSize),
            color: prismTheme.plain.color,
            width: 'max-content',
            minWidth: '100%',
            boxSizing: 'border-box',
          }}
        >
          {blocks.map((lines, b) => (
            <CodeLines
              key={b}
              lines={lines}
              first={b * LINES_PER_BLOCK + 1}
              digits={digits}
              showNumber={showLineNumbers}
              dict={dict}
            />
          ))}
        </pre>
      </div>
      <CopyButton
        title="Copy code"
        state={copyState}
        visible={hovered || copyState !== 'idle'}
        onCopy={() => void copy(trimmed)}
      />
    </div>
  );
});
