// The sections of a system-design answer in the order of the final view, with how each is drawn.
import type { SystemDesignSolution } from './types';

export type DesignSectionKey = Exclude<keyof SystemDesignSolution, 'id'>;

export interface DesignSectionSpec {
  key: DesignSectionKey;
  title: string;
  kind: 'text' | 'list' | 'code' | 'diagram' | 'structured';
  codeLanguage?: string;
  // A list that arrives as one text is drawn one bullet per non-blank line.
  bullets?: boolean;
  startsGroup?: boolean;
  // Group header drawn before the section (also where the section itself is left out).
  groupHeader?: string;
  onlyWhenNotEmpty?: boolean;
}

export const DESIGN_SECTIONS: readonly DesignSectionSpec[] = [
  { key: 'title', title: 'Title', kind: 'text' },
  { key: 'problem_statement', title: 'Problem Statement', kind: 'text' },
  { key: 'functional_requirements', title: 'Functional Requirements', kind: 'list', bullets: true, startsGroup: true },
  { key: 'non_functional_requirements', title: 'Non-Functional Requirements', kind: 'list', bullets: true },
  { key: 'out_of_scope', title: 'Out of Scope', kind: 'list', bullets: true, onlyWhenNotEmpty: true },
  { key: 'capacity_estimation', title: 'Capacity Estimation', kind: 'list' },
  { key: 'assumptions', title: 'Assumptions', kind: 'list', onlyWhenNotEmpty: true },
  {
    key: 'data_model',
    title: 'Data Model',
    kind: 'code',
    codeLanguage: 'yaml',
    groupHeader: 'Core Design',
    startsGroup: true,
  },
  { key: 'api_design', title: 'API Design', kind: 'code', codeLanguage: 'http' },
  { key: 'high_level_diagram', title: 'High-Level Architecture', kind: 'diagram' },
  { key: 'architecture_walkthrough', title: 'Architecture Walkthrough', kind: 'list', bullets: true },
  {
    key: 'deep_dives',
    title: 'Deep Dives',
    kind: 'structured',
    groupHeader: 'Depth',
    startsGroup: true,
    onlyWhenNotEmpty: true,
  },
  { key: 'detailed_diagram', title: 'Detailed Architecture', kind: 'diagram' },
  { key: 'reliability_operations', title: 'Reliability & Ops', kind: 'structured', onlyWhenNotEmpty: true },
  { key: 'evolution_scaling', title: 'Scaling Strategy', kind: 'structured', onlyWhenNotEmpty: true },
];

export function designSection(key: string): DesignSectionSpec | undefined {
  return DESIGN_SECTIONS.find((s) => s.key === key);
}

export const CODING_SECTIONS = [
  { key: 'code', title: 'Code' },
  { key: 'complexity', title: 'Complexity' },
  { key: 'explanation', title: 'Explanation' },
  { key: 'edge_cases', title: 'Edge Cases' },
  { key: 'assumptions', title: 'Assumptions' },
] as const;

// One Markdown bullet per non-blank line; lines already starting with "-" stay as they are.
export function ensureBulletLines(text: string): string {
  return text
    .split(/\r?\n/)
    .filter((line) => line.trim() !== '')
    .map((line) => (line.trim().startsWith('-') ? line : `- ${line.trim()}`))
    .join('\n');
}

export function isEmptyValue(value: unknown): boolean {
  return value === undefined || value === null || value === '' || (Array.isArray(value) && value.length === 0);
}
