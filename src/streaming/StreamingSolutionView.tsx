// The answer while it streams: the remembered partial record drawn section by section with the
// same components as the final view; only a section whose content grew draws again.
import { ErrorBoundary } from '../shared/ErrorBoundary';
import { Fragment, useMemo, useRef, type CSSProperties, type Ref } from 'react';
import { CodingSection } from '../answers/CodingSection';
import { DesignSection } from '../answers/DesignSection';
import { SectionGroupHeader } from '../answers/SectionHeading';
import { CODING_SECTIONS, designSection } from '../answers/designSections';
import type { Mode } from '../core/types';
import {
  CURSOR_SECTIONS, DEFAULT_STREAMING_CONFIG, createStreamingSolutionParser, visibleSections, type PartialSolution,
  type StreamingConfig,
} from './streamingSolution';
import { useStreamedText, type TextStore } from './streamStore';
import { useDiagramsAhead } from './diagramsAhead';

export interface StreamingSolutionViewProps {
  streamingContent: string;
  mode: Mode;
  codeLanguage?: string;
  codeTheme?: string;
  fontSize?: number;
  streamingConfig?: StreamingConfig;
  containerRef?: Ref<HTMLDivElement>;
  diagramDirection?: string;
  themeKey?: string;
}

// The view takes the size the panel gives it and is never sized by its content, so a step lays
// out this view alone: otherwise the overlay's column measures the whole answer again to size
// the panel before laying it out.
const container: CSSProperties = { height: '100%', overflowY: 'auto', padding: '16px 20px', contain: 'strict' };

// Each section lays out on its own: when the last one grows, the browser does not lay out the
// sections above it again. Margins stay where they were (the sections carry no border).
const contained: CSSProperties = { contain: 'layout style' };

const placeholder: CSSProperties = {
  height: '100%',
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 12,
  color: 'var(--theme-text-secondary)',
  fontSize: 'var(--fs-base)',
};

const isList = (v: unknown): v is unknown[] => Array.isArray(v);
const asList = (v: unknown): unknown[] => (isList(v) ? v : typeof v === 'string' && v !== '' ? [v] : []);
const title = (key: string) => CODING_SECTIONS.find((s) => s.key === key)?.title ?? key;

function CodingSections({ partial, sections, complete, codeLanguage, codeTheme, fontSize, config }: {
  partial: Record<string, unknown>;
  sections: string[];
  complete: boolean;
  codeLanguage: string;
  codeTheme: string;
  fontSize: number;
  config: StreamingConfig;
}) {
  const drawn = sections.filter((key) => {
    const value = partial[key];
    if (key === 'code') return config.code && typeof value === 'string' && value !== '';
    if (key === 'complexity') return config.complexity;
    if (key === 'edge_cases') return config.edge_cases && asList(value).length > 0;
    if (key === 'explanation') return config.explanation && asList(value).length > 0;
    return asList(value).length > 0;
  });
  return (
    <>
      {drawn.map((key, i) => {
        const common = {
          sectionName: key,
          label: title(key),
          fontSize,
          isFirst: i === 0,
          codeTheme,
          isSSS: CURSOR_SECTIONS.coding.includes(key),
          isStreaming: !complete,
        };
        let section;
        if (key === 'code') section = <CodingSection {...common} code={String(partial.code)} codeLanguage={codeLanguage} />;
        else if (key === 'complexity') {
          const c = partial.complexity;
          section = <CodingSection {...common} complexity={typeof c === 'object' && c !== null ? c : {}} />;
        } else section = <CodingSection {...common} items={asList(partial[key])} />;
        return (
          <div key={key} style={contained}>
            {section}
          </div>
        );
      })}
    </>
  );
}

function DesignSections({ partial, sections, complete, codeTheme, fontSize, diagramDirection, themeKey }: {
  partial: Record<string, unknown>;
  sections: string[];
  complete: boolean;
  codeTheme: string;
  fontSize: number;
  diagramDirection?: string;
  themeKey?: string;
}) {
  return (
    <>
      {sections.map((key, i) => {
        const spec = designSection(key);
        if (!spec) return null;
        return (
          <Fragment key={key}>
            {spec.groupHeader && <SectionGroupHeader label={spec.groupHeader} fontSize={fontSize} />}
            <div style={contained}>
            <DesignSection
              sectionName={key}
              label={spec.title}
              content={partial[key]}
              fontSize={fontSize}
              codeTheme={codeTheme}
              isFirst={i === 0}
              diagramDirection={spec.kind === 'diagram' ? diagramDirection : undefined}
              themeKey={themeKey}
              codeLanguage={spec.codeLanguage}
              ensureBullets={spec.bullets}
              structured={spec.kind === 'structured'}
              isSSS={CURSOR_SECTIONS['system-design'].includes(key)}
              isStreaming={!complete}
            />
            </div>
          </Fragment>
        );
      })}
    </>
  );
}

export function StreamingSolutionView({
  streamingContent,
  mode,
  codeLanguage = 'python',
  codeTheme = 'oneDark',
  fontSize = 12,
  streamingConfig = DEFAULT_STREAMING_CONFIG,
  containerRef,
  diagramDirection,
  themeKey,
}: StreamingSolutionViewProps) {
  const parser = useRef(createStreamingSolutionParser());
  const remembered = useRef<{ partial: PartialSolution; complete: boolean } | null>(null);

  // The last good partial stays on screen while a step cannot be repaired.
  const shown = useMemo(() => {
    if (streamingContent === '') {
      remembered.current = null;
      return null;
    }
    const result = parser.current(streamingContent, mode);
    if (result.partial) remembered.current = { partial: result.partial, complete: result.complete };
    return remembered.current;
  }, [streamingContent, mode]);

  const partial = shown?.partial as Record<string, unknown> | undefined;
  const sectionMode: Mode = shown?.partial.type === 'system_design' ? 'system-design' : 'coding';
  const sections = useMemo(() => (partial ? visibleSections(partial, sectionMode) : []), [partial, sectionMode]);

  if (!shown || !partial) {
    return (
      <div ref={containerRef} className="solution-container" style={container}>
        <div style={placeholder}>
          <div className="capture-spinner" />
          <div>Writing...</div>
          <div style={{ fontFamily: 'var(--font-mono)', fontSize: 'var(--fs-xs)' }}>
            {Math.round(streamingContent.length / 1024)}KB
          </div>
        </div>
      </div>
    );
  }

  return (
    <div ref={containerRef} className="solution-container" style={container}>
      <ErrorBoundary>
      {sectionMode === 'coding' ? (
        <CodingSections
          partial={partial}
          sections={sections}
          complete={shown.complete}
          codeLanguage={codeLanguage}
          codeTheme={codeTheme}
          fontSize={fontSize}
          config={streamingConfig}
        />
      ) : (
        <DesignSections
          partial={partial}
          sections={sections}
          complete={shown.complete}
          codeTheme={codeTheme}
          fontSize={fontSize}
          diagramDirection={diagramDirection}
          themeKey={themeKey}
        />
      )}
      </ErrorBoundary>
    </div>
  );
}

export interface StreamingSolutionFromStoreProps extends Omit<StreamingSolutionViewProps, 'streamingContent'> {
  store: TextStore;
  // The text received so far, ahead of the typewriter: its closed diagrams are drawn out of sight.
  received?: TextStore;
}

// The streaming view reading the streamed text from its store, so the shell around it does
// not re-render at every typewriter step.
export function StreamingSolutionFromStore({ store, received, ...props }: StreamingSolutionFromStoreProps) {
  useDiagramsAhead(received, props.mode, props.diagramDirection, props.themeKey);
  return <StreamingSolutionView streamingContent={useStreamedText(store)} {...props} />;
}
