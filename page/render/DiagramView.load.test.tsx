import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// When a view asks for the diagram renderer's module and the flowchart's own beside it: one whose
// diagram will be drawn asks at mount, so that they are fetched and set up during the pause
// before the render. Each case starts with nothing loaded (a fresh module registry).
const loads = vi.hoisted(() => ({ count: 0, flowchart: 0 }));
const mermaid = vi.hoisted(() => ({
  initialize: vi.fn(),
  render: vi.fn(async () => ({ svg: '<svg xmlns="http://www.w3.org/2000/svg"><text>drawn</text></svg>' })),
}));
vi.mock('mermaid', () => {
  loads.count++;
  return { default: mermaid };
});
// What the flowchart's own modules, asked for beside the renderer, stand for under test.
vi.mock('../testing/emptyModule', () => {
  loads.flowchart++;
  return {};
});

const tooLarge = `flowchart TB\n${Array.from({ length: 130 }, (_, i) => `  N${i} --> N${i + 1}`).join('\n')}`;

beforeEach(() => {
  vi.resetModules();
  loads.count = 0;
  loads.flowchart = 0;
  mermaid.render.mockClear();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('DiagramView asking for the renderer', () => {
  it.each([
    ['a complete diagram asks at mount', 'flowchart LR\n  A[Web] --> B[API]', true],
    ['an incomplete diagram waits for the rest of its source', 'flowchart LR\n  A[Web] -->', false],
    ['a diagram too large to draw never asks', tooLarge, false],
  ])('%s', async (_name, content, asks) => {
    const { DiagramView, DIAGRAM_RENDER_DELAY_MS } = await import('./DiagramView');
    const { mount } = await import('./testRoot');
    const { act } = await import('react');
    const view = await mount(<DiagramView content={content} />);
    await vi.dynamicImportSettled();
    expect([loads.count, loads.flowchart]).toEqual(asks ? [1, 1] : [0, 0]);
    expect(mermaid.render).not.toHaveBeenCalled();
    if (asks) {
      // The pause before the render is kept: the placeholder shows until it is over.
      expect(view.container.textContent).toContain('Rendering diagram...');
      await act(async () => {
        await vi.advanceTimersByTimeAsync(DIAGRAM_RENDER_DELAY_MS);
        await vi.dynamicImportSettled();
      });
      expect(mermaid.render).toHaveBeenCalledTimes(1);
      expect(loads.count).toBe(1);
    }
    await view.unmount();
  });
});
