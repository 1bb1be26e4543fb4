// A theme change recolours a flowchart drawn before instead of laying it out again: the picture
// must be the one a full render in the new theme gives (ids aside), for every shape, edge and
// style a chart can carry, across every theme, and for the built-in demo answers' charts.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { open, test } from '../harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const THEMES = [...fs.readFileSync(path.join(root, 'page/theme/themes.ts'), 'utf8').matchAll(/\{ value: '(\w+)'/g)].map(
  (m) => m[1],
);
const demoFolder = path.join(root, 'public/demo/system-design');
const demos = JSON.parse(fs.readFileSync(path.join(demoFolder, 'manifest.json'), 'utf8')).demos;

// Every kind of node, a subgraph, edge kinds and labels, and the chart's own colours.
const EVERY_SHAPE = `flowchart TB
  Client(Web Client) --> LB{Load Balancer}
  LB -->|"route(req)"| API[API Service<br>- auth<br>- rate limit]
  API -.-> Cache[(Redis Cache)]
  API ==> Queue{{Kafka Queue}}
  subgraph Workers [Worker pool]
    direction LR
    W1([Stadium worker]) --> W2[[Subroutine]]
    W2 --> W3[/Parallelogram/]
    W3 --> W4[\\Trapezoid/]
    W4 --> W5((Circle))
    W5 --> W6>Flag]
    W6 --> W7(((Double circle)))
    W7 --> W8@{ shape: doc, label: "Document" }
  end
  Queue -- consume --> W1
  W8 --o Store[(Postgres DB)]
  W8 --x Dead[Dead letters]
  classDef hot fill:#ff000033,stroke:#aa0000,stroke-width:3px,color:#112233
  class Dead hot
  style Store fill:#445566,stroke:#778899
  linkStyle 0 stroke:#00aa00,stroke-width:4px`;

function chartOf(block) {
  return block.replace(/^```mermaid\n/, '').replace(/\n```\s*$/, '');
}

// Ids are random per render, and so are the points along the straight sides of some shapes'
// outlines. Quoted values (and the markup between them) on which two full renders agree must be
// the same in the recoloured picture; returns the first that is not, with what stands before it.
function firstDifference(recoloured, full, again) {
  const pieces = (svg) => {
    const id = /<svg\b[^>]*?\sid="([\w-]+)"/.exec(svg)?.[1];
    return (id ? svg.split(id).join('ID') : svg).split(/("[^"]*")/);
  };
  const [r, a, b] = [recoloured, full, again].map(pieces);
  if (r.length !== a.length || a.length !== b.length) return `piece counts ${r.length}, ${a.length}, ${b.length}`;
  const i = r.findIndex((t, k) => a[k] === b[k] && t !== a[k]);
  return i < 0
    ? null
    : `${JSON.stringify(r[i])} instead of ${JSON.stringify(a[i])} after ${JSON.stringify(a.slice(Math.max(0, i - 6), i).join(''))}`;
}

export default async function diagramRecolour(r) {
  const app = await open(r, { path: '/pages/render.html' });
  const draw = (code, theme, direction) =>
    app.page.evaluate(([c, t, d]) => window.__diagrams.draw(c, t, d), [code, theme, direction]);
  const render = (code, theme, direction) =>
    app.page.evaluate(([c, t, d]) => window.__diagrams.render(c, t, d), [code, theme, direction]);
  const forget = () => app.page.evaluate(() => window.__diagrams.forget());

  // Draws the chart in the first theme, then in each next one as a theme change would, and checks
  // each picture against full renders in that theme. Each theme starts from the picture the one
  // before gave, so recolours are taken from recoloured pictures too. Returns the themes the
  // chart was recoloured into (the others were laid out again).
  // Charts whose shapes have no random outline points need one full render to compare with.
  async function checkChain(code, themes, { direction, fullRenders = 2 } = {}) {
    const recoloured = [];
    await forget();
    await draw(code, themes[0], direction);
    for (const theme of themes.slice(1)) {
      const changed = await draw(code, theme, direction);
      if (changed.rendered.length === 1 && !changed.rendered[0].includes('-->')) recoloured.push(theme);
      const full = await render(code, theme, direction);
      const again = fullRenders > 1 ? await render(code, theme, direction) : full;
      assert.equal(firstDifference(changed.svg, full, again), null, `${theme}: the picture differs from a full render`);
    }
    return recoloured;
  }

  try {
    await test('a chart with every kind of node, edge and own colour recolours into each theme exactly as it renders', async () => {
      const recoloured = await checkChain(EVERY_SHAPE, THEMES);
      // Half the themes give two of the chart's classes one colour (accent and info): the node's
      // classes tell which it is.
      assert.deepEqual(recoloured, THEMES.slice(1));
    });

    await test('a chart drawn in a new direction is laid out again, not recoloured', async () => {
      await forget();
      await draw(EVERY_SHAPE, 'Nord', 'TB');
      const turned = await draw(EVERY_SHAPE, 'Nord', 'LR');
      assert.ok(
        turned.rendered.some((s) => s.includes('-->')),
        'the chart was laid out',
      );
    });

    await test('a sequence diagram is rendered again on a theme change', async () => {
      const code = 'sequenceDiagram\n  Client->>API: GET /feed\n  API-->>Client: 200';
      await forget();
      await draw(code, 'Nord');
      const changed = await draw(code, 'Paper');
      assert.deepEqual(
        changed.rendered.map((s) => s.split('\n')[0]),
        ['sequenceDiagram'],
      );
    });

    await test('a class definition sharing its line with another statement makes the chart render again', async () => {
      const code = 'flowchart LR\n  A[Reader] --> B[Writer]; classDef own fill:#102030\n  class A own';
      await forget();
      await draw(code, 'Nord');
      const changed = await draw(code, 'Paper');
      assert.ok(
        changed.rendered.some((s) => s.includes('-->')),
        'the chart was laid out',
      );
    });

    await test("the demo answers' charts recolour from a dark theme to a light and a high-contrast one exactly as they render", async () => {
      for (const entry of demos) {
        const solution = JSON.parse(fs.readFileSync(path.join(demoFolder, entry.file), 'utf8'));
        for (const field of ['high_level_diagram', 'detailed_diagram']) {
          const recoloured = await checkChain(chartOf(solution[field]), ['GitHubDark', 'Paper', 'HighContrastYellow'], {
            fullRenders: 1,
          });
          assert.deepEqual(recoloured, ['Paper', 'HighContrastYellow'], `${entry.file} ${field}`);
        }
      }
    });
  } finally {
    await app.close();
  }
}
