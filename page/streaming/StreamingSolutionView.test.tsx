import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { cleanup, render } from '../testing/render';
import { StreamingSolutionFromStore, StreamingSolutionView } from './StreamingSolutionView';
import { createTextStore } from './streamStore';

// Plain (not memoised) stand-ins that count their renders by content, so a test sees which
// sections drew again.
const drawn = vi.hoisted(() => new Map<string, number>());
vi.mock('../render/FormattedContent', () => ({
  FormattedContent: ({ content }: { content: string }) => {
    drawn.set(content, (drawn.get(content) ?? 0) + 1);
    return <span className="md">{content}</span>;
  },
}));
vi.mock('../render/CodeBlock', () => ({
  CodeBlock: ({ code }: { code: string }) => {
    drawn.set(`code:${code}`, (drawn.get(`code:${code}`) ?? 0) + 1);
    return <pre>{code}</pre>;
  },
}));

afterEach(() => {
  cleanup();
  drawn.clear();
});

const headings = (root: HTMLElement) => [...root.querySelectorAll('h2')].map((h) => h.textContent);
const view = (content: string, mode: 'coding' | 'system-design' = 'coding') => (
  <StreamingSolutionView streamingContent={content} mode={mode} />
);

describe('StreamingSolutionView', () => {
  it.each([
    ['', '0KB'],
    ['   ', '0KB'],
    ['Sorry, ' + 'x'.repeat(3000), '3KB'],
  ])('shows the placeholder until a partial parses (%#)', (content, size) => {
    const r = render(view(content));
    expect(r.container.textContent).toBe(`Writing...${size}`);
    expect(r.container.querySelector('.capture-spinner')).not.toBeNull();
  });

  it('shows the first section from its first characters, with the cursor while streaming', () => {
    const r = render(view('{"code": "def f'));
    expect(headings(r.container)).toEqual(['Code']);
    expect(r.container.querySelector('pre')!.textContent).toBe('def f');
    expect(r.container.querySelector('.streaming-cursor')).not.toBeNull();
    expect(r.container.querySelector('section')!.className).toBe('streaming-breathing');
  });

  it('keeps the last good partial when a step cannot be repaired, and forgets it when cleared', () => {
    const r = render(view('{"code": "x", "complexity": {"time": "O(n)"'));
    expect(headings(r.container)).toEqual(['Code', 'Complexity']);
    r.rerender(view('{"code": "x", "complexity": {"time": "O(n)", "ti'));
    expect(headings(r.container)).toEqual(['Code', 'Complexity']);
    expect(r.container.textContent).toContain('O(n)');
    r.rerender(view(''));
    expect(r.container.textContent).toBe('Writing...0KB');
  });

  it('draws coding sections in order and drops the cursor once the answer is complete', () => {
    const full = JSON.stringify({
      code: 'x = 1',
      complexity: { time: 'O(1)', time_explanation: 'a', space: 'O(1)', space_explanation: 'b' },
      edge_cases: ['none'],
      assumptions: [],
      explanation: 'one line',
    });
    const r = render(view(full));
    expect(headings(r.container)).toEqual(['Code', 'Complexity', 'Explanation', 'Edge Cases']);
    expect(r.container.querySelector('.streaming-cursor')).toBeNull();
    expect(r.container.textContent).toContain('one line');
  });

  it('redraws only the section that grew', () => {
    const step1 = '{"title": "Chat", "problem_statement": "Design a chat", "functional_requirements": ["send"';
    const r = render(view(step1, 'system-design'));
    const before = new Map(drawn);
    r.rerender(view(step1 + ', "recei', 'system-design'));
    expect(drawn.get('Chat')).toBe(before.get('Chat'));
    expect(drawn.get('Design a chat')).toBe(before.get('Design a chat'));
    expect((drawn.get('recei') ?? 0) + (drawn.get('send') ?? 0)).toBeGreaterThan(before.get('send') ?? 0);
  });

  it('redraws only the last block of a growing list, and keeps its items in one list', () => {
    const items = Array.from({ length: 70 }, (_, i) => `item ${i}`);
    const prefix = '{"title": "T", "problem_statement": "P", "functional_requirements": ';
    const r = render(view(prefix + JSON.stringify(items).slice(0, -1), 'system-design'));
    const before = new Map(drawn);
    r.rerender(view(prefix + JSON.stringify([...items, 'item 70']).slice(0, -1), 'system-design'));
    const redrawn = items.filter((item) => drawn.get(item) !== before.get(item));
    expect(redrawn).toEqual(items.slice(64));
    const list = r.container.querySelector('[data-section="functional_requirements"] ul')!;
    expect([...list.children].map((li) => li.textContent)).toEqual([...items, 'item 70']);
  });

  it('follows the gap rules: one missing section is bridged, two in a row hide the rest', () => {
    const base = {
      title: 'T',
      problem_statement: 'P',
      functional_requirements: ['f'],
      non_functional_requirements: ['n'],
    };
    const one = JSON.stringify({ ...base, capacity_estimation: ['c'] });
    const r = render(view(one, 'system-design'));
    expect(headings(r.container)).toEqual([
      'Title',
      'Problem Statement',
      'Functional Requirements',
      'Non-Functional Requirements',
      'Capacity Estimation',
    ]);
    r.rerender(view(JSON.stringify({ ...base, assumptions: ['a'] }), 'system-design'));
    expect(headings(r.container)).toEqual([
      'Title',
      'Problem Statement',
      'Functional Requirements',
      'Non-Functional Requirements',
    ]);
  });

  it('puts the group header before a visible group and shows the cursor only in cursor sections', () => {
    const text = JSON.stringify({
      title: 'T',
      problem_statement: 'P',
      functional_requirements: ['f'],
      non_functional_requirements: ['n'],
      out_of_scope: ['o'],
      capacity_estimation: ['c'],
      assumptions: ['a'],
      data_model: 'users',
    });
    const r = render(view(text, 'system-design'));
    expect(r.container.querySelector('.section-group-header')!.textContent).toBe('Core Design');
    const withCursor = [...r.container.querySelectorAll('section')]
      .filter((s) => s.querySelector('.design-streaming-cursor'))
      .map((s) => s.getAttribute('data-section'));
    expect(withCursor).toEqual(['functional_requirements', 'non_functional_requirements']);
  });

  it('reads the text from a store without the parent drawing again', () => {
    const store = createTextStore();
    let parentRenders = 0;
    function Parent() {
      parentRenders++;
      return <StreamingSolutionFromStore store={store} mode="coding" />;
    }
    const r = render(<Parent />);
    act(() => store.set('{"code": "a'));
    act(() => store.set('{"code": "ab'));
    expect(r.container.querySelector('pre')!.textContent).toBe('ab');
    expect(parentRenders).toBe(1);
  });
});
