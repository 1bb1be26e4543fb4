// The incremental repair must give exactly what the whole repair gives, cut by cut: over the
// built-in answers as the demo streams them and as a model writes them, and over small texts
// that reach its fallbacks.
import { describe, expect, it } from 'vitest';
import { createIncrementalRepair } from './incrementalJson';
import { parsePartialJson } from './partialJson';

const files = import.meta.glob<unknown>('../../public/demo/*/*.json', { eager: true, import: 'default' });
const answers = Object.entries(files)
  .filter(([file]) => !file.endsWith('/manifest.json'))
  .map(([file, answer]) => [file.replace(/^.*\/demo\//, ''), answer] as const);

// Cuts every few characters, and at every character around the places where the repair
// changes course (quotes, backslashes, brackets, colons, commas).
function cutsOf(text: string, every: number): number[] {
  const cuts = new Set<number>();
  for (let i = 0; i <= text.length; i += every) cuts.add(i);
  for (let i = 0; i < text.length && cuts.size < 2500; i++) {
    if ('"\\[]{}:,'.includes(text[i]) && i % 5 === 0)
      for (let d = -1; d <= 2; d++) cuts.add(Math.min(text.length, Math.max(0, i + d)));
  }
  cuts.add(text.length);
  return [...cuts].sort((a, b) => a - b);
}

function expectSameAsWhole(text: string, every: number) {
  const repair = createIncrementalRepair();
  for (const end of cutsOf(text, every)) {
    const cut = text.slice(0, end).trim();
    expect(repair(cut), `cut at ${end}`).toEqual(parsePartialJson(cut));
  }
}

describe('createIncrementalRepair', () => {
  it('has the built-in answers to compare on', () => {
    expect(answers.length).toBeGreaterThanOrEqual(30);
  });

  // The whole repair is quadratic over the cuts: the time-out only guards against a hang.
  it.each(answers)(
    'agrees with the whole repair on %s, indented and compact',
    (_name, answer) => {
      expectSameAsWhole(JSON.stringify(answer, null, 2), 29);
      expectSameAsWhole(JSON.stringify(answer), 37);
    },
    300_000,
  );

  it.each([
    [
      'escapes of every kind',
      '{"a": "q \\" b \\\\ n \\n u \\u00e9 \\ud83d\\ude00 end", "b": ["\\\\", "\\"x\\""], "c": {"d\\"e": "f"}}',
    ],
    [
      'nested lists and objects, empty ones too',
      '{"a": [], "b": {}, "c": [[], [{}], [{"d": []}]], "e": [{"f": "g"}, {"h": ["i", "j"]}]}',
    ],
    ['a duplicate key and numeric keys', '{"b": "1", "2": "x", "a": "2", "b": "3", "1": "y"}'],
    ['a long string committed in pieces', `{"long": "${'abc\\n\\u0041 '.repeat(200)}", "after": "z"}`],
    [
      'literals and numbers (handed to the whole repair)',
      '{"a": "x", "n": 12.5, "t": true, "z": null, "l": [1, false], "b": "y"}',
    ],
    ['an array at the top', '[{"a": "x"}, {"b": "y"}]'],
    ['a string at the top', '"just text"'],
    ['a raw control character inside a string', '{"a": "x\ty", "b": "z"}'],
    ['a __proto__ key', '{"a": "x", "__proto__": {"p": "q"}, "b": "y"}'],
    ['text after the object', '{"a": "x"} trailing words'],
    ['a trailing comma', '{"a": ["x", ], "b": "y"}'],
    ['white space inside a cut string', '{"a": "x   ", "b": "  y  "}'],
  ])('agrees with the whole repair on %s', (_label, text) => {
    expectSameAsWhole(text, 1);
  });

  it('starts over when the text does not extend the last one', () => {
    const repair = createIncrementalRepair();
    expect(repair('{"a": "xy')).toEqual({ a: 'xy' });
    expect(repair('{"b": ["z')).toEqual({ b: ['z'] });
    expect(repair('{"b": ["z", "w"]')).toEqual({ b: ['z', 'w'] });
  });

  it('keeps the values finished earlier as the same objects', () => {
    const repair = createIncrementalRepair();
    const first = repair('{"a": ["x", {"k": "v"}], "b": ["y') as Record<string, unknown[]>;
    const next = repair('{"a": ["x", {"k": "v"}], "b": ["yz", "w') as Record<string, unknown[]>;
    expect(next.a).toBe(first.a);
    expect(next.b).not.toBe(first.b);
    // A step's value is never changed by a later step.
    expect(first.b).toEqual(['y']);
  });
});
