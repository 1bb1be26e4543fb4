import { Fragment, type CSSProperties, type ReactNode, type Ref } from 'react';
import { ErrorBoundary } from '../shared/ErrorBoundary';
import { CodingSection } from './CodingSection';
import { DesignSection } from './DesignSection';
import { SectionGroupHeader } from './SectionHeading';
import { CODING_SECTIONS, DESIGN_SECTIONS, designSection, isEmptyValue } from './designSections';
import type { CodingSolution, GeneratedSolution, SystemDesignSolution } from './types';

export const DEFAULT_CODING_VERBOSITY = 'normal';

type CodingSectionKey = (typeof CODING_SECTIONS)[number]['key'];

// Code and Complexity always; the lists only when filled and not at the "clean" verbosity.
export function visibleCodingSections(
  solution: CodingSolution,
  verbosity: string = DEFAULT_CODING_VERBOSITY,
): CodingSectionKey[] {
  return CODING_SECTIONS.map((s) => s.key).filter((key) => {
    if (key === 'code' || key === 'complexity') return true;
    return verbosity !== 'clean' && (solution[key] ?? []).length > 0;
  });
}

export interface CodingAnswerViewProps {
  solution: CodingSolution;
  codeLanguage?: string;
  codeTheme: string;
  verbosity?: string;
  fontSize?: number;
}

// The sections of a coding answer as both views draw them, so that the final view takes over
// the elements the streamed view drew: the same components under the same keys.
export function CodingSectionList({
  record,
  keys,
  codeLanguage,
  codeTheme,
  fontSize = 12,
  streaming,
}: {
  record: Record<string, unknown>;
  keys: readonly string[];
  codeLanguage?: string;
  codeTheme: string;
  fontSize?: number;
  streaming?: SectionStreaming;
}) {
  return (
    <>
      {keys.map((key, i) => {
        const label = CODING_SECTIONS.find((s) => s.key === key)?.title ?? key;
        const common = {
          sectionName: key,
          label,
          fontSize,
          isFirst: i === 0,
          codeTheme,
          ...streamingProps(key, streaming),
        };
        if (key === 'code')
          return (
            <CodingSection key={key} {...common} code={record.code as string} codeLanguage={codeLanguage || 'python'} />
          );
        if (key === 'complexity') {
          const c = record.complexity;
          return <CodingSection key={key} {...common} complexity={typeof c === 'object' && c !== null ? c : {}} />;
        }
        return <CodingSection key={key} {...common} items={asList(record[key])} />;
      })}
    </>
  );
}

// The streamed view's cursors and breathing; the final view has none.
export interface SectionStreaming {
  complete: boolean;
  cursorSections: readonly string[];
}

function streamingProps(key: string, streaming: SectionStreaming | undefined) {
  return streaming ? { isSSS: streaming.cursorSections.includes(key), isStreaming: !streaming.complete } : {};
}

const asList = (v: unknown): unknown[] => (Array.isArray(v) ? v : typeof v === 'string' && v !== '' ? [v] : []);

export function CodingAnswerView({
  solution,
  codeLanguage,
  codeTheme,
  verbosity,
  fontSize = 12,
}: CodingAnswerViewProps) {
  return (
    <CodingSectionList
      record={solution as unknown as Record<string, unknown>}
      keys={visibleCodingSections(solution, verbosity)}
      codeLanguage={codeLanguage}
      codeTheme={codeTheme}
      fontSize={fontSize}
    />
  );
}

export interface DesignAnswerViewProps {
  solution: SystemDesignSolution;
  codeTheme: string;
  diagramDirection?: string;
  themeKey?: string;
  fontSize?: number;
}

// The sections of a design answer as both views draw them. `keys` are the sections in order;
// the final view passes all of them and leaves out, with only their group header, those that
// are drawn only when not empty.
export function DesignSectionList({
  record,
  keys,
  codeTheme,
  diagramDirection,
  themeKey,
  fontSize = 12,
  streaming,
}: {
  record: Record<string, unknown>;
  keys: readonly string[];
  codeTheme: string;
  diagramDirection?: string;
  themeKey?: string;
  fontSize?: number;
  streaming?: SectionStreaming;
}) {
  let first = true;
  return (
    <>
      {keys.map((key) => {
        const spec = designSection(key);
        if (!spec) return null;
        const content = record[spec.key];
        const header = spec.groupHeader ? <SectionGroupHeader label={spec.groupHeader} fontSize={fontSize} /> : null;
        if (spec.onlyWhenNotEmpty && isEmptyValue(content)) return <Fragment key={spec.key}>{header}</Fragment>;
        const isFirst = first;
        first = false;
        return (
          <Fragment key={spec.key}>
            {header}
            <DesignSection
              sectionName={spec.key}
              label={spec.title}
              content={content}
              fontSize={fontSize}
              codeTheme={codeTheme}
              isFirst={isFirst}
              diagramDirection={spec.kind === 'diagram' ? diagramDirection : undefined}
              themeKey={themeKey}
              codeLanguage={spec.codeLanguage}
              ensureBullets={spec.bullets}
              structured={spec.kind === 'structured'}
              {...streamingProps(spec.key, streaming)}
            />
          </Fragment>
        );
      })}
    </>
  );
}

const ALL_DESIGN_KEYS = DESIGN_SECTIONS.map((s) => s.key);

export function DesignAnswerView({
  solution,
  codeTheme,
  diagramDirection = 'LR',
  themeKey,
  fontSize = 12,
}: DesignAnswerViewProps) {
  return (
    <DesignSectionList
      record={solution as unknown as Record<string, unknown>}
      keys={ALL_DESIGN_KEYS}
      codeTheme={codeTheme}
      diagramDirection={diagramDirection}
      themeKey={themeKey}
      fontSize={fontSize}
    />
  );
}

// What the answer container holds: the final answer, or the streamed partial record with the
// sections shown so far.
export type AnswerContent =
  | { final: true; solution: GeneratedSolution; verbosity?: string }
  | {
      final: false;
      record: Record<string, unknown>;
      design: boolean;
      keys: readonly string[];
      streaming: SectionStreaming;
    };

export interface AnswerFrameProps {
  // Without content the placeholder is drawn.
  content: AnswerContent | null;
  placeholder?: ReactNode;
  codeTheme: string;
  codeLanguage?: string;
  diagramDirection?: string;
  themeKey?: string;
  fontSize?: number;
  containerRef?: Ref<HTMLDivElement>;
  // Reset of the view's error message; without it Reset draws the answer again.
  onReset?: () => void;
}

// The container takes the size the panel gives it and is never sized by its content: a step
// or the hand-over lays out this box alone, and the overlay's column does not measure the whole
// answer to size the panel.
// The top padding leaves room for what the panel lays over the answer's top (its badges).
const finalContainer: CSSProperties = {
  height: '100%',
  overflowY: 'auto',
  // Longhands only: the streamed view changes two of them, and React would drop a longhand
  // without setting its shorthand again.
  paddingTop: 'var(--answer-top-room, 16px)',
  paddingRight: 20,
  paddingBottom: 16,
  paddingLeft: 20,
  contain: 'strict',
};
// The streamed answer's panel has a 1 px border that the final one has not: one pixel less at
// each side keeps the text where the final view puts it, so the hand-over breaks no line anew
// (laying out the whole answer again and changing the heights the reader's place depends on).
const streamedContainer: CSSProperties = { ...finalContainer, paddingLeft: 19, paddingRight: 19 };

// The scrolling container of both views. The streamed and the final answer are drawn by the
// same components in the same places, so the final one takes over the elements already drawn.
export function AnswerFrame({
  content,
  placeholder,
  containerRef,
  onReset,
  codeTheme,
  codeLanguage,
  diagramDirection,
  themeKey,
  fontSize = 12,
}: AnswerFrameProps) {
  let list: ReactNode = null;
  if (content) {
    const record = content.final ? (content.solution as unknown as Record<string, unknown>) : content.record;
    const design = content.final ? content.solution.type !== 'coding' : content.design;
    const streaming = content.final ? undefined : content.streaming;
    const keys = content.final
      ? content.solution.type === 'coding'
        ? visibleCodingSections(content.solution, content.verbosity)
        : ALL_DESIGN_KEYS
      : content.keys;
    list = design ? (
      <DesignSectionList
        record={record}
        keys={keys}
        codeTheme={codeTheme}
        diagramDirection={content.final ? (diagramDirection ?? 'LR') : diagramDirection}
        themeKey={themeKey}
        fontSize={fontSize}
        streaming={streaming}
      />
    ) : (
      <CodingSectionList
        record={record}
        keys={keys}
        codeTheme={codeTheme}
        codeLanguage={codeLanguage}
        fontSize={fontSize}
        streaming={streaming}
      />
    );
  }
  return (
    <div ref={containerRef} className="solution-container" style={content?.final ? finalContainer : streamedContainer}>
      {content ? (
        <ErrorBoundary resetKey={content.final ? content.solution : undefined} onReset={onReset}>
          {list}
        </ErrorBoundary>
      ) : (
        placeholder
      )}
    </div>
  );
}

export interface FinalAnswerViewProps {
  solution: GeneratedSolution;
  codeTheme: string;
  codeLanguage?: string;
  verbosity?: string;
  diagramDirection?: string;
  themeKey?: string;
  containerRef?: Ref<HTMLDivElement>;
  // Reset of the view's error message; without it Reset draws the answer again.
  onReset?: () => void;
}

// The answer on screen in its scrolling container.
export function FinalAnswerView({ solution, verbosity, ...options }: FinalAnswerViewProps) {
  return <AnswerFrame content={{ final: true, solution, verbosity }} {...options} />;
}
