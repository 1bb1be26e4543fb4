import { describe, expect, it } from 'vitest';
import { openStringPath, withOpenMarksClosed } from './openString';

describe('openStringPath', () => {
  it.each([
    ['{"title": "Chat **serv', ['title']],
    ['{"a": "x", "deep_dives": [{"title": "t"}, {"chosen": "**Shard', ['deep_dives', 1, 'chosen']],
    ['{"list": ["a", "b\\"c', ['list', 1]],
    ['{"k\\"ey": "v', ['k"ey']],
    ['{"a": {"b": [[], ["x", "', ['a', 'b', 1, 1]],
    // Not inside a string value.
    ['{"title": "done"', null],
    ['{"title": "done", "pro', null],
    ['{"title": "done",', null],
    ['', null],
  ])('%s', (text, path) => {
    expect(openStringPath(text)).toEqual(path);
  });
});

describe('withOpenMarksClosed', () => {
  const record = {
    code: 'x = a ** b',
    title: 'A **bold',
    deep_dives: [{ title: '**T', chosen: '**Shard' }],
    complexity: { time: 'O(n**2' },
  };

  it('closes the marks of the Markdown text at the path, copying only what leads to it', () => {
    const out = withOpenMarksClosed(record, ['deep_dives', 0, 'chosen']);
    expect(out.deep_dives[0].chosen).toBe('**Shard**');
    expect(out.deep_dives[0].title).toBe('**T');
    expect(out.complexity).toBe(record.complexity);
    expect(record.deep_dives[0].chosen).toBe('**Shard');
    expect(withOpenMarksClosed(record, ['title']).title).toBe('A **bold**');
  });

  it.each([[['code']], [['deep_dives', 0, 'title']], [['complexity', 'time']], [['missing', 3]], [null]])(
    'leaves the record alone at %j: code, plain text or nothing there',
    (path) => {
      expect(withOpenMarksClosed(record, path)).toBe(record);
    },
  );
});
