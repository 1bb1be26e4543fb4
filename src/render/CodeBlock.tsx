import { memo, useMemo, useState } from 'react';
import { Highlight } from 'prism-react-renderer';
import { Prism } from './prism';
import { grammarFor, prismThemeFor } from '../theme/codeThemes';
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

export const CodeBlock = memo(function CodeBlock({
  code,
  language,
  theme,
  fontSize = 12,
  showLineNumbers = true,
  background,
}: CodeBlockProps) {
  const prismTheme = useMemo(() => prismThemeFor(theme), [theme]);
  const grammar = useMemo(() => grammarFor(language), [language]);
  const trimmed = useMemo(() => code.trim(), [code]);
  const [hovered, setHovered] = useState(false);
  const [copyState, copy] = useCopyFeedback();

  return (
    <div
      className="smooth-expand"
      style={{ position: 'relative' }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <Highlight prism={Prism} theme={prismTheme} language={grammar} code={trimmed}>
        {({ tokens, getLineProps, getTokenProps }) => {
          const digits = lineNumberWidth(tokens.length);
          return (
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
                {tokens.map((line, i) => {
                  const lineProps = getLineProps({ line });
                  return (
                    <div key={i} {...lineProps} style={{ ...lineProps.style, display: 'flex' }}>
                      {showLineNumbers && (
                        <span
                          className="line-number"
                          style={{
                            width: `${digits}em`,
                            flexShrink: 0,
                            textAlign: 'right',
                            marginRight: '1em',
                            opacity: 0.5,
                            userSelect: 'none',
                          }}
                        >
                          {i + 1}
                        </span>
                      )}
                      <span style={{ whiteSpace: 'pre' }}>
                        {line.map((token, j) => (
                          <span key={j} {...getTokenProps({ token })} />
                        ))}
                      </span>
                    </div>
                  );
                })}
              </pre>
            </div>
          );
        }}
      </Highlight>
      <CopyButton
        title="Copy code"
        state={copyState}
        visible={hovered || copyState !== 'idle'}
        onCopy={() => void copy(trimmed)}
      />
    </div>
  );
});
