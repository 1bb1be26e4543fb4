import { describe, expect, it } from 'vitest';
import { renderMarkdown } from './markdown';

function dom(html: string): HTMLElement {
  const div = document.createElement('div');
  div.innerHTML = html;
  return div;
}

describe('renderMarkdown', () => {
  const removed: Array<[string, string, (d: HTMLElement) => unknown]> = [
    [
      'script element and its content',
      'Hi <script>alert(1)</script> there',
      (d) => d.querySelector('script') ?? (d.textContent!.includes('alert') || null),
    ],
    ['inline event handler', '<img src="x.png" onerror="alert(1)">', (d) => d.querySelector('[onerror]')],
    ['iframe', 'a <iframe src="https://evil.test"></iframe> b', (d) => d.querySelector('iframe')],
    ['javascript: link address', '[go](javascript:alert(1))', (d) => d.querySelector('a[href]')],
    [
      'style element',
      '<style>body{display:none}</style>x',
      (d) => d.querySelector('style') ?? (d.textContent!.includes('display') || null),
    ],
    ['inline style attribute', '<p style="position:fixed">x</p>', (d) => d.querySelector('[style]')],
    ['strikethrough element', '~~gone~~ kept', (d) => d.querySelector('del, s')],
    ['a class of the app', '<p class="settings-panel open">x</p>', (d) => d.querySelector('[class]')],
    ['a remote image source', '![pic](https://tracker.test/p.png)', (d) => d.querySelector('img[src]')],
    ['a file image source', '![pic](file:///etc/hostname)', (d) => d.querySelector('img[src]')],
    ['embedded svg', '<svg><circle r="4"/></svg>', (d) => d.querySelector('svg')],
  ];
  it.each(removed)('removes %s', (_name, markdown, find) => {
    expect(find(dom(renderMarkdown(markdown)))).toBeFalsy();
  });

  it('keeps the text of removed elements', () => {
    const d = dom(renderMarkdown('~~struck~~ and <span>spanned</span> and <iframe></iframe>done'));
    expect(d.textContent).toContain('struck');
    expect(d.textContent).toContain('spanned');
    expect(d.textContent).toContain('done');
  });

  const kept: Array<[string, string, string]> = [
    ['a table', '| a | b |\n|---|---|\n| 1 | 2 |', 'table thead th, table tbody td'],
    ['a quotation', '> quoted', 'blockquote'],
    ['six heading levels', '# 1\n## 2\n### 3\n#### 4\n##### 5\n###### 6', 'h1 + h2 + h3 + h4 + h5 + h6'],
    ['an https link', '[docs](https://example.test/a)', 'a[href="https://example.test/a"]'],
    ['a language class on code', '```python\nx\n```', 'pre > code.language-python'],
    ['a data: image', '![dot](data:image/png;base64,iVBORw0KGgo=)', 'img[src^="data:image/png"][alt="dot"]'],
    ['a same-origin image', '![logo](/logo.png)', 'img[src="/logo.png"]'],
    ['inline code, bold, italic, underline', '`x` **b** *i* <u>u</u>', 'code + strong + em + u'],
    ['ordered and unordered lists', '1. one\n2. two\n\n- a', 'ol > li + li, ul > li'],
  ];
  it.each(kept)('keeps %s', (_name, markdown, selector) => {
    expect(dom(renderMarkdown(markdown)).querySelector(selector)).not.toBeNull();
  });

  it('keeps only language classes of a mixed class list', () => {
    const d = dom(renderMarkdown('<code class="language-go workflow-border">x</code>'));
    expect(d.querySelector('code')!.getAttribute('class')).toBe('language-go');
  });

  // Models write "~" for "about": a single tilde is text, and only a double one strikes through.
  const tildes: Array<[string, string[], string]> = [
    [
      '~**10M users** at peak; ~50K per host → **~200 hosts**',
      ['10M users', '~200 hosts'],
      '~10M users at peak; ~50K per host → ~200 hosts',
    ],
    ['waits **~3 min** then ~1 min more', ['~3 min'], 'waits ~3 min then ~1 min more'],
    ['(**~6 engineers**) against ~**$5M/month**', ['~6 engineers', '$5M/month'], '(~6 engineers) against ~$5M/month'],
    ['~1 PB raw, **~720 TB/day** ~', ['~720 TB/day'], '~1 PB raw, ~720 TB/day ~'],
    ['**~~gone~~** ~kept~', ['gone'], 'gone ~kept~'],
  ];
  it.each(tildes)('keeps single tildes of %j as text beside the bold', (markdown, bold, text) => {
    const d = dom(renderMarkdown(markdown));
    expect([...d.querySelectorAll('strong')].map((s) => s.textContent)).toEqual(bold);
    expect(d.textContent!.trim()).toBe(text);
  });

  // "<" followed by anything but a tag name starts no tag, so it must not hide the marks after it.
  const lessThan: Array<[string, string[]]> = [
    ['SLO: **< 2 s** over 24 h · Mitigation: kill queries > 60 s', ['< 2 s']],
    ['**<2 s** and **p99 <= 5 ms** when load > 80%', ['<2 s', 'p99 <= 5 ms']],
    ['a <u>real</u> tag and **bold** > text', ['bold']],
  ];
  it.each(lessThan)('reads the bold of %j across a lone "<"', (markdown, bold) => {
    const d = dom(renderMarkdown(markdown));
    expect([...d.querySelectorAll('strong')].map((s) => s.textContent)).toEqual(bold);
    expect(d.textContent).not.toContain('**');
  });

  it('does not turn a single line break into a break tag', () => {
    expect(dom(renderMarkdown('one\ntwo')).querySelector('br')).toBeNull();
  });

  it('gives the same HTML for the same text twice', () => {
    const text = 'Some **text** with <script>x</script>';
    expect(renderMarkdown(text)).toBe(renderMarkdown(text));
  });
});
