// Every diagram of the built-in demo answers through the real renderer: each design answer
// draws both of its flowcharts without the error view, every node of the source appears within
// the diagram's node budget, and each node has the shape its kind of component asks for.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { open, test, waitFor } from '../harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const folder = path.resolve(here, '../../../public/demo/system-design');
const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'manifest.json'), 'utf8'));

// Node definitions of a flowchart source: id and the shape its brackets ask for. Hexagon and
// cylinder are tried before diamond and rounded, whose opening brackets they start with.
const SHAPES = [
  ['{{', 'hexagon'],
  ['[(', 'cylinder'],
  ['{', 'diamond'],
  ['(', 'rounded'],
  ['[', 'plain'],
];
export function nodesOf(source) {
  const nodes = new Map();
  const body = source
    .replace(/^```mermaid\n/, '')
    .replace(/\n```$/, '')
    .split('\n')
    .slice(1);
  for (const line of body) {
    for (const m of line.matchAll(/([A-Za-z][A-Za-z0-9_]*)(\{\{|\[\(|\{|\(|\[)/g)) {
      const shape = SHAPES.find(([open]) => open === m[2])[1];
      if (!nodes.has(m[1])) nodes.set(m[1], shape);
    }
    for (const m of line.matchAll(/(?:^|-->\s*)([A-Za-z][A-Za-z0-9_]*)\s*(?=-->|$)/g)) {
      if (!nodes.has(m[1])) nodes.set(m[1], undefined);
    }
  }
  return nodes;
}

export default async function demoDiagrams(r) {
  const app = await open(r, { path: '/pages/render.html' });
  try {
    await app.page.waitForFunction(() => typeof window.__render === 'function');
    for (const entry of manifest.demos) {
      await test(`the diagrams of the demo answer ${entry.file} render`, async () => {
        const solution = JSON.parse(fs.readFileSync(path.join(folder, entry.file), 'utf8'));
        await app.page.evaluate(() => window.__render({ content: 'clear' }));
        await waitFor(
          'the previous answer gone',
          async () => (await app.page.locator('.diagram-svg svg').count()) === 0,
        );
        const failures = app.errors.length;
        await app.page.evaluate(
          (s) => window.__render({ solution: s, codeTheme: 'oneDark', themeKey: 'GitHubDark' }),
          solution,
        );
        await waitFor('both diagrams or an error view', async () => {
          const drawn = await app.page.locator('.diagram-svg svg').count();
          const alerts = await app.page.getByRole('alert').count();
          return drawn === 2 || alerts > 0;
        });
        assert.equal(
          await app.page.getByRole('alert').count(),
          0,
          await app.page
            .locator('.diagram-view')
            .allInnerTexts()
            .then((t) => t.join('\n')),
        );
        assert.deepEqual(
          app.errors.slice(failures).filter((e) => !/Content Security Policy/.test(e)),
          [],
        );

        for (const section of ['high_level_diagram', 'detailed_diagram']) {
          const expected = nodesOf(solution[section]);
          const drawn = await app.page.locator(`[data-section="${section}"] .diagram-svg svg`).evaluate((svg) =>
            [...svg.querySelectorAll('g.node')].map((g) => ({
              id: (g.id.match(/flowchart-(.+)-\d+$/) ?? [])[1],
              classes: [...g.classList],
              text: g.textContent.trim(),
            })),
          );
          assert.deepEqual(drawn.map((n) => n.id).sort(), [...expected.keys()].sort(), section);
          if (section === 'high_level_diagram')
            assert.ok(drawn.length >= 5 && drawn.length <= 8, `${drawn.length} nodes`);
          else assert.ok(drawn.length <= 15, `${drawn.length} nodes`);
          for (const node of drawn) {
            assert.ok(node.text.length > 0, `${section}: ${node.id} has no label`);
            const shape = expected.get(node.id);
            if (shape === 'plain') {
              assert.ok(
                !['cylinder', 'hexagon', 'diamond', 'rounded'].some((c) => node.classes.includes(c)),
                `${section}: ${node.id} ${node.classes}`,
              );
            } else if (shape) {
              assert.ok(node.classes.includes(shape), `${section}: ${node.id} should be ${shape}, has ${node.classes}`);
            }
          }
        }
      });
    }
  } finally {
    await app.close();
  }
}
