import { describe, expect, it } from 'vitest';
import { detectCodeLanguage, splitCodeFences, stripCodeFence, type ContentPart } from './codeFences';

describe('splitCodeFences', () => {
  const cases: Array<[string, string, ContentPart[]]> = [
    ['plain text stays one untrimmed part', '  Hello *world*\n', [{ type: 'text', content: '  Hello *world*\n' }]],
    ['empty text is one text part', '', [{ type: 'text', content: '' }]],
    [
      'text, block, text',
      'Intro\n```py\n x = 1 \n```\nOutro',
      [
        { type: 'text', content: 'Intro\n' },
        { type: 'code', content: 'x = 1', language: 'python' },
        { type: 'text', content: '\nOutro' },
      ],
    ],
    [
      'blank text between blocks is dropped',
      '```sql\nSELECT 1\n```\n\n```mermaid\ngraph TD\nA-->B\n```',
      [
        { type: 'code', content: 'SELECT 1', language: 'sql' },
        { type: 'code', content: 'graph TD\nA-->B', language: 'mermaid' },
      ],
    ],
    [
      'a "c++" fence is not a block',
      'See\n```c++\nint x;\n```',
      [{ type: 'text', content: 'See\n```c++\nint x;\n```' }],
    ],
    [
      'an unclosed mermaid block alone is incomplete',
      '```mermaid\nflowchart LR\nA-->',
      [{ type: 'incomplete-mermaid', content: '```mermaid\nflowchart LR\nA-->' }],
    ],
    [
      'an unclosed mermaid block after a closed one',
      '```js\nlet a\n```\n```mermaid \ngraph TD',
      [
        { type: 'code', content: 'let a', language: 'javascript' },
        { type: 'incomplete-mermaid', content: '```mermaid \ngraph TD' },
      ],
    ],
    [
      'text before an unclosed mermaid block stays Markdown',
      'The flow:\n```mermaid\ngraph TD\nA[Web',
      [
        { type: 'text', content: 'The flow:\n' },
        { type: 'incomplete-mermaid', content: '```mermaid\ngraph TD\nA[Web' },
      ],
    ],
    [
      'a closed mermaid block with blanks after its info string is a block',
      '```mermaid  \ngraph TD\nA-->B\n```',
      [{ type: 'code', content: 'graph TD\nA-->B', language: 'mermaid' }],
    ],
    [
      'blanks after another info string',
      '```py \nx = 1\n```',
      [{ type: 'code', content: 'x = 1', language: 'python' }],
    ],
    [
      'an unclosed other block stays Markdown',
      '```python\nprint(1)',
      [{ type: 'text', content: '```python\nprint(1)' }],
    ],
  ];
  it.each(cases)('%s', (_name, text, parts) => {
    expect(splitCodeFences(text)).toEqual(parts);
  });
});

describe('detectCodeLanguage', () => {
  const cases: Array<[string, string, string]> = [
    ['py', 'x', 'python'],
    [' Python ', 'x', 'python'],
    ['mermaid', 'graph TD', 'mermaid'],
    ['postgres', '', 'sql'],
    ['json', '{"a": 1}', 'javascript'],
    ['ts', '', 'typescript'],
    ['golang', '', 'go'],
    ['c', '', 'cpp'],
    ['c#', '', 'csharp'],
    ['cs', '', 'csharp'],
    ['yaml', 'a: 1', 'plaintext'],
    ['bash', 'ls -la', 'plaintext'],
    ['http', 'GET /users HTTP/1.1', 'plaintext'],
    ['', 'SELECT * FROM users', 'sql'],
    ['', 'select id from t', 'sql'],
    // The SQL word test comes first, so a from-import line reads as SQL.
    ['', 'from collections import deque\nq = deque()', 'sql'],
    ['', 'create   table users (id int)', 'sql'],
    ['', '[1, 2, 3]', 'javascript'],
    ['', '  {\n "k": true\n}  ', 'javascript'],
    ['', 'def solve(n):\n    return n', 'python'],
    ['', 'import heapq', 'python'],
    ['', 'if __name__ == "__main__":\n    main()', 'python'],
    ['', 'PRINT(42)', 'python'],
    ['', 'const x = 1;', 'javascript'],
    ['', 'items.map(x => x * 2)', 'javascript'],
    ['rust', 'fn main() {}', 'plaintext'],
    ['', 'just some words', 'plaintext'],
    ['', 'selected items', 'plaintext'],
  ];
  it.each(cases)('info %j, body %j → %s', (info, body, language) => {
    expect(detectCodeLanguage(info, body)).toBe(language);
  });
});

describe('stripCodeFence', () => {
  it.each([
    ['```yaml\nUser:\n  id: uuid\n```', 'User:\n  id: uuid'],
    ['Entities:\n```\n a \n```\nmore\n```\nb\n```', 'a'],
    ['User: id, name', 'User: id, name'],
  ])('%j → %j', (text, body) => {
    expect(stripCodeFence(text)).toBe(body);
  });
});
