// The answer while it streams: the remembered partial record drawn section by section with the
// same components as the final view; only a section whose content grew draws again.
import { useMemo, useRef, type CSSProperties, type Ref } from 'react';
import { AnswerFrame, type AnswerContent } from '../answers/AnswerViews';
import type { GeneratedSolution, Mode } from '../bridge/types';
import {
  CURSOR_SECTIONS,
  DEFAULT_STREAMING_CONFIG,
  createStreamingSolutionParser,
  visibleSections,
  type PartialSolution,
  type StreamingConfig,
} from './streamingSolution';
import { useStreamedText, useStreamedValue, type TextStore } from './streamStore';
import { useDiagramsAhead } from './diagramsAhead';
import { openStringPath, withOpenMarksClosed } from './openString';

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

function Placeholder({ length }: { length: number }) {
  return (
    <div style={placeholder}>
      <div className="capture-spinner" />
      <div>Writing...</div>
      <div style={{ fontFamily: 'var(--font-mono)', fontSize: 'var(--fs-xs)' }}>{Math.round(length / 1024)}KB</div>
    </div>
  );
}

const asList = (v: unknown): unknown[] => (Array.isArray(v) ? v : typeof v === 'string' && v !== '' ? [v] : []);

// The coding sections the streamed view draws: each switch of the configuration, and lists only
// once they hold an entry.
function drawnCodingSections(partial: Record<string, unknown>, sections: string[], config: StreamingConfig): string[] {
  return sections.filter((key) => {
    const value = partial[key];
    if (key === 'code') return config.code && typeof value === 'string' && value !== '';
    if (key === 'complexity') return config.complexity;
    if (key === 'edge_cases') return config.edge_cases && asList(value).length > 0;
    if (key === 'explanation') return config.explanation && asList(value).length > 0;
    return asList(value).length > 0;
  });
}

// The streamed text as the answer container's content: the remembered partial record (the last
// good one stays on screen while a step cannot be repaired) with the sections shown so far, or
// null while nothing has parsed.
export function useStreamedAnswer(
  streamingContent: string,
  mode: Mode,
  config: StreamingConfig = DEFAULT_STREAMING_CONFIG,
): AnswerContent | null {
  const parser = useRef<ReturnType<typeof createStreamingSolutionParser> | null>(null);
  parser.current ??= createStreamingSolutionParser();
  const remembered = useRef<{ partial: PartialSolution; complete: boolean } | null>(null);
  const shown = useMemo(() => {
    if (streamingContent === '') {
      // The text of the answer streamed before is let go with it.
      remembered.current = null;
      parser.current = createStreamingSolutionParser();
      return null;
    }
    const result = parser.current!(streamingContent, mode);
    if (result.partial) {
      // The text still arriving is drawn as it will read, without half-open marks.
      const partial = withOpenMarksClosed(result.partial, openStringPath(streamingContent));
      remembered.current = { partial, complete: result.complete };
    }
    return remembered.current;
  }, [streamingContent, mode]);
  return useMemo(() => {
    if (!shown) return null;
    const record = shown.partial as Record<string, unknown>;
    const design = shown.partial.type === 'system_design';
    const sections = visibleSections(record, design ? 'system-design' : 'coding');
    const keys = design ? sections : drawnCodingSections(record, sections, config);
    const streaming = {
      complete: shown.complete,
      cursorSections: CURSOR_SECTIONS[design ? 'system-design' : 'coding'],
    };
    return { final: false as const, record, design, keys, streaming };
  }, [shown, config]);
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
  const content = useStreamedAnswer(streamingContent, mode, streamingConfig);
  return (
    <AnswerFrame
      content={content}
      placeholder={<Placeholder length={streamingContent.length} />}
      codeLanguage={codeLanguage}
      codeTheme={codeTheme}
      fontSize={fontSize}
      containerRef={containerRef}
      diagramDirection={diagramDirection}
      themeKey={themeKey}
    />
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

export interface SolutionViewProps extends Omit<StreamingSolutionFromStoreProps, 'streamingConfig'> {
  // The answer on screen, once the stream has given way to it.
  solution: GeneratedSolution | null;
  verbosity?: string;
  onReset?: () => void;
}

const wholeText = (t: string) => t;
const noText = () => '';

// The streamed answer and then the final one in the same container and the same components:
// the final answer takes over the sections, code lines and diagrams the stream drew, and draws
// only what differs. Once final, the streamed text (a debug iteration's progress) is not read.
export function SolutionView({ solution, verbosity, store, received, onReset, mode, ...frame }: SolutionViewProps) {
  useDiagramsAhead(solution ? undefined : received, mode, frame.diagramDirection, frame.themeKey);
  const text = useStreamedValue(store, solution ? noText : wholeText);
  const streamed = useStreamedAnswer(text, mode);
  return (
    <AnswerFrame
      content={solution ? { final: true, solution, verbosity } : streamed}
      placeholder={<Placeholder length={text.length} />}
      onReset={onReset}
      {...frame}
      codeTheme={frame.codeTheme ?? 'oneDark'}
    />
  );
}
