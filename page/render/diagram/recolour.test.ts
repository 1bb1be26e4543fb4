import { describe, expect, it } from 'vitest';
import { recolouredSvg, styleSource } from './recolour';

// A picture shaped as the renderer draws a flowchart: its sheet, the chart's groups, then the
// theme's definitions after them.
const picture = (id: string, sheet: string, chart: string, gradient: string) =>
  `<svg id="${id}" class="flowchart"><style>#${id}{fill:${sheet};}</style><g><g class="root">${chart}</g></g><linearGradient id="${id}-gradient"><stop stop-color="${gradient}"></stop></linearGradient></svg>`;
const node = (id: string, classes: string, fill: string, stroke: string) =>
  `<g class="node ${classes}" id="${id}"><rect style="fill:${fill} !important;stroke:${stroke} !important"></rect><g class="label"><span>x</span></g></g>`;

// The old theme gives both classes one stroke colour (#222222); the new one two.
const source = (fill: string, stroke: string, hotFill: string, hotStroke: string) =>
  `flowchart LR\n  classDef default fill:${fill},stroke:${stroke}\n  classDef hot fill:${hotFill},stroke:${hotStroke}\n  A[Reader]:::hot --> B[Writer]`;
const oldSource = source('#111111', '#222222', '#333333', '#222222');
const newSource = source('#aaaaaa', '#bbbbbb', '#cccccc', '#dddddd');
const chart = (id: string, [fill, stroke, hotFill, hotStroke]: string[]) =>
  `${node(`${id}-A`, 'default hot', hotFill, hotStroke)}${node(`${id}-B`, 'default', fill, stroke)}`;
const drawn = {
  id: 'mermaid-1-old',
  source: oldSource,
  svg: picture(
    'mermaid-1-old',
    '#000001',
    chart('mermaid-1-old', ['#111111', '#222222', '#333333', '#222222']),
    '#000002',
  ),
};
const sheet = { id: 'mermaid-2-sheet', svg: picture('mermaid-2-sheet', '#ffff01', '', '#ffff02') };

describe('recolouredSvg', () => {
  it("swaps the colours by each node's classes, takes the theme's parts from the sheet, and names everything by the new id", () => {
    expect(recolouredSvg(drawn, { id: 'mermaid-3-new', source: newSource }, sheet)).toBe(
      picture(
        'mermaid-3-new',
        '#ffff01',
        chart('mermaid-3-new', ['#aaaaaa', '#bbbbbb', '#cccccc', '#dddddd']),
        '#ffff02',
      ),
    );
  });

  it.each([
    [
      'one old colour that becomes two new ones outside a node',
      { ...drawn, svg: drawn.svg.replace('<g class="root">', '<g class="root"><path stroke="#222222"></path>') },
      newSource,
    ],
    [
      'a colour in the chart that the source does not give',
      { ...drawn, svg: drawn.svg.replace('fill:#111111', 'fill:#444444') },
      newSource,
    ],
    [
      'a node colour the source also writes outside its classes',
      { ...drawn, source: `${oldSource}\n  style B stroke:#222222` },
      `${newSource}\n  style B stroke:#222222`,
    ],
    ['sources that differ in more than colours', drawn, newSource.replace('Writer', 'Store')],
    ['a picture without a style sheet', { ...drawn, svg: '<svg><g></g></svg>' }, newSource],
  ])('gives up on %s', (_case, before, next) => {
    expect(recolouredSvg(before, { id: 'mermaid-3-new', source: next }, sheet)).toBeNull();
  });
});

describe('styleSource', () => {
  it.each([
    [
      'keeps the header and the class definitions',
      'flowchart TD\n  classDef a fill:#111\n  A --> B\n  classDef b stroke:#222',
      'flowchart TD\n  classDef a fill:#111\n  classDef b stroke:#222',
    ],
    ['skips leading comments for the header', '%% drawn by hand\ngraph LR\n  A --> B', 'graph LR'],
    ['has nothing for other diagrams', 'sequenceDiagram\n  A->>B: hi', null],
    ['has nothing when a class definition shares its line', 'flowchart TD\n  A --> B; classDef a fill:#111', null],
    [
      'has nothing when a class definition ends in another statement',
      'flowchart TD\n  classDef a fill:#111; A --> B',
      null,
    ],
  ])('%s', (_case, input, expected) => {
    expect(styleSource(input)).toBe(expected);
  });
});
