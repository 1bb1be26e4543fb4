import { describe, expect, it } from 'vitest';
import { createLineHighlighter, tokenizeLines } from './highlight';

// Code with constructs over several lines: the streamed highlighting must match a full
// tokenisation while they are open as well as once they close.
const FIXTURES: Array<[string, string]> = [
  [
    'python',
    [
      'def two_sum(nums, target):',
      '    """Indices of the two numbers.',
      '',
      '    Seen values map to their index.',
      '    """',
      '    seen = {}  # value -> index',
      '    for i, n in enumerate(nums):',
      "        doc = '''one",
      "        two'''",
      '        if target - n in seen:',
      '            return [seen[target - n], i]',
      '        seen[n] = i',
      '    return None',
    ].join('\n'),
  ],
  [
    'javascript',
    [
      '/* A block comment',
      ' * over three lines */',
      'const greet = (name) => `Hello,',
      '  ${name.toUpperCase()}!`;',
      'function add(a, b) {',
      '  // sum',
      '  return a + b; /* inline */',
      '}',
      'const re = /a+b/g;',
      'add',
      '  (1, 2);',
    ].join('\n'),
  ],
  [
    'java',
    [
      'class Solution {',
      '    /**',
      '     * Javadoc',
      '     */',
      '    String text = """',
      '        a text block',
      '        """;',
      '    int[] twoSum(int[] nums, int target) { return new int[] {0, 1}; }',
      '}',
    ].join('\n'),
  ],
  [
    'bash',
    [
      'cat <<EOF > out.txt',
      'line one',
      'EOF',
      'echo "a string',
      'over lines"',
      "echo 'single",
      "quoted'",
      'for f in *.txt; do wc -l "$f"; done',
    ].join('\n'),
  ],
  ['bash', 'x=1\npsql <<SQL\nselect 1;\nfrom t;\nSQL\necho done'],
  [
    'cpp',
    [
      '#include <vector>',
      'auto raw = R"(a raw',
      'string)";',
      'int main() {',
      '  /* open',
      '  close */ return 0;',
      '}',
    ].join('\n'),
  ],
];

// Cuts the way a typewriter reveals text, with steps of several sizes so every boundary is hit.
function cuts(text: string): number[] {
  const out: number[] = [];
  for (let at = 0, step = 1; at < text.length; at += step, step = (step % 7) + 1) out.push(at);
  out.push(text.length);
  return out;
}

describe('the streamed highlighter', () => {
  it.each(FIXTURES)('%s: every prefix highlights as the whole prefix does', (language, code) => {
    const highlight = createLineHighlighter();
    for (const at of cuts(code)) {
      // The code block trims what it shows, so a prefix may lose its trailing line break.
      const shown = code.slice(0, at).trim();
      expect(highlight(shown, language), `${language} at ${at}`).toEqual(tokenizeLines(shown, language));
    }
  });

  it('keeps the finished lines it tokenised instead of tokenising them again', () => {
    const code = FIXTURES[0][1];
    const highlight = createLineHighlighter();
    const early = highlight(code.slice(0, code.indexOf('for i')), 'python');
    const later = highlight(code, 'python');
    expect(later[0]).toBe(early[0]);
    expect(later[4]).toBe(early[4]);
  });

  it('starts again when the text is replaced or the language changes', () => {
    const highlight = createLineHighlighter();
    const js = FIXTURES[1][1];
    highlight(js, 'javascript');
    const other = '"""a\nb"""\nx = 1\ny = 2';
    expect(highlight(other, 'javascript')).toEqual(tokenizeLines(other, 'javascript'));
    expect(highlight(other, 'python')).toEqual(tokenizeLines(other, 'python'));
    expect(highlight('', 'python')).toEqual(tokenizeLines('', 'python'));
  });

  it('draws a language without a grammar as plain lines', () => {
    expect(createLineHighlighter()('a\nb', 'cobol')).toEqual([
      [{ types: ['plain'], content: 'a' }],
      [{ types: ['plain'], content: 'b' }],
    ]);
  });
});
