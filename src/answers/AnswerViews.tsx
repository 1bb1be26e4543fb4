import { Fragment, type Ref } from 'react';
import { ErrorBoundary } from '../shared/ErrorBoundary';
import { CodingSection } from './CodingSection';
import { DesignSection } from './DesignSection';
import { SectionGroupHeader } from './SectionHeading';
import { CODING_SECTIONS, DESIGN_SECTIONS, isEmptyValue } from './designSections';
import type { CodingSolution, GeneratedSolution, SystemDesignSolution } from './types';

export const DEFAULT_CODING_VERBOSITY = 'normal';

type CodingSectionKey = (typeof CODING_SECTIONS)[number]['key'];

// Code and Complexity always; the lists only when filled and not at the "clean" verbosity.
export function visibleCodingSections(solution: CodingSolution, verbosity: string = DEFAULT_CODING_VERBOSITY): CodingSectionKey[] {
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

export function CodingAnswerView({ solution, codeLanguage, codeTheme, verbosity, fontSize = 12 }: CodingAnswerViewProps) {
  return (
    <>
      {visibleCodingSections(solution, verbosity).map((key, i) => {
        const label = CODING_SECTIONS.find((s) => s.key === key)!.title;
        if (key === 'code') {
          return (
            <CodingSection key={key} sectionName="code" label={label} fontSize={fontSize} isFirst={i === 0} code={solution.code} codeLanguage={codeLanguage || 'python'} codeTheme={codeTheme} />
          );
        }
        if (key === 'complexity') {
          return <CodingSection key={key} sectionName="complexity" label={label} fontSize={fontSize} isFirst={i === 0} complexity={solution.complexity} codeTheme={codeTheme} />;
        }
        return <CodingSection key={key} sectionName={key} label={label} fontSize={fontSize} isFirst={i === 0} items={solution[key]} codeTheme={codeTheme} />;
      })}
    </>
  );
}

export interface DesignAnswerViewProps {
  solution: SystemDesignSolution;
  codeTheme: string;
  diagramDirection?: string;
  themeKey?: string;
  fontSize?: number;
}

export function DesignAnswerView({ solution, codeTheme, diagramDirection = 'LR', themeKey, fontSize = 12 }: DesignAnswerViewProps) {
  let first = true;
  return (
    <>
      {DESIGN_SECTIONS.map((spec) => {
        const content = solution[spec.key];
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
            />
          </Fragment>
        );
      })}
    </>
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
export function FinalAnswerView({ solution, containerRef, onReset, ...options }: FinalAnswerViewProps) {
  return (
    <div ref={containerRef} className="solution-container" style={{ height: '100%', overflowY: 'auto', padding: '16px 20px' }}>
      <ErrorBoundary resetKey={solution} onReset={onReset}>
        {solution.type === 'coding' ? (
          <CodingAnswerView solution={solution} codeTheme={options.codeTheme} codeLanguage={options.codeLanguage} verbosity={options.verbosity} />
        ) : (
          <DesignAnswerView solution={solution} codeTheme={options.codeTheme} diagramDirection={options.diagramDirection} themeKey={options.themeKey} />
        )}
      </ErrorBoundary>
    </div>
  );
}
