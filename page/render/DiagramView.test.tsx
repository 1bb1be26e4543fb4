import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { act, type ReactNode } from 'react';
import { DIAGRAM_RENDER_DELAY_MS, DiagramView } from './DiagramView';
import { forgetDiagrams } from './diagram/svgCache';
import { forgetDiagramConfiguration } from './diagram/renderer';
import { byText, click, mount, waitFor, type Mounted } from './testRoot';

const mermaid = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn<(id: string, source: string) => Promise<{ svg: string }>>(),
}));
vi.mock('mermaid', () => ({ default: mermaid }));

const svgFor = (label: string) =>
  `<svg xmlns="http://www.w3.org/2000/svg"><style>.x{}</style><text>${label}</text></svg>`;

let view: Mounted | undefined;
beforeEach(() => {
  forgetDiagrams();
  forgetDiagramConfiguration();
  mermaid.initialize.mockReset();
  mermaid.render.mockReset();
  mermaid.render.mockImplementation(async (_id, source) => ({ svg: svgFor(source.split('\n')[0]) }));
});
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  // Each test brings its own page nonce; the layout's style element would carry an older one.
  for (const s of document.head.querySelectorAll('style[nonce]')) s.remove();
  vi.restoreAllMocks();
});

const text = (v: Mounted) => v.container.textContent ?? '';

// Mounts with the timers on the test's clock and runs it past the pause before a render, so a
// render that should not come would have come, however slow the machine.
async function mountPastTheRenderDelay(node: ReactNode): Promise<Mounted> {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  onTestFinished(() => void vi.useRealTimers());
  const mounted = await mount(node);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(DIAGRAM_RENDER_DELAY_MS * 10);
    await vi.dynamicImportSettled();
  });
  return mounted;
}

describe('DiagramView', () => {
  it('renders a complete flowchart with the strict configuration', async () => {
    view = await mount(<DiagramView content={'flowchart LR\nA[Web Client] --> B[Chat API]'} />);
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
    const config = mermaid.initialize.mock.calls[0][0];
    expect(config).toMatchObject({
      startOnLoad: false,
      theme: 'base',
      securityLevel: 'strict',
      flowchart: { curve: 'basis', useMaxWidth: false },
    });
    const [id, source] = mermaid.render.mock.calls[0];
    expect(id).toMatch(/^mermaid-\d+-[0-9a-z]{1,9}$/);
    expect(source).toContain('A(Web Client):::rounded --> B[Chat API]');
    expect(text(view)).toContain('Mermaid Diagram:');
    expect(byText(view.container, 'button', 'Show Code')).toBeDefined();
  });

  it('lays out under a nonce-carrying style with the drawn label font that matches only the layout', async () => {
    const pageStyle = document.createElement('style');
    pageStyle.setAttribute('nonce', 'n0nce');
    document.head.append(pageStyle);
    // The rules of the page's style elements that match an element, with the element's nonce.
    const matching = (el: Element) =>
      [...document.head.querySelectorAll('style')].flatMap((s) =>
        [...(s.sheet?.cssRules ?? [])]
          .filter((r): r is CSSStyleRule => r instanceof CSSStyleRule && el.matches(r.selectorText))
          .map((r) => ({ nonce: s.getAttribute('nonce'), style: r.style })),
      );
    let during: { svg: ReturnType<typeof matching>; label: ReturnType<typeof matching> } | undefined;
    mermaid.render.mockImplementation(async (id, source) => {
      // The renderer lays out in a container of its own, as it builds one in the page's body.
      const container = document.createElement('div');
      container.id = `d${id}`;
      container.innerHTML = `<svg id="${id}"><g class="node"><g class="label"><foreignObject><div><span>Web</span></div></foreignObject></g></g></svg>`;
      document.body.append(container);
      during = { svg: matching(container.querySelector('svg')!), label: matching(container.querySelector('span')!) };
      container.remove();
      return {
        svg: `<svg id="${id}" xmlns="http://www.w3.org/2000/svg"><g class="node"><g class="label"><foreignObject><div><span>${source.split('\n')[0]}</span></div></foreignObject></g></g></svg>`,
      };
    });
    view = await mount(<DiagramView content={'flowchart LR\nA[Web Client] --> B[Chat API]'} fontSize={14} />);
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
    const config = mermaid.initialize.mock.calls[0][0];
    expect(during!.svg.map((m) => [m.nonce, m.style.getPropertyValue('font-family')])).toEqual([
      ['n0nce', config.fontFamily],
    ]);
    expect(
      during!.label.map((m) => [
        m.nonce,
        m.style.getPropertyValue('font-weight'),
        m.style.getPropertyValue('font-size'),
      ]),
    ).toEqual([['n0nce', '600', '1.000rem']]);
    expect(config.themeVariables.fontFamily).toBe(config.fontFamily);
    // The picture in the page keeps its own rules only.
    const shown = view.container.querySelector('.diagram-svg svg')!;
    expect([...matching(shown), ...matching(shown.querySelector('span')!)]).toEqual([]);
    pageStyle.remove();
  });

  it('shows a source above the size bound as code with "Diagram too large to draw", never rendering it', async () => {
    const source = `flowchart TB\n${Array.from({ length: 130 }, (_, i) => `  N${i} --> N${i + 1}`).join('\n')}`;
    view = await mountPastTheRenderDelay(<DiagramView content={source} />);
    expect(text(view)).toContain('Diagram too large to draw');
    expect(view.container.querySelector('pre')!.textContent).toBe(source);
    expect(mermaid.render).not.toHaveBeenCalled();
  });

  it('keeps an incomplete source on "Rendering diagram..." without rendering it', async () => {
    view = await mountPastTheRenderDelay(<DiagramView content={'graph TD\nA[Web'} />);
    expect(text(view)).toContain('Rendering diagram...');
    expect(mermaid.render).not.toHaveBeenCalled();
  });

  it('turns the direction and keeps directives away from the renderer', async () => {
    view = await mount(
      <DiagramView content={'flowchart LR\n%%{init: {"themeCSS": "body{display:none}"}}%%\nA-->B'} direction="TB" />,
    );
    await waitFor(() => expect(mermaid.render).toHaveBeenCalled());
    const source = mermaid.render.mock.calls[0][1];
    expect(source.startsWith('flowchart TB\n')).toBe(true);
    expect(source).not.toContain('%%{');
  });

  it('shows the error view, the code, and renders again on Retry', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    mermaid.render.mockRejectedValueOnce(new Error('Parse error on line 2'));
    view = await mount(<DiagramView content={'graph TD\nA-->B\n---ascii diagram---\nA -> B'} />);
    await waitFor(() => expect(text(view!)).toContain('⚠ Mermaid syntax error'));
    expect(console.error).toHaveBeenCalledWith('Mermaid render error:', expect.any(Error));
    expect(text(view)).toContain('ASCII Diagram:');
    await click(byText(view.container, 'button', 'Show Code'));
    expect(view.container.querySelector('pre')?.textContent).toBe('graph TD\nA-->B');
    await click(byText(view.container, 'button', 'Retry'));
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
    expect(mermaid.render).toHaveBeenCalledTimes(2);
    expect(text(view)).toContain('A -> B');
  });

  it('toggles between diagram and code without rendering again', async () => {
    view = await mount(<DiagramView content={'graph TD\nA-->B'} />);
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
    await click(byText(view.container, 'button', 'Show Code'));
    await click(byText(view.container, 'button', 'Show Diagram'));
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
    expect(mermaid.render).toHaveBeenCalledTimes(1);
  });

  it('never shows a render that a newer change has overtaken', async () => {
    const release: Array<(v: { svg: string }) => void> = [];
    mermaid.render.mockImplementation(() => new Promise((resolve) => release.push(resolve)));
    view = await mount(<DiagramView content={'graph TD\nOLD-->X'} />);
    await waitFor(() => expect(mermaid.render).toHaveBeenCalledTimes(1));
    await view.rerender(<DiagramView content={'graph LR\nNEW-->X'} />);
    release[0]({ svg: svgFor('stale') });
    await new Promise((r) => setTimeout(r, 100));
    expect(view.container.querySelector('.diagram-svg')).toBeNull();
    await waitFor(() => expect(release).toHaveLength(2));
    release[1]({ svg: svgFor('fresh') });
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg text')?.textContent).toBe('fresh'));
  });

  it('shares a render still running with a view that takes over the same diagram', async () => {
    const release: Array<(v: { svg: string }) => void> = [];
    mermaid.render.mockImplementation(() => new Promise((resolve) => release.push(resolve)));
    // Renders run one at a time: one left waiting would hold up the tests after this one.
    onTestFinished(() => release.forEach((r) => r({ svg: svgFor('late') })));
    view = await mount(<DiagramView content={'graph TD\nA-->B'} />);
    await waitFor(() => expect(mermaid.render).toHaveBeenCalledTimes(1));
    await view.unmount();
    view = await mount(<DiagramView content={'graph TD\nA-->B'} />);
    await new Promise((r) => setTimeout(r, 100));
    release[0]({ svg: svgFor('shared') });
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg text')?.textContent).toBe('shared'));
    expect(mermaid.render).toHaveBeenCalledTimes(1);
  });

  it('shows a picture drawn before at once when the same diagram is mounted again', async () => {
    // As in the page, a theme applies: colours read once are known without reading again.
    const theme = document.createElement('style');
    theme.textContent = ':root { --theme-bg: #123456; }';
    document.head.append(theme);
    onTestFinished(() => theme.remove());
    view = await mount(<DiagramView content={'graph TD\nA-->B'} />);
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
    await view.unmount();
    view = await mount(<DiagramView content={'graph TD\nA-->B'} />);
    expect(view.container.querySelector('.diagram-svg svg')).not.toBeNull();
    expect(mermaid.render).toHaveBeenCalledTimes(1);
    await view.rerender(<DiagramView content={'graph TD\nA-->B'} direction="LR" />);
    await waitFor(() => expect(mermaid.render).toHaveBeenCalledTimes(2));
  });

  it('configures the renderer once for diagrams in the same colours', async () => {
    view = await mount(
      <>
        <DiagramView content={'graph TD\nA-->B'} />
        <DiagramView content={'graph TD\nC-->D'} />
      </>,
    );
    await waitFor(() => expect(view!.container.querySelectorAll('.diagram-svg svg')).toHaveLength(2));
    expect(mermaid.render).toHaveBeenCalledTimes(2);
    expect(mermaid.initialize).toHaveBeenCalledTimes(1);
  });

  it('draws again in new theme colours', async () => {
    view = await mount(<DiagramView content={'graph TD\nA-->B'} themeKey="One" />);
    await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
    document.documentElement.style.setProperty('--theme-bg', '#fafafa');
    try {
      await view.rerender(<DiagramView content={'graph TD\nA-->B'} themeKey="Two" />);
      await waitFor(() => expect(mermaid.render.mock.calls.length).toBeGreaterThanOrEqual(2));
      expect(mermaid.initialize.mock.calls[1][0].themeVariables.background).toBe('#fafafa');
    } finally {
      document.documentElement.style.removeProperty('--theme-bg');
    }
  });

  it('on a theme switch removes the old pictures before reading colours, lays out apart from the page, shows all pictures at once', async () => {
    const sources = ['graph TD\nA-->B', 'graph TD\nC-->D', 'graph TD\nE-->F'];
    const views = (themeKey: string) => (
      <>
        {sources.map((s) => (
          <DiagramView key={s} content={s} themeKey={themeKey} />
        ))}
      </>
    );
    const theme = document.createElement('style');
    theme.textContent = '[data-theme="One"] { --theme-bg: #111111; } [data-theme="Two"] { --theme-bg: #222222; }';
    document.head.append(theme);
    const root = document.documentElement;
    root.setAttribute('data-theme', 'One');
    onTestFinished(() => {
      theme.remove();
      root.removeAttribute('data-theme');
    });
    view = await mount(views('One'));
    await waitFor(() => expect(view!.container.querySelectorAll('.diagram-svg svg')).toHaveLength(3));
    const shown = () => view!.container.querySelectorAll('.diagram-svg svg').length;
    const picturesAtRead: number[] = [];
    const read = window.getComputedStyle.bind(window);
    vi.spyOn(window, 'getComputedStyle').mockImplementation((el, pseudo) => {
      picturesAtRead.push(shown());
      return read(el, pseudo);
    });
    const atRender: Array<{ shown: number; container: Element | undefined }> = [];
    mermaid.render.mockImplementation(async (_id, source, container?: Element) => {
      atRender.push({ shown: shown(), container });
      return { svg: svgFor(`two ${source.split('\n').at(-1)!.trim()}`) };
    });
    root.setAttribute('data-theme', 'Two');
    await view.rerender(views('Two'));
    await waitFor(() => expect(shown()).toBe(3));
    expect(picturesAtRead.length).toBeGreaterThan(0);
    expect(picturesAtRead.every((n) => n === 0)).toBe(true);
    // No picture enters the page while the others are still being laid out (these pictures cannot
    // be recoloured: after the style sheet's render, each is laid out).
    expect(atRender.map((r) => r.shown)).toEqual([0, 0, 0, 0]);
    const sandbox = atRender[0].container as HTMLElement;
    expect(sandbox).not.toBe(document.body);
    expect(atRender.every((r) => r.container === sandbox)).toBe(true);
    expect([sandbox.style.contain, sandbox.style.visibility, sandbox.style.position]).toEqual([
      'strict',
      'hidden',
      'fixed',
    ]);
    expect(mermaid.initialize.mock.calls.at(-1)![0].themeVariables.background).toBe('#222222');
    expect([...view.container.querySelectorAll('.diagram-svg text')].map((t) => t.textContent)).toEqual([
      'two A-->B',
      'two C-->D',
      'two E-->F',
    ]);
  });

  it('gives the inserted style elements the page style nonce', async () => {
    const pageStyle = document.createElement('style');
    pageStyle.setAttribute('nonce', '12345');
    document.head.appendChild(pageStyle);
    try {
      view = await mount(<DiagramView content={'graph TD\nA-->B'} />);
      await waitFor(() => expect(view!.container.querySelector('.diagram-svg svg')).not.toBeNull());
      const styles = [...view.container.querySelectorAll('.diagram-svg style')];
      expect(styles.length).toBe(2);
      for (const s of styles) expect(s.getAttribute('nonce')).toBe('12345');
    } finally {
      pageStyle.remove();
    }
  });

  it('draws text art alone when there is no diagram source', async () => {
    view = await mount(<DiagramView content={'+---+\n| A |\n+---+'} />);
    expect(text(view)).toContain('ASCII Diagram:');
    expect(text(view)).not.toContain('Mermaid Diagram:');
    expect(view.container.querySelector('pre')!.textContent).toBe('+---+\n| A |\n+---+');
    await new Promise((r) => setTimeout(r, 80));
    expect(mermaid.render).not.toHaveBeenCalled();
  });
});
