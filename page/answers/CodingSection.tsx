import { memo, type CSSProperties } from 'react';
import { CodeBlock } from '../render/CodeBlock';
import { FormattedContent } from '../render/FormattedContent';
import { textRem } from '../render/sizes';
import { CodingCursor, CodingHeading } from './SectionHeading';
import { samePropsByContent } from './sameContent';
import { inBlocks, sameBlock, type BlockProps } from './blocks';
import type { ComplexityAnalysis } from './types';

export interface StreamingProps {
  isSSS?: boolean;
  isStreaming?: boolean;
}

export interface CodingSectionProps extends StreamingProps {
  sectionName: string;
  label: string;
  fontSize: number;
  isFirst: boolean;
  code?: string;
  codeLanguage?: string;
  codeTheme?: string;
  complexity?: Partial<ComplexityAnalysis>;
  items?: unknown[];
}

export function isStreamingSection({ isSSS, isStreaming }: StreamingProps): boolean {
  return isSSS !== undefined || isStreaming !== undefined;
}

const BulletBlock = memo(function BulletBlock({ items, first, fontSize, codeTheme }: BlockProps<unknown>) {
  return (
    <>
      {items.map((item, j) => (
        <li key={first + j} style={{ marginTop: first + j === 0 ? 0 : 4 }}>
          <FormattedContent
            content={typeof item === 'string' ? item : String(item ?? '')}
            fontSize={fontSize}
            inline
            codeTheme={codeTheme}
          />
        </li>
      ))}
    </>
  );
}, sameBlock);

export function BulletList({
  items,
  fontSize,
  codeTheme,
  indent,
}: {
  items: unknown[];
  fontSize: number;
  codeTheme?: string;
  indent: number;
}) {
  return (
    <ul
      style={{ listStyleType: 'disc', listStylePosition: 'outside', paddingLeft: indent, fontSize: textRem(fontSize) }}
    >
      {inBlocks(items, BulletBlock, fontSize, codeTheme)}
    </ul>
  );
}

function ComplexityLines({ complexity, fontSize }: { complexity: Partial<ComplexityAnalysis>; fontSize: number }) {
  const explanation: CSSProperties = { paddingLeft: 12, color: 'var(--theme-text-secondary)' };
  const rows: Array<['Time complexity: ' | 'Space complexity: ', string | undefined, string | undefined]> = [
    ['Time complexity: ', complexity.time, complexity.time_explanation],
    ['Space complexity: ', complexity.space, complexity.space_explanation],
  ];
  const shown = rows.flatMap(([label, value, note]) => [
    ...(value !== undefined ? [{ kind: 'value' as const, label, text: value }] : []),
    ...(note !== undefined ? [{ kind: 'note' as const, label, text: note }] : []),
  ]);
  return (
    <>
      {shown.map((line, i) => {
        const last = i === shown.length - 1;
        if (line.kind === 'value') {
          return (
            <div key={i} style={{ fontSize: textRem(fontSize), marginBottom: last ? 0 : 4 }}>
              {line.label}
              <strong>{line.text}</strong>
            </div>
          );
        }
        return (
          <div key={i} style={{ ...explanation, marginBottom: last ? 0 : 8 }}>
            <FormattedContent
              content={line.text}
              fontSize={Math.max(10, fontSize - 1)}
              inline
              color="var(--theme-text-secondary)"
            />
          </div>
        );
      })}
    </>
  );
}

export const CodingSection = memo(function CodingSection(props: CodingSectionProps) {
  const { sectionName, label, fontSize, isFirst, isSSS, isStreaming } = props;
  const className = isStreamingSection(props) ? 'streaming-breathing' : undefined;
  let body;
  if (sectionName === 'code') {
    body = (
      <div style={{ position: 'relative', width: '100%' }}>
        <CodeBlock
          code={props.code ?? ''}
          language={props.codeLanguage ?? 'python'}
          theme={props.codeTheme ?? 'oneDark'}
          fontSize={fontSize}
          showLineNumbers
        />
        {isSSS && isStreaming && <CodingCursor />}
      </div>
    );
  } else if (sectionName === 'complexity') {
    body = <ComplexityLines complexity={props.complexity ?? {}} fontSize={fontSize} />;
  } else {
    body = <BulletList items={props.items ?? []} fontSize={fontSize} codeTheme={props.codeTheme} indent={20} />;
  }
  return (
    <section className={className} data-section={sectionName} style={{ marginBottom: 12 }}>
      <CodingHeading label={label} fontSize={fontSize} isFirst={isFirst} />
      {body}
    </section>
  );
}, samePropsByContent);
