import { describe, expect, it } from 'vitest';
import { closeOpenBrackets, createPartialJsonParser, parsePartialJson, trimIncompleteTail } from './partialJson';

describe('parsePartialJson', () => {
  it.each([
    ['a complete text', '{"a": 1, "b": [true, null]}', { a: 1, b: [true, null] }],
    ['a cut inside a string value', '{"code": "def f', { code: 'def f' }],
    ['a cut right after a backslash in a string', '{"code": "a\\', { code: 'a' }],
    ['a cut after an escaped backslash', '{"code": "a\\\\', { code: 'a\\' }],
    ['a cut after an escaped quote', '{"a": "he said \\"hi', { a: 'he said "hi' }],
    ['a cut after a key and its colon', '{"a": "x", "b":', { a: 'x' }],
    ['a cut after the colon and a space', '{"a": "x", "b": ', { a: 'x' }],
    ['a cut after a comma', '{"a": "x",', { a: 'x' }],
    ['a cut inside a key after a value', '{"a": "x", "bc', { a: 'x' }],
    ['a cut inside the first key of a nested object', '{"a": {"bc', null],
    ['a cut just after a list opens', '{"a": [', { a: [] }],
    ['a cut inside a list of strings', '{"a": ["x", "y', { a: ['x', 'y'] }],
    ['a cut after a list item and comma', '{"a": ["x",', { a: ['x'] }],
    ['a cut inside nested objects and lists', '{"a": {"b": [{"c": "d', { a: { b: [{ c: 'd' }] } }],
    ['a cut inside the next object of a list', '[{"a": "x"}, {"b', [{ a: 'x' }]],
    ['a cut inside a bare literal', '{"a": "x", "b": tru', { a: 'x' }],
    ['a complete literal at the end', '{"a": "x", "b": true', { a: 'x' }],
    ['a cut inside a number', '{"a": "x", "n": 1.5e', { a: 'x' }],
    ['a cut inside a unicode escape', '{"a": "x", "b": "\\u00', null],
    ['a complete unicode escape', '{"a": "\\u00e9', { a: 'é' }],
    ['trailing text after a complete object', '{"a": "x"} and more', { a: 'x' }],
    ['a bare {', '{', {}],
    ['a bare [', '[', []],
    ['nested bare openers', '{"a": [{', { a: [{}] }],
    ['only openers', '{{{{', null],
    ['an empty text', '', null],
    ['plain prose', 'Here is the answer', null],
    ['a fence before the object', '```json\n{"a": "x"', null],
  ])('%s', (_label, text, expected) => {
    expect(parsePartialJson(text)).toEqual(expected);
  });

  it('ends on a deep cut without running away', () => {
    const deep = '['.repeat(5000) + '"x';
    const value = parsePartialJson(deep);
    let depth = 0;
    let v: unknown = value;
    while (Array.isArray(v)) {
      depth++;
      v = v[0];
    }
    expect([depth, v]).toEqual([5000, 'x']);
  });
});

describe('trimIncompleteTail and closeOpenBrackets', () => {
  it.each([
    ['{"a": "x", "b": 12', '{"a": "x"'],
    ['{"a": "x",   ', '{"a": "x"'],
    ['{"a": "x", "b\\"c": ', '{"a": "x"'],
    ['{', '{'],
    ['"x"', '"x"'],
    ['nothing structural', 'nothing structural'],
  ])('trims %j to %j', (text, trimmed) => {
    expect(trimIncompleteTail(text)).toBe(trimmed);
  });

  it.each([
    ['{"a": [{"b": "x"', '{"a": [{"b": "x"}]}'],
    ['{"a": "[{"', '{"a": "[{"}'],
    ['{"a": "\\"{"', '{"a": "\\"{"}'],
    ['[]', '[]'],
  ])('closes %j as %j', (text, closed) => {
    expect(closeOpenBrackets(text)).toBe(closed);
  });
});

// The repair written out step by step, with no shortcut: the fast repair must give the same
// value at every cut.
function reference(text: string): unknown {
  const attempt = (t: string) => {
    try {
      return { ok: true as const, value: JSON.parse(t) as unknown };
    } catch {
      return { ok: false as const };
    }
  };
  const whole = attempt(text);
  if (whole.ok) return whole.value;
  let inString = false;
  let escaped = false;
  let lastComplete = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c === '\\') escaped = true;
      else if (c === '"') {
        inString = false;
        lastComplete = i + 1;
      }
    } else if (c === '"') inString = true;
    else if (c === '}' || c === ']') lastComplete = i + 1;
  }
  let closed = text;
  if (inString) closed = (escaped ? text.slice(0, -1) : text) + '"';
  const first = attempt(closeOpenBrackets(trimIncompleteTail(closed)));
  if (first.ok) return first.value;
  if (lastComplete > 1) {
    const again = attempt(closeOpenBrackets(trimIncompleteTail(text.slice(0, lastComplete))));
    if (again.ok) return again.value;
  }
  return null;
}

// A realistic answer cut at every position: the parser that resumes its scan must agree with
// the step-by-step repair at each step, also when the text is replaced by another one.
describe('createPartialJsonParser', () => {
  const answer = JSON.stringify(
    {
      code: 'def f(xs):\n    return {x: "\\"" for x in xs}  # [not a bracket]',
      complexity: { time: 'O(n)', time_explanation: 'one *pass*', space: 'O(n)', space_explanation: 'a map' },
      edge_cases: ['empty `xs`', 'unicode: é ✓ \u2028'],
      assumptions: [],
      explanation: ['uses a {dict}', 'backslash \\ stays'],
      nested: [{ a: [[], {}] }, { b: 'c' }],
    },
    null,
    2,
  );

  it('matches the step-by-step repair at every cut', () => {
    const parse = createPartialJsonParser();
    for (let end = 0; end <= answer.length; end++) {
      const cut = answer.slice(0, end);
      const expected = reference(cut);
      expect(parse(cut), `cut at ${end}`).toEqual(expected);
      expect(parsePartialJson(cut), `cut at ${end}`).toEqual(expected);
    }
    expect(parse(answer)).toEqual(JSON.parse(answer));
  });

  it('agrees with the step-by-step repair on cuts that need the retry', () => {
    for (const text of [
      '{"a": "x", "bc',
      '[{"a": "x"}, {"b',
      '{"a": {"bc',
      '{"a": ["x", {"k": "v"}], "b": {"c',
      '{"a": "x", "b": "\\u00',
    ]) {
      expect(parsePartialJson(text), text).toEqual(reference(text));
    }
  });

  it('starts over when the text is not an extension of the last one', () => {
    const parse = createPartialJsonParser();
    expect(parse('{"a": "xy')).toEqual({ a: 'xy' });
    expect(parse('{"b": ["z')).toEqual({ b: ['z'] });
    expect(parse('{"b": ["z", "w"]')).toEqual({ b: ['z', 'w'] });
  });
});
