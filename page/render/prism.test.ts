import { describe, expect, it } from 'vitest';
import { Prism } from './prism';
import { CODE_LANGUAGES, CODE_LANGUAGE_KEYS, grammarFor } from '../theme/codeThemes';

const samples: Record<string, string> = {
  python: 'def f(x):\n    return x + 1',
  javascript: 'const f = (x) => x + 1;',
  java: 'public class A { int f() { return 1; } }',
  cpp: '#include <vector>\nint main() { return 0; }',
  typescript: 'let n: number = 1;',
  go: 'func main() { fmt.Println("x") }',
  csharp: 'public class A { public int F() => 1; }',
  sql: 'SELECT id FROM users WHERE id = 1;',
  bash: 'for f in *.txt; do echo "$f"; done',
  http: 'GET /users HTTP/1.1\nHost: example.test',
  json: '{"a": [1, true]}',
  yaml: 'user:\n  id: 1\n  name: "x"',
  plaintext: '# Title\n\n**bold** text',
};

function tokenTypes(code: string, grammar: string): string[] {
  const tokens = Prism.tokenize(code, Prism.languages[grammar]);
  const types: string[] = [];
  const walk = (list: Array<string | Prism.Token>) => {
    for (const t of list) {
      if (typeof t === 'string') continue;
      types.push(t.type);
      if (Array.isArray(t.content)) walk(t.content as Array<string | Prism.Token>);
    }
  };
  walk(tokens);
  return types;
}

describe('grammars', () => {
  it.each(CODE_LANGUAGE_KEYS)('%s highlights', (key) => {
    const grammar = CODE_LANGUAGES[key].grammar;
    expect(Prism.languages[grammar], `grammar ${grammar}`).toBeTypeOf('object');
    expect(tokenTypes(samples[key], grammar).length).toBeGreaterThan(0);
  });

  it('uses the markdown grammar for an unknown language', () => {
    expect(grammarFor('brainfuck')).toBe('markdown');
    expect(grammarFor('constructor')).toBe('markdown');
  });
});
