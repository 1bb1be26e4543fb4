import { afterEach, describe, expect, it, vi } from 'vitest';
import { CodingAnswerView, DesignAnswerView, visibleCodingSections } from './AnswerViews';
import { DesignSection } from './DesignSection';
import { codingAnswer, designAnswer } from './fixtures';
import { mount, type Mounted } from '../render/testRoot';

// Every draw of a section draws its heading: counting headings counts section renders.
const headingDraws = vi.hoisted(() => [] as string[]);
vi.mock('./SectionHeading', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./SectionHeading')>();
  return {
    ...actual,
    DesignHeading: (props: Parameters<typeof actual.DesignHeading>[0]) => {
      headingDraws.push(props.label);
      return actual.DesignHeading(props);
    },
  };
});
vi.mock('mermaid', () => ({ default: { initialize: vi.fn(), render: vi.fn(async () => ({ svg: '<svg></svg>' })) } }));

let view: Mounted | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const headings = (v: Mounted) =>
  [...v.container.querySelectorAll('h2, .section-group-header')].map((h) => h.textContent);

describe('coding answer', () => {
  it.each([
    ['normal', ['code', 'complexity', 'explanation', 'edge_cases', 'assumptions']],
    [undefined, ['code', 'complexity', 'explanation', 'edge_cases', 'assumptions']],
    ['explanatory', ['code', 'complexity', 'explanation', 'edge_cases', 'assumptions']],
    ['Clean', ['code', 'complexity', 'explanation', 'edge_cases', 'assumptions']],
    ['clean', ['code', 'complexity']],
  ])('verbosity %s shows %j', (verbosity, keys) => {
    expect(visibleCodingSections(codingAnswer, verbosity)).toEqual(keys);
  });

  it('leaves out empty lists', () => {
    expect(visibleCodingSections({ ...codingAnswer, explanation: [], assumptions: [] })).toEqual([
      'code',
      'complexity',
      'edge_cases',
    ]);
  });

  it('draws every section in order with the sizes of the base size', async () => {
    view = await mount(<CodingAnswerView solution={codingAnswer} codeTheme="dracula" codeLanguage="python" />);
    expect(headings(view)).toEqual(['Code', 'Complexity', 'Explanation', 'Edge Cases', 'Assumptions']);
    const [code, second] = [...view.container.querySelectorAll('h2')] as HTMLElement[];
    expect(code.style.fontSize).toBe('1rem');
    expect(code.style.marginTop).toBe('0px');
    expect(second.style.marginTop).toBe('12px');
    const complexity = view.container.querySelector('[data-section="complexity"]')!;
    expect(complexity.textContent).toContain('Time complexity: O(n)');
    expect((complexity.querySelector('strong') as HTMLElement).textContent).toBe('O(n)');
    expect((complexity.querySelector('.formatted-content') as HTMLElement).style.fontSize).toBe('0.786rem');
    const list = view.container.querySelector('[data-section="edge_cases"] ul') as HTMLElement;
    expect(list.style.fontSize).toBe('0.857rem');
    expect(list.querySelectorAll('li')).toHaveLength(2);
  });

  it('a missing complexity part leaves out its line', async () => {
    const { time: _t, space_explanation: _s, ...rest } = codingAnswer.complexity;
    view = await mount(
      <CodingAnswerView
        solution={{ ...codingAnswer, complexity: rest as typeof codingAnswer.complexity }}
        codeTheme="oneDark"
      />,
    );
    const text = view.container.querySelector('[data-section="complexity"]')!.textContent!;
    expect(text).not.toContain('Time complexity:');
    expect(text).toContain('One pass');
    expect(text).toContain('Space complexity: O(n)');
    expect(text).not.toContain('The map holds');
  });
});

describe('design answer', () => {
  it('draws the sections in order with the group headers', async () => {
    view = await mount(<DesignAnswerView solution={designAnswer} codeTheme="githubLight" />);
    expect(headings(view)).toEqual([
      'Title',
      'Problem Statement',
      'Functional Requirements',
      'Non-Functional Requirements',
      'Out of Scope',
      'Capacity Estimation',
      'Core Design',
      'Data Model',
      'API Design',
      'High-Level Architecture',
      'Architecture Walkthrough',
      'Depth',
      'Deep Dives',
      'Detailed Architecture',
      'Reliability & Ops',
      'Scaling Strategy',
    ]);
    const h2 = view.container.querySelector('h2') as HTMLElement;
    expect(h2.style.fontSize).toBe('1.143rem');
  });

  it('keeps the Depth header without deep dives, followed by the detailed diagram', async () => {
    view = await mount(
      <DesignAnswerView
        solution={{ ...designAnswer, deep_dives: [], out_of_scope: [], reliability_operations: [] }}
        codeTheme="oneDark"
      />,
    );
    const list = headings(view);
    expect(list.slice(list.indexOf('Depth'), list.indexOf('Depth') + 2)).toEqual(['Depth', 'Detailed Architecture']);
    expect(list).not.toContain('Out of Scope');
    expect(list).not.toContain('Reliability & Ops');
  });

  it('draws the data model block body as YAML without line numbers', async () => {
    view = await mount(<DesignAnswerView solution={designAnswer} codeTheme="oneDark" />);
    const section = view.container.querySelector('[data-section="data_model"]')!;
    const pre = section.querySelector('pre')!;
    expect(pre.dataset.language).toBe('yaml');
    expect(pre.textContent).toBe('Url:  code: string  target: string');
    expect(section.querySelector('.line-number')).toBeNull();
    expect(view.container.querySelector('[data-section="api_design"] pre[data-language="http"]')?.textContent).toBe(
      'POST /urls HTTP/1.1',
    );
  });

  it('makes a requirement text of three lines three bullets', async () => {
    const solution = {
      ...designAnswer,
      functional_requirements: 'Shorten URLs\n\n- Redirect quickly\n  Expire links' as unknown as string[],
    };
    view = await mount(<DesignAnswerView solution={solution} codeTheme="oneDark" />);
    const items = [...view.container.querySelectorAll('[data-section="functional_requirements"] li')].map(
      (li) => li.textContent,
    );
    expect(items).toEqual(['Shorten URLs', 'Redirect quickly', 'Expire links']);
  });

  it('numbers the options of a deep dive', async () => {
    view = await mount(<DesignAnswerView solution={designAnswer} codeTheme="oneDark" />);
    const text = view.container.querySelector('[data-section="deep_dives"]')!.textContent!;
    expect(text).toContain(
      'Options: 1. Hashing — Hash the URL (collisions) 2. Counter — Global counter (coordination) 3. Ranges',
    );
    expect(text).toContain('Chosen: Ranges');
    expect(text).toContain('Risk: Range server outage');
  });

  // Bold text inside a wrapped field once paired with the wrapping marks and left stray asterisks.
  it.each([
    [
      'a trade-off with bold figures',
      {
        deep_dives: [
          {
            title: 'Hot keys',
            bottleneck: 'one shard',
            chosen: 'Salted keys',
            residual_risk: 'skew',
            options: [
              { name: 'Salted keys', description: 'Spread the load', tradeoff: 'adds ~**1 minute** delay' },
              {
                name: 'Pre-aggregate',
                description: 'Sum first',
                tradeoff: 'cuts volume ~**100x**; raw events go to S3',
              },
            ],
          },
        ],
      },
      'deep_dives',
      ['Salted keys', 'Pre-aggregate', '1 minute', '100x'],
      ['(adds ~1 minute delay)', '(cuts volume ~100x; raw events go to S3)'],
    ],
    [
      'a name with bold text',
      {
        deep_dives: [
          {
            title: 'T',
            bottleneck: 'b',
            chosen: 'c',
            residual_risk: 'r',
            options: [{ name: 'Slot **migration**', description: 'move keys', tradeoff: '~**+0.3 ms** p99' }],
          },
        ],
      },
      'deep_dives',
      ['Slot migration', 'migration', '+0.3 ms'],
      ['(~+0.3 ms p99)'],
    ],
    [
      'an evolution label with bold text',
      { evolution_scaling: [{ inflection_point: '**10x** users', current_limitation: 'one DB', evolution: 'shard' }] },
      'evolution_scaling',
      ['10x users:', '10x'],
      [],
    ],
  ])('%s renders without stray marks, the wrapping emphasis kept', async (_name, patch, section, bold, italic) => {
    view = await mount(
      <DesignAnswerView solution={{ ...designAnswer, ...patch } as typeof designAnswer} codeTheme="oneDark" />,
    );
    const el = view.container.querySelector(`[data-section="${section}"]`)!;
    expect(el.textContent).not.toContain('*');
    const texts = (sel: string) => [...el.querySelectorAll(sel)].map((e) => e.textContent);
    for (const b of bold) expect(texts('strong')).toContain(b);
    expect(texts('em')).toEqual(italic);
  });

  it('draws reliability and evolution entries', async () => {
    view = await mount(<DesignAnswerView solution={designAnswer} codeTheme="oneDark" />);
    expect(view.container.querySelector('[data-section="reliability_operations"] dt')!.textContent!.trim()).toBe(
      'Redirect — latency',
    );
    expect(view.container.querySelector('[data-section="reliability_operations"] dd')!.textContent!.trim()).toBe(
      'SLO: p99 < 50 ms · Mitigation: serve from cache',
    );
    expect(view.container.querySelector('[data-section="evolution_scaling"]')!.textContent).toContain(
      '10k rps: single DB → shard by code',
    );
  });
});

describe('sections while streaming', () => {
  it('draws a section again only when its content changed', async () => {
    const draw = (items: string[], text: string) => (
      <>
        <DesignSection
          sectionName="functional_requirements"
          label="List"
          content={items}
          fontSize={12}
          isFirst={false}
          isSSS
          isStreaming
        />
        <DesignSection
          sectionName="problem_statement"
          label="Text"
          content={text}
          fontSize={12}
          isFirst
          isSSS={false}
          isStreaming
        />
      </>
    );
    view = await mount(draw(['a', 'b'], 'Design'));
    headingDraws.length = 0;
    await view.rerender(draw(['a', 'b'], 'Design a'));
    expect(headingDraws).toEqual(['Text']);
    headingDraws.length = 0;
    await view.rerender(draw(['a', 'b', 'c'], 'Design a'));
    expect(headingDraws).toEqual(['List']);
  });

  it('shows the cursor and the streaming classes only while streaming', async () => {
    view = await mount(
      <DesignSection
        sectionName="architecture_walkthrough"
        label="Architecture Walkthrough"
        content={['x']}
        fontSize={12}
        isFirst={false}
        isSSS
        isStreaming
      />,
    );
    expect(view.container.querySelector('section.streaming-breathing .streaming-content')).not.toBeNull();
    expect(view.container.querySelector('.design-streaming-cursor')).not.toBeNull();
    await view.rerender(
      <DesignSection
        sectionName="architecture_walkthrough"
        label="Architecture Walkthrough"
        content={['x']}
        fontSize={12}
        isFirst={false}
        isSSS
        isStreaming={false}
      />,
    );
    expect(view.container.querySelector('.design-streaming-cursor')).toBeNull();
    await view.rerender(
      <DesignSection
        sectionName="architecture_walkthrough"
        label="Architecture Walkthrough"
        content={['x']}
        fontSize={12}
        isFirst={false}
      />,
    );
    expect(view.container.querySelector('.streaming-breathing')).toBeNull();
  });
});
