import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { Highlight, themes } from 'prism-react-renderer';
import { Prism } from './prism';
import { CodeBlock, LINES_PER_BLOCK, codeBackground, lineNumberWidth, themeBackgroundColor } from './CodeBlock';
import { CONSOLE_THEMES } from '../theme/codeThemes';
import { byText, click, mount, type Mounted } from './testRoot';

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.useRealTimers();
  Reflect.deleteProperty(navigator, 'clipboard');
  Reflect.deleteProperty(document, 'execCommand');
});

function lines(n: number): string {
  return Array.from({ length: n }, (_, i) => `x${i} = ${i}`).join('\n');
}

function stubClipboard(writeText: (t: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
}

describe('CodeBlock', () => {
  it.each([
    [1, 2],
    [5, 2],
    [99, 2],
    [120, 3],
    [1000, 4],
  ])('%i lines get a %i em number column', (count, width) => {
    expect(lineNumberWidth(count)).toBe(width);
  });

  it('numbers the lines of the trimmed code', async () => {
    view = await mount(<CodeBlock code={`\n\n${lines(5)}\n\n`} language="python" theme="dracula" />);
    const numbers = [...view.container.querySelectorAll('.line-number')];
    expect(numbers.map((n) => n.textContent)).toEqual(['1', '2', '3', '4', '5']);
    expect((numbers[0] as HTMLElement).style.width).toBe('2em');
  });

  it('draws without numbers when asked', async () => {
    view = await mount(<CodeBlock code={lines(4)} language="python" theme="dracula" showLineNumbers={false} />);
    expect(view.container.querySelector('.line-number')).toBeNull();
  });

  it('draws an unknown theme with One Dark colours and an unknown language as markdown', async () => {
    view = await mount(<CodeBlock code="x" language="cobol" theme="neon" />);
    const pre = view.container.querySelector('pre')!;
    expect(pre.dataset.language).toBe('markdown');
    const expected = document.createElement('div');
    expected.style.color = themes.oneDark.plain.color!;
    expect(pre.style.color).toBe(expected.style.color);
  });

  it('sets the text size in rem from the base size', async () => {
    view = await mount(<CodeBlock code="x" language="python" theme="oneDark" fontSize={11} />);
    expect(view.container.querySelector('pre')!.style.fontSize).toBe('0.786rem');
  });

  it('uses a given background instead of the theme one', async () => {
    view = await mount(<CodeBlock code="x" language="python" theme="oneDark" background="red" />);
    expect((view.container.querySelector('.scrollable-diagram') as HTMLElement).style.background).toBe('red');
  });

  it('copies the trimmed code and shows "Copied" for 2 s', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    stubClipboard(writeText);
    view = await mount(<CodeBlock code={'  print(1)  \n'} language="python" theme="oneDark" />);
    await click(view.container.querySelector('button[title="Copy code"]'));
    expect(writeText).toHaveBeenCalledWith('print(1)');
    expect(byText(view.container, 'button', 'Copied')).toBeDefined();
    await act(async () => vi.advanceTimersByTime(2000));
    expect(byText(view.container, 'button', 'Copy')).toBeDefined();
  });

  it('falls back to the copy command when the clipboard is refused', async () => {
    stubClipboard(async () => {
      throw new DOMException('not allowed', 'NotAllowedError');
    });
    let copied = '';
    Object.defineProperty(document, 'execCommand', {
      configurable: true,
      value: (name: string) => {
        copied = name === 'copy' ? (document.querySelector('textarea')?.value ?? '') : '';
        return name === 'copy';
      },
    });
    view = await mount(<CodeBlock code="a = 1" language="python" theme="oneDark" />);
    await click(view.container.querySelector('button[title="Copy code"]'));
    expect(copied).toBe('a = 1');
    expect(byText(view.container, 'button', 'Copied')).toBeDefined();
  });

  it('shows "Error" when no way of copying works', async () => {
    stubClipboard(async () => {
      throw new Error('denied');
    });
    Object.defineProperty(document, 'execCommand', { configurable: true, value: () => false });
    view = await mount(<CodeBlock code="a = 1" language="python" theme="oneDark" />);
    await click(view.container.querySelector('button[title="Copy code"]'));
    expect(byText(view.container, 'button', 'Error')).toBeDefined();
  });

  it.each([
    ['#282c34', '#282c34'],
    ['linear-gradient(to bottom, #2a2139 75%, #34294f)', '#2a2139'],
    ['linear-gradient(45deg, rgb(1, 2, 3) 10%, #fff)', 'rgb(1, 2, 3)'],
    ['radial-gradient(circle at top, hsl(200 50% 40%), transparent)', 'hsl(200 50% 40%)'],
    ['repeating-linear-gradient(#111 0 10px, #222 10px 20px)', '#111'],
    ['', undefined],
    [undefined, undefined],
  ])('the background colour of "%s" is %s', (background, colour) => {
    expect(themeBackgroundColor(background)).toBe(colour);
  });

  // A gradient inside color-mix is invalid CSS and left the code box transparent.
  it('every console theme gives a background the browser accepts', () => {
    for (const [key, { theme }] of Object.entries(CONSOLE_THEMES)) {
      const probe = document.createElement('div');
      probe.style.background = codeBackground(theme.plain.backgroundColor);
      expect([key, probe.style.background !== '' && !/gradient/.test(probe.style.background)]).toEqual([key, true]);
    }
  });

  // The streamed block draws each line once it is finished and skips unchanged blocks of lines;
  // at every step its lines must be those a block drawn at once shows, and those of the
  // highlighter's own component. The long one crosses blocks and the change to three-digit
  // line numbers, which widens every block's number column. Each check draws the code twice more
  // from scratch, so the long one is checked at the steps beside each such crossing, and the
  // first and the last; it is still streamed through every step.
  it.each([
    [
      'a docstring over lines',
      5,
      'every step',
      [
        'def f(xs):',
        '    """Sum.',
        '    over lines"""',
        '    total = 0  # start',
        '    for x in xs:',
        '        total += x',
        '    return total',
      ].join('\n'),
    ],
    [
      '130 lines',
      97,
      'crossings',
      Array.from({ length: 130 }, (_, i) => (i % 3 === 0 ? `# note ${i}` : `    v${i} = f(${i}, "s")`)).join('\n'),
    ],
  ])(
    'a streamed block shows at every step what a block drawn at once shows: %s',
    async (_name, stride, check, code) => {
      // An element React reused keeps an empty style attribute where a new one has none.
      const rows = (root: Element) =>
        [...root.querySelectorAll('.token-line')].map((l) => l.outerHTML.replaceAll(' style=""', ''));
      const tokensOf = (root: Element) =>
        [...root.querySelectorAll('.token-line')].map((l) =>
          [...l.querySelectorAll('span.token')].map(
            (t) => `${t.className}|${(t as HTMLElement).style.cssText}|${t.textContent}`,
          ),
        );
      const steps: string[] = [];
      for (let at = 1; at < code.length + stride; at += stride) steps.push(code.slice(0, at));
      // Which block the last line is in, and whether numbers have three digits.
      const layout = (shown: string | undefined) => {
        const n = shown?.trim().split('\n').length;
        return n === undefined ? 'none' : `${Math.floor((n - 1) / LINES_PER_BLOCK)}:${n >= 100}`;
      };
      const checked = (i: number) =>
        check === 'every step' ||
        layout(steps[i - 1]) !== layout(steps[i]) ||
        layout(steps[i + 1]) !== layout(steps[i]);
      view = await mount(<CodeBlock code="" language="python" theme="dracula" />);
      for (const [i, shown] of steps.entries()) {
        const at = shown.length;
        await view.rerender(<CodeBlock code={shown} language="python" theme="dracula" />);
        if (!checked(i)) continue;
        const fresh = await mount(<CodeBlock code={shown} language="python" theme="dracula" />);
        const library = await mount(
          <Highlight prism={Prism} theme={themes.dracula} language="python" code={shown.trim()}>
            {({ tokens, getLineProps, getTokenProps }) => (
              <pre>
                {tokens.map((line, i) => (
                  <div key={i} {...getLineProps({ line })}>
                    {line.map((token, j) => (
                      <span key={j} {...getTokenProps({ token })} />
                    ))}
                  </div>
                ))}
              </pre>
            )}
          </Highlight>,
        );
        expect(rows(view.container), `at ${at}`).toEqual(rows(fresh.container));
        expect(tokensOf(view.container), `at ${at}`).toEqual(tokensOf(library.container));
        await fresh.unmount();
        await library.unmount();
      }
    },
  );
});
