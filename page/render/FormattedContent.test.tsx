import { afterEach, describe, expect, it, vi } from 'vitest';
import { FormattedContent } from './FormattedContent';
import { mount, type Mounted } from './testRoot';

const bridge = vi.hoisted(() => ({ invoke: vi.fn(async () => undefined) }));
vi.mock('../bridge/transport', () => bridge);
vi.mock('mermaid', () => ({ default: { initialize: vi.fn(), render: vi.fn(async () => ({ svg: '<svg></svg>' })) } }));

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
  bridge.invoke.mockClear();
});

function clickLink(anchor: Element): MouseEvent {
  const event = new MouseEvent('click', { bubbles: true, cancelable: true });
  anchor.dispatchEvent(event);
  return event;
}

describe('FormattedContent', () => {
  it('draws Markdown, code blocks and diagrams in text order', async () => {
    const content =
      'Intro **bold**\n\n```python\na = 1\nb = 2\nc = 3\nd = 4\n```\n\n```sql\nSELECT 1\n```\n\n```mermaid\ngraph TD\nA-->B\n```\nOutro';
    view = await mount(<FormattedContent content={content} codeTheme="dracula" />);
    const blocks = [...view.container.querySelector('.formatted-content')!.children];
    expect(blocks).toHaveLength(5);
    expect(blocks[0].querySelector('.formatted-markdown strong')?.textContent).toBe('bold');
    expect(blocks[1].querySelectorAll('.line-number')).toHaveLength(4);
    expect(blocks[2].querySelector('pre')?.dataset.language).toBe('sql');
    expect(blocks[2].querySelector('.line-number')).toBeNull();
    expect(blocks[3].textContent).toContain('Mermaid Diagram:');
    expect(blocks[4].textContent?.trim()).toBe('Outro');
  });

  it('shows a placeholder in place of an unclosed diagram block', async () => {
    view = await mount(<FormattedContent content={'Flow:\n```mermaid\ngraph TD\nA-->'} />);
    expect(view.container.querySelector('.formatted-markdown')?.textContent?.trim()).toBe('Flow:');
    expect(view.container.textContent).toContain('Rendering diagram...');
    expect(view.container.textContent).not.toContain('graph TD');
  });

  it('sets the container size and the inline form', async () => {
    view = await mount(<FormattedContent content="x" fontSize={11} inline />);
    const box = view.container.querySelector('.formatted-content') as HTMLElement;
    expect(box.style.fontSize).toBe('0.786rem');
    expect(box.style.display).toBe('inline-block');
  });

  it.each([
    ['https://example.test/docs', true],
    ['http://example.test', true],
    ['mailto:a@example.test', false],
    ['/relative', false],
    ['#anchor', false],
  ])('a click on a link to %s never navigates; opens in the browser: %s', async (href, opened) => {
    view = await mount(<FormattedContent content={`See [the link](${href}).`} />);
    const anchor = view.container.querySelector('a')!;
    const event = clickLink(anchor);
    expect(event.defaultPrevented).toBe(true);
    if (opened) expect(bridge.invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: href });
    else expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it('a click on an element inside a link is caught too', async () => {
    view = await mount(<FormattedContent content="[**bold link**](https://example.test)" />);
    const event = clickLink(view.container.querySelector('a strong')!);
    expect(event.defaultPrevented).toBe(true);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
  });
});
