import { describe, expect, it } from 'vitest';
import { safeDeclarations, styleAttributesToClasses } from './inlineStyles';
import { holdStyleAttributes, restoreStyleAttributes } from './quietLayout';
import { withStyleNonce } from './nonce';

describe('safeDeclarations', () => {
  it.each([
    ['fill:#123 !important;stroke:#456', 'fill: #123 !important; stroke: #456'],
    ['display: table-cell; white-space: nowrap; ', 'display: table-cell; white-space: nowrap'],
    ['font-family: "trebuchet ms", verdana', 'font-family: "trebuchet ms", verdana'],
    ['--my-var: 3px', '--my-var: 3px'],
    // What could close the rule or the style element, or open a comment or an at-rule, goes.
    ['fill: red} body {display:none', ''],
    ['color: red; fill: x</style><script>', 'color: red'],
    ['stroke: blue; fill: /* a */ red', 'stroke: blue'],
    ['fill: \\7d red; color: green', 'color: green'],
    ['color: red; @import: x', 'color: red'],
    ['nonsense; : red; fill:', ''],
  ])('%j keeps %j', (style, kept) => {
    expect(safeDeclarations(style)).toBe(kept);
  });
});

describe('styleAttributesToClasses', () => {
  it('gives equal styles one class and keeps the tags otherwise as they were', () => {
    const svg =
      '<svg id="d1" class="flowchart" style="max-width: 10px;"><g class="node a" style="color:#fff !important">' +
      '<rect style="fill:#000" width="1"/><rect class="" style=\'fill:#000\'/>' +
      '<text title="a > b" style="font-family: &quot;x y&quot;">t</text><path d="M0 0"/></g></svg>';
    const { svg: out, rules } = styleAttributesToClasses(svg, 'd1');
    expect(out).toBe(
      '<svg id="d1" class="flowchart dgs0"><g class="node a dgs1">' +
        '<rect width="1" class="dgs2"/><rect class="dgs2"/>' +
        '<text title="a > b" class="dgs3">t</text><path d="M0 0"/></g></svg>',
    );
    expect(rules).toBe(
      '#d1#d1 .dgs0, #d1#d1.dgs0 { max-width: 10px; } ' +
        '#d1#d1 .dgs1, #d1#d1.dgs1 { color: #fff !important; } ' +
        '#d1#d1 .dgs2, #d1#d1.dgs2 { fill: #000; } ' +
        '#d1#d1 .dgs3, #d1#d1.dgs3 { font-family: "x y"; }',
    );
  });

  it('drops a style with nothing safe in it without a class', () => {
    const { svg, rules } = styleAttributesToClasses('<g style="fill: }"><p style="">x</p></g>', null);
    expect(svg).toBe('<g><p>x</p></g>');
    expect(rules).toBe('');
  });
});

describe('holding style attributes through a parser', () => {
  // Held markup, parsed and written again as a sanitiser does, comes back as it was written.
  it.each([
    ['<g style="fill:red"><rect style="x" width="1"/></g>', '<g style="fill:red"><rect style="x" width="1"/></g>'],
    ['<svg><style>.a{}</style></svg>', '<svg><style>.a{}</style></svg>'],
    ['<text title="style=&quot;x&quot;">style="y"</text>', '<text title="style=&quot;x&quot;">style="y"</text>'],
  ])('%s', (markup, restored) => {
    const held = holdStyleAttributes(markup, '123');
    expect(held).not.toMatch(/<[^>]*\sstyle=/);
    expect(held.match(/<style\b[^>]*>/g) ?? []).toEqual(markup.includes('<style>') ? ['<style nonce="123">'] : []);
    expect(restoreStyleAttributes(held)).toBe(restored);
  });

  // What the renderer wrote into the page while held: the attribute it wrote first, and the style
  // object's value that replaced it, at the attribute's place.
  it.each([
    ['<div data-dg-held-style="color:red" class="a"></div>', '<div style="color:red" class="a"></div>'],
    [
      '<div data-dg-held-style="color:red" class="a" data-dg-dom-style="display: table-cell;"></div>',
      '<div style="display: table-cell;" class="a"></div>',
    ],
    ['<div class="a" style="display: block;"></div>', '<div class="a" style="display: block;"></div>'],
    ['<style nonce="77">.a{}</style>', '<style>.a{}</style>'],
  ])('restores %s', (held, restored) => {
    expect(restoreStyleAttributes(held)).toBe(restored);
  });
});

describe('withStyleNonce', () => {
  it('puts the nonce on style elements without one, and nothing without a nonce', () => {
    expect(withStyleNonce('<svg><style>a</style><style nonce="1">b</style><styles/></svg>', '9')).toBe(
      '<svg><style nonce="9">a</style><style nonce="1">b</style><styles/></svg>',
    );
    expect(withStyleNonce('<style>a</style>', '')).toBe('<style>a</style>');
  });
});
