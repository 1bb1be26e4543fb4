import { memo, type ReactNode } from 'react';
import { CodeBlock } from '../render/CodeBlock';
import { FormattedContent } from '../render/FormattedContent';
import { stripCodeFence } from '../render/codeFences';
import { BulletList, isStreamingSection, type StreamingProps } from './CodingSection';
import { DesignCursor, DesignHeading } from './SectionHeading';
import { DeepDiveList, EvolutionList, ReliabilityList } from './StructuredLists';
import { designSection, ensureBulletLines } from './designSections';
import { samePropsByContent } from './sameContent';

export interface DesignSectionProps extends StreamingProps {
  sectionName: string;
  label: string;
  content: unknown;
  fontSize: number;
  codeTheme?: string;
  isFirst: boolean;
  diagramDirection?: string;
  themeKey?: string;
  codeLanguage?: string;
  ensureBullets?: boolean;
  structured?: boolean;
}

function StructuredList({
  sectionName,
  items,
  fontSize,
  codeTheme,
}: {
  sectionName: string;
  items: unknown[];
  fontSize: number;
  codeTheme?: string;
}) {
  const list = items.filter((i): i is object => typeof i === 'object' && i !== null);
  if (sectionName === 'deep_dives') return <DeepDiveList items={list} fontSize={fontSize} codeTheme={codeTheme} />;
  if (sectionName === 'reliability_operations')
    return <ReliabilityList items={list} fontSize={fontSize} codeTheme={codeTheme} />;
  if (sectionName === 'evolution_scaling')
    return <EvolutionList items={list} fontSize={fontSize} codeTheme={codeTheme} />;
  return null;
}

const panelBackground = 'color-mix(in srgb, var(--theme-bg-highlight) calc(var(--bg-opacity, 1) * 100%), transparent)';
const codeBackground = 'color-mix(in srgb, var(--theme-bg-secondary) calc(var(--bg-opacity, 1) * 100%), transparent)';

export const DesignSection = memo(function DesignSection(props: DesignSectionProps) {
  const {
    sectionName,
    label,
    content,
    fontSize,
    codeTheme,
    isFirst,
    diagramDirection,
    themeKey,
    codeLanguage,
    ensureBullets,
    structured,
  } = props;
  const streaming = isStreamingSection(props);
  const cursor = props.isSSS && props.isStreaming ? <DesignCursor /> : null;
  let body: ReactNode = null;
  let withCursor = true;

  if (Array.isArray(content)) {
    body =
      structured && content.length > 0 ? (
        <StructuredList sectionName={sectionName} items={content} fontSize={fontSize} codeTheme={codeTheme} />
      ) : structured ? null : (
        <BulletList items={content} fontSize={fontSize} codeTheme={codeTheme} indent={20} />
      );
  } else if (typeof content === 'string' && content !== '') {
    if (codeLanguage) {
      withCursor = false;
      body = (
        <div style={{ background: panelBackground, padding: 6, borderRadius: 6 }}>
          <CodeBlock
            code={stripCodeFence(content)}
            language={codeLanguage}
            theme={codeTheme ?? 'oneDark'}
            fontSize={fontSize}
            showLineNumbers={false}
            background={codeBackground}
          />
        </div>
      );
    } else {
      body = (
        <FormattedContent
          content={ensureBullets ? ensureBulletLines(content) : content}
          fontSize={fontSize}
          diagramDirection={diagramDirection}
          codeTheme={codeTheme}
          themeKey={themeKey}
        />
      );
    }
  }

  return (
    <section
      className={streaming ? 'streaming-breathing' : undefined}
      data-section={sectionName}
      style={{ marginBottom: 12, position: 'relative' }}
    >
      <DesignHeading
        label={label}
        fontSize={fontSize}
        isFirst={isFirst}
        startsGroup={designSection(sectionName)?.startsGroup ?? false}
      />
      <div className={streaming ? 'streaming-content' : undefined} style={{ paddingLeft: 13, paddingRight: 12 }}>
        {body}
      </div>
      {withCursor && cursor}
    </section>
  );
}, samePropsByContent);
