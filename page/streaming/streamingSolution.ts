// Turns the streamed answer text into a partial answer record with a completeness flag, and
// decides which sections of it the streaming view shows.
import type { CodingSolution, Mode, SystemDesignSolution } from '../bridge/types';
import { parsePartialJson } from './partialJson';
import { createIncrementalRepair } from './incrementalJson';
import { CODING_SECTIONS, DESIGN_SECTIONS } from '../answers/designSections';

type Partial<T> = { [K in keyof T]?: unknown };

export type CodingPartial = { type: 'coding' } & Partial<CodingSolution>;
export type DesignPartial = { type: 'system_design' } & Partial<SystemDesignSolution>;
export type PartialSolution = CodingPartial | DesignPartial;

export interface StreamingParseResult {
  partial: PartialSolution | null;
  complete: boolean;
  error?: string;
}

// The sections in the order of the final view, which the streamed view keeps.
export const SECTION_ORDER = {
  coding: CODING_SECTIONS.map((s) => s.key),
  'system-design': DESIGN_SECTIONS.map((s) => s.key),
} satisfies Record<Mode, readonly string[]>;

export const CODING_FIELDS = ['code', 'complexity', 'edge_cases', 'assumptions', 'explanation'] as const;
// A design answer's fields: its id, then its sections.
export const DESIGN_FIELDS: readonly string[] = ['id', ...SECTION_ORDER['system-design']];

export const CURSOR_SECTIONS: Record<Mode, readonly string[]> = {
  coding: ['code'],
  'system-design': ['functional_requirements', 'non_functional_requirements', 'architecture_walkthrough', 'deep_dives'],
};

export interface StreamingConfig {
  code: boolean;
  complexity: boolean;
  edge_cases: boolean;
  explanation: boolean;
}

export const DEFAULT_STREAMING_CONFIG: StreamingConfig = {
  code: true,
  complexity: true,
  edge_cases: true,
  explanation: true,
};

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const filled = (v: unknown) => typeof v === 'string' && v !== '';

function pick(source: Record<string, unknown>, fields: readonly string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const f of fields) if (f in source) out[f] = source[f];
  return out;
}

function codingComplete(p: Record<string, unknown>): boolean {
  const c = p.complexity;
  return (
    filled(p.code) &&
    isObject(c) &&
    filled(c.time) &&
    filled(c.time_explanation) &&
    filled(c.space) &&
    filled(c.space_explanation) &&
    p.edge_cases !== undefined &&
    p.assumptions !== undefined
  );
}

function designComplete(p: Record<string, unknown>): boolean {
  const texts = [
    'id',
    'title',
    'problem_statement',
    'data_model',
    'api_design',
    'high_level_diagram',
    'detailed_diagram',
  ];
  const lists = [
    'out_of_scope',
    'capacity_estimation',
    'architecture_walkthrough',
    'deep_dives',
    'reliability_operations',
    'evolution_scaling',
    'assumptions',
  ];
  return (
    texts.every((k) => filled(p[k])) &&
    p.functional_requirements !== undefined &&
    p.non_functional_requirements !== undefined &&
    lists.every((k) => k in p && p[k] !== undefined)
  );
}

function fromParsed(parsed: unknown, mode: Mode | undefined): StreamingParseResult {
  if (parsed === null || parsed === undefined) return { partial: null, complete: false, error: 'Unable to parse JSON' };
  if (!isObject(parsed)) return { partial: null, complete: false, error: 'Missing type field' };
  let type = parsed.type;
  if (type === undefined) {
    if (mode === undefined) return { partial: null, complete: false, error: 'Missing type field' };
    type = mode === 'system-design' ? 'system_design' : mode;
  }
  if (type === 'coding') {
    const partial = { type: 'coding', ...pick(parsed, CODING_FIELDS) } as CodingPartial;
    return { partial, complete: codingComplete(partial) };
  }
  if (type === 'system_design') {
    const partial = { type: 'system_design', ...pick(parsed, DESIGN_FIELDS) } as DesignPartial;
    return { partial, complete: designComplete(partial) };
  }
  return { partial: null, complete: false, error: `Unknown solution type: ${String(type)}` };
}

export function parseStreamingSolution(text: string | null | undefined, mode?: Mode): StreamingParseResult {
  if (!text || text.trim() === '') return { partial: null, complete: false };
  return fromParsed(parsePartialJson(text.trim()), mode);
}

// The same parse for one growing stream: an unchanged text returns the previous result as it
// is, and the repair goes on from where it stopped; the sections that did not change keep their
// values (the same objects), so a view compares them at no cost.
export function createStreamingSolutionParser(): (
  text: string | null | undefined,
  mode?: Mode,
) => StreamingParseResult {
  const repair = createIncrementalRepair();
  let lastText: string | undefined;
  let lastMode: Mode | undefined;
  let last: StreamingParseResult = { partial: null, complete: false };
  return (text, mode) => {
    const t = text ?? '';
    if (t === lastText && mode === lastMode) return last;
    lastText = t;
    lastMode = mode;
    last = t.trim() === '' ? { partial: null, complete: false } : fromParsed(repair(t.trim()), mode);
    return last;
  };
}

export function isSectionVisible(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && !(Array.isArray(value) && value.length === 0);
}

// The sections shown, in order: leading missing ones are skipped; after the first shown one a
// single gap is tolerated, and a second missing section in a row ends the walk.
export function visibleSections(partial: Record<string, unknown> | null, mode: Mode): string[] {
  if (!partial) return [];
  const out: string[] = [];
  let misses = 0;
  for (const key of SECTION_ORDER[mode]) {
    if (isSectionVisible(partial[key])) {
      out.push(key);
      misses = 0;
    } else if (out.length > 0 && ++misses >= 2) break;
  }
  return out;
}
