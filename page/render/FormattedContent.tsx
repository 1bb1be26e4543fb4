import { memo, useMemo } from 'react';
import { splitCodeFences } from './codeFences';
import { renderMarkdown } from './markdown';
import { CodeBlock } from './CodeBlock';
import { DiagramView, RenderingPlaceholder } from './DiagramView';
import { interceptLinkClick } from './links';
import { rem } from './sizes';
import './formatted-markdown.css';

export interface FormattedContentProps {
  content: string;
  fontSize?: number;
  inline?: boolean;
  diagramDirection?: string;
  codeTheme?: string;
  themeKey?: string;
  // Text colour of the Markdown; the theme's text colour unless a view asks for another.
  color?: string;
}

const MarkdownBlock = memo(function MarkdownBlock({ text, color }: { text: string; color: string }) {
  const html = useMemo(() => renderMarkdown(text), [text]);
  return <div className="formatted-markdown" style={{ color }} dangerouslySetInnerHTML={{ __html: html }} />;
});

// Model-written Markdown with fenced code and diagrams. Its HTML comes only from the sanitiser.
export const FormattedContent = memo(function FormattedContent({
  content,
  fontSize = 12,
  inline = false,
  diagramDirection,
  codeTheme = 'oneDark',
  themeKey,
  color = 'var(--theme-text)',
}: FormattedContentProps) {
  const parts = useMemo(() => splitCodeFences(content), [content]);
  return (
    <div
      className="formatted-content"
      onClick={interceptLinkClick}
      onAuxClick={interceptLinkClick}
      style={{
        fontSize: rem(fontSize),
        ...(inline ? { display: 'inline-block', verticalAlign: 'top', maxWidth: '100%' } : null),
      }}
    >
      {parts.map((part, i) => {
        if (part.type === 'code' && part.language === 'mermaid') {
          return (
            <div key={i} style={{ margin: '8px 0' }}>
              <DiagramView
                content={part.content}
                fontSize={fontSize}
                direction={diagramDirection}
                themeKey={themeKey}
              />
            </div>
          );
        }
        if (part.type === 'code') {
          return (
            <div key={i} style={{ margin: '8px 0' }}>
              <CodeBlock
                code={part.content}
                language={part.language}
                theme={codeTheme}
                fontSize={fontSize - 1}
                showLineNumbers={part.content.split('\n').length > 3}
              />
            </div>
          );
        }
        if (part.type === 'incomplete-mermaid') return <RenderingPlaceholder key={i} />;
        return <MarkdownBlock key={i} text={part.content} color={color} />;
      })}
    </div>
  );
});
