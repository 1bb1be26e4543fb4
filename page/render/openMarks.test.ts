import { describe, expect, it } from 'vitest';
import { closeOpenMarks } from './openMarks';
import { renderMarkdown } from './markdown';

describe('closeOpenMarks', () => {
  it.each([
    // Open emphasis and code get their closing marks.
    ['the median only depends on the **one or', 'the median only depends on the **one or**'],
    ['Chosen: **Sharded relational da', 'Chosen: **Sharded relational da**'],
    ['an *it', 'an *it*'],
    ['a __strong', 'a __strong__'],
    ['call `get_x(', 'call `get_x(`'],
    ['a ``code with ` inside', 'a ``code with ` inside``'],
    ['**bold *both', '**bold *both***'],
    ['*it and **bold', '*it and **bold***'],
    ['**bold** then *it', '**bold** then *it*'],
    ['saves ~**$20K/mon', 'saves ~**$20K/mon**'],
    ['unread for 1 h (**~10x che', 'unread for 1 h (**~10x che**'],
    ['**see `x', '**see `x`**'],
    // Marks inside code are code.
    ['`a ** b` and **c', '`a ** b` and **c**'],
    ['use `**kwargs', 'use `**kwargs`'],
    // What is closed already, and marks that are not emphasis, stay.
    ['**done** and `done`', '**done** and `done`'],
    ['a*b = c', 'a*b = c'],
    ['2 * 3 = 6', '2 * 3 = 6'],
    ['snake_case_name', 'snake_case_name'],
    ['\\*not it', '\\*not it'],
    ['\\`not code', '\\`not code'],
    ['- item\n* item', '- item\n* item'],
    ['* item one\n* item **two', '* item one\n* item **two**'],
    // A mark with nothing after it yet is left out until it has.
    ['text **', 'text'],
    ['text *', 'text'],
    ['text `', 'text'],
    ['text **  ', 'text'],
    ['list:\n*', 'list:'],
    ['ends in \\', 'ends in'],
    ['**bold** ', '**bold**'],
    // Emphasis does not run on across blocks.
    ['**open\n\nnext *it', '**open\n\nnext *it*'],
    ['## **Head', '## **Head**'],
    // Fenced blocks: their inside stays, a fence still arriving is left out.
    ['```python\nx = a ** b', '```python\nx = a ** b'],
    ['```\ncode\n```\nthen **bold', '```\ncode\n```\nthen **bold**'],
    ['text\n``', 'text'],
    ['text\n```', 'text\n```'],
    ['', ''],
  ])('%j reads %j', (text, shown) => {
    expect(closeOpenMarks(text)).toBe(shown);
  });

  it('is the text itself for every complete text it is given', () => {
    for (const text of ['**a** *b* `c`', 'x_y_z', '1. a\n2. b', 'a\n\n```js\nx\n```']) {
      expect(closeOpenMarks(text)).toBe(text);
    }
  });

  // Every prefix of a text with marks of each kind renders without a raw mark.
  it('leaves no raw mark in the rendered prefixes of a text', () => {
    const text =
      'The **median** of `heap[0]` and *the other* heap: **both `lo` and *hi* matter**.\n\n* item **one**\n* `two`';
    for (let cut = 0; cut <= text.length; cut++) {
      const html = renderMarkdown(closeOpenMarks(text.slice(0, cut)));
      const outside = html.replace(/<code>[^<]*<\/code>/g, '').replace(/<[^>]+>/g, '');
      expect(outside, text.slice(0, cut)).not.toMatch(/\*|`/);
    }
  });
});
