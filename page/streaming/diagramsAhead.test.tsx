import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { closedDiagramBlocks } from './diagramsAhead';
import { StreamingSolutionFromStore } from './StreamingSolutionView';
import { createTextStore } from './streamStore';
import { forgetDiagrams } from '../render/diagram/svgCache';
import { forgetDiagramConfiguration } from '../render/diagram/renderer';
import { mount, waitFor, type Mounted } from '../render/testRoot';

const mermaid = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn<(id: string, source: string) => Promise<{ svg: string }>>(),
}));
vi.mock('mermaid', () => ({ default: mermaid }));

const fence = (body: string) => '```mermaid\n' + body + '\n```';
// The sections before the first diagram filled, so that the streamed view walks up to it.
const design = (fields: Record<string, string>) =>
  JSON.stringify(
    {
      title: 'Chat',
      problem_statement: 'Design chat.',
      functional_requirements: ['Send'],
      non_functional_requirements: ['Fast'],
      out_of_scope: ['Video'],
      capacity_estimation: ['1k rps'],
      assumptions: ['One region'],
      data_model: 'users: id',
      api_design: 'POST /send',
      ...fields,
    },
    null,
    2,
  );

describe('closedDiagramBlocks', () => {
  it.each([
    [
      'a closed block of a diagram section, with the direction',
      design({ high_level_diagram: fence('graph TD\nA-->B') }),
      [{ content: 'graph TD\nA-->B', direction: 'LR' }],
    ],
    [
      'a block in a text section, without it',
      design({ problem_statement: 'Intro\n\n' + fence('graph TD\nC-->D') }),
      [{ content: 'graph TD\nC-->D', direction: undefined }],
    ],
    [
      'two blocks of one section in order',
      design({ detailed_diagram: fence('graph TD\nA-->B') + '\n\nThen:\n\n' + fence('graph TD\nE-->F') }),
      [
        { content: 'graph TD\nA-->B', direction: 'LR' },
        { content: 'graph TD\nE-->F', direction: 'LR' },
      ],
    ],
    [
      'a block still open where the text ends',
      design({}).slice(0, -2) + ',\n  "detailed_diagram": "```mermaid\\ngraph TD\\nA-->B\\n``',
      [],
    ],
    ['a code section holding a fence', design({ data_model: fence('graph TD\nA-->B') }), []],
    ['no answer yet', '', []],
  ])('%s', (_name, text, expected) => {
    expect(closedDiagramBlocks(text, 'LR')).toEqual(expected);
  });
});

describe('drawing ahead of the typewriter', () => {
  let view: Mounted | undefined;
  let theme: HTMLStyleElement;
  beforeEach(() => {
    forgetDiagrams();
    forgetDiagramConfiguration();
    mermaid.initialize.mockReset();
    mermaid.render.mockReset();
    mermaid.render.mockImplementation(async (id, source) => ({
      svg: `<svg id="${id}" xmlns="http://www.w3.org/2000/svg"><text>${source.split('\n')[0]}</text></svg>`,
    }));
    // As in the page, a theme applies, so the colours read once are known without a style read.
    theme = document.createElement('style');
    theme.textContent = ':root { --theme-bg: #123456; }';
    document.head.append(theme);
  });
  afterEach(async () => {
    await view?.unmount();
    view = undefined;
    theme.remove();
  });

  it('lays out a diagram closed in the received text without showing it, and shows it at once when the typewriter reaches it', async () => {
    const full = design({
      high_level_diagram: fence('graph TD\nA[Web Client] --> B[Chat API]'),
      architecture_walkthrough: 'Then the rest.',
    });
    const shownUpTo = full.indexOf('```mermaid') + 12;
    const shown = createTextStore(full.slice(0, shownUpTo));
    const received = createTextStore(full);
    const streamed = (
      <StreamingSolutionFromStore
        store={shown}
        received={received}
        mode="system-design"
        diagramDirection="LR"
        themeKey="One"
      />
    );
    view = await mount(streamed);
    await waitFor(() => expect(mermaid.render).toHaveBeenCalledTimes(1));
    // Settle the render; the view still shows the placeholder of the open block.
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(view.container.querySelector('.diagram-svg svg')).toBeNull();
    expect(view.container.textContent).toContain('Rendering diagram...');
    await act(async () => shown.set(full));
    expect(view.container.querySelector('.diagram-svg svg')).not.toBeNull();
    expect(mermaid.render).toHaveBeenCalledTimes(1);
  });

  it('draws each closed diagram once however often the text grows, and nothing in coding mode', async () => {
    const received = createTextStore('');
    const shown = createTextStore('{"code": "x"');
    view = await mount(
      <StreamingSolutionFromStore store={shown} received={received} mode="system-design" diagramDirection="LR" />,
    );
    const body = design({ high_level_diagram: fence('graph TD\nA-->B') });
    await act(async () => received.set(body.slice(0, -2)));
    await act(async () => received.set(body.slice(0, -2) + ',\n  "architecture_walkthrough": "More text"'));
    await act(async () =>
      received.set(body.slice(0, -2) + ',\n  "architecture_walkthrough": "More text ```inline``` and more"'),
    );
    await waitFor(() => expect(mermaid.render).toHaveBeenCalledTimes(1));
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(mermaid.render).toHaveBeenCalledTimes(1);
    await view.unmount();
    const coding = createTextStore(body);
    view = await mount(<StreamingSolutionFromStore store={shown} received={coding} mode="coding" />);
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    expect(mermaid.render).toHaveBeenCalledTimes(1);
  });
});
