import { describe, expect, it } from 'vitest';
import {
  createStreamingSolutionParser,
  parseStreamingSolution,
  visibleSections,
  type StreamingParseResult,
} from './streamingSolution';

const complexity = { time: 'O(n)', time_explanation: 't', space: 'O(1)', space_explanation: 's' };
const design = {
  id: 'url-shortener',
  title: 'URL shortener',
  problem_statement: 'p',
  functional_requirements: ['f'],
  non_functional_requirements: ['n'],
  out_of_scope: [],
  capacity_estimation: ['c'],
  assumptions: [],
  data_model: 'd',
  api_design: 'a',
  high_level_diagram: 'h',
  architecture_walkthrough: ['w'],
  deep_dives: [],
  detailed_diagram: 'dd',
  reliability_operations: [],
  evolution_scaling: [],
};
const without = (o: Record<string, unknown>, ...keys: string[]) =>
  Object.fromEntries(Object.entries(o).filter(([k]) => !keys.includes(k)));

describe('parseStreamingSolution', () => {
  it.each<[string, string | undefined, 'coding' | 'system-design' | undefined, StreamingParseResult]>([
    ['an empty text', '', 'coding', { partial: null, complete: false }],
    ['white space', '  \n ', 'coding', { partial: null, complete: false }],
    ['no text', undefined, undefined, { partial: null, complete: false }],
    ['prose', 'Sorry, I cannot', 'coding', { partial: null, complete: false, error: 'Unable to parse JSON' }],
    ['no type and no mode', '{"code": "x"', undefined, { partial: null, complete: false, error: 'Missing type field' }],
    [
      'an unknown type',
      '{"type": "essay"}',
      'coding',
      { partial: null, complete: false, error: 'Unknown solution type: essay' },
    ],
    ['a coding cut', '{"code": "def f', 'coding', { partial: { type: 'coding', code: 'def f' }, complete: false }],
    [
      'a design cut in the design mode',
      '{"title": "UR',
      'system-design',
      { partial: { type: 'system_design', title: 'UR' }, complete: false },
    ],
    [
      'a tagged record whatever the mode',
      '{"type": "coding", "code": "x"}',
      'system-design',
      { partial: { type: 'coding', code: 'x' }, complete: false },
    ],
  ])('%s', (_label, text, mode, expected) => {
    expect(parseStreamingSolution(text, mode)).toEqual(expected);
  });

  it('keeps only the fields of the record kind', () => {
    const r = parseStreamingSolution('{"code": "x", "notes": "drop me", "type_hint": 1}', 'coding');
    expect(r.partial).toEqual({ type: 'coding', code: 'x' });
  });

  it.each([
    ['everything', { code: 'x', complexity, edge_cases: [], assumptions: [] }, true],
    [
      'without an explanation it is still complete',
      { code: 'x', complexity, edge_cases: ['e'], assumptions: [] },
      true,
    ],
    ['empty code', { code: '', complexity, edge_cases: [], assumptions: [] }, false],
    [
      'an empty complexity text',
      { code: 'x', complexity: { ...complexity, space_explanation: '' }, edge_cases: [], assumptions: [] },
      false,
    ],
    ['no assumptions yet', { code: 'x', complexity, edge_cases: [] }, false],
  ])('coding completeness: %s', (_label, record, complete) => {
    expect(parseStreamingSolution(JSON.stringify(record), 'coding').complete).toBe(complete);
  });

  it.each([
    ['everything', design, true],
    ['null lists count as defined', { ...design, deep_dives: null, evolution_scaling: null }, true],
    ['an empty required text', { ...design, detailed_diagram: '' }, false],
    ['a missing list', without(design, 'reliability_operations'), false],
    ['missing functional requirements', without(design, 'functional_requirements'), false],
  ])('design completeness: %s', (_label, record, complete) => {
    expect(parseStreamingSolution(JSON.stringify(record), 'system-design').complete).toBe(complete);
  });

  it('counts the last list present from its opening bracket on', () => {
    const text = JSON.stringify(without(design, 'evolution_scaling')).slice(0, -1) + ', "evolution_scaling": [';
    expect(parseStreamingSolution(text, 'system-design').complete).toBe(true);
  });
});

describe('createStreamingSolutionParser', () => {
  it('returns the same result for an unchanged text and agrees with the plain parse', () => {
    const parse = createStreamingSolutionParser();
    const full = JSON.stringify({ code: 'x = 1', complexity, edge_cases: ['a'], assumptions: [] });
    const first = parse(full.slice(0, 20), 'coding');
    expect(parse(full.slice(0, 20), 'coding')).toBe(first);
    for (let end = 0; end <= full.length; end += 7) {
      expect(parse(full.slice(0, end), 'coding')).toEqual(parseStreamingSolution(full.slice(0, end), 'coding'));
    }
    expect(parse(full, 'system-design')).toEqual(parseStreamingSolution(full, 'system-design'));
  });
});

describe('visibleSections', () => {
  const d = (fields: Record<string, unknown>) => ({ type: 'system_design', ...fields });
  it.each<[string, Record<string, unknown>, 'coding' | 'system-design', string[]]>([
    ['nothing yet', d({ id: 'x' }), 'system-design', []],
    [
      'leading gaps are skipped',
      d({ problem_statement: 'p', functional_requirements: ['f'] }),
      'system-design',
      ['problem_statement', 'functional_requirements'],
    ],
    [
      'one gap is tolerated',
      d({
        title: 't',
        problem_statement: 'p',
        functional_requirements: ['f'],
        non_functional_requirements: ['n'],
        capacity_estimation: ['c'],
      }),
      'system-design',
      ['title', 'problem_statement', 'functional_requirements', 'non_functional_requirements', 'capacity_estimation'],
    ],
    [
      'two gaps in a row end the walk',
      d({
        title: 't',
        problem_statement: 'p',
        functional_requirements: ['f'],
        non_functional_requirements: ['n'],
        assumptions: ['a'],
        data_model: 'd',
      }),
      'system-design',
      ['title', 'problem_statement', 'functional_requirements', 'non_functional_requirements'],
    ],
    [
      'empty strings and lists count as missing',
      d({ title: 't', problem_statement: '', functional_requirements: [], non_functional_requirements: ['n'] }),
      'system-design',
      ['title'],
    ],
    [
      'separate single gaps',
      d({ title: 't', functional_requirements: ['f'], out_of_scope: ['o'] }),
      'system-design',
      ['title', 'functional_requirements', 'out_of_scope'],
    ],
    [
      'coding order',
      { type: 'coding', code: 'c', complexity: {}, explanation: ['e'], assumptions: ['a'] },
      'coding',
      ['code', 'complexity', 'explanation', 'assumptions'],
    ],
    ['coding gaps', { type: 'coding', code: 'c', edge_cases: ['e'], assumptions: ['a'] }, 'coding', ['code']],
  ])('%s', (_label, partial, mode, shown) => {
    expect(visibleSections(partial, mode)).toEqual(shown);
  });
});
