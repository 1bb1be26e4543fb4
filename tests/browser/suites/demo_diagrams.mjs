// Every diagram of the built-in demo answers through the real renderer: each design answer
// draws both of its flowcharts without the error view and without a report of the page's
// security policy, every node of the source appears within the diagram's node budget, and each
// node has the shape its kind of component asks for.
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
  // The policy's reports arrive after the fact; an image the policy refuses, asked for now, is
  // reported after every earlier report, so the reports up to it are all there are so far.
  const reports = () =>
    app.page.evaluate(async () => {
      const marker = `http://policy-marker-${window.__markers++}.invalid/`;
      await new Promise((resolve) => {
        window.__onMarker = (url) => url.startsWith(marker) && resolve();
        new Image().src = marker;
      });
      return [...window.__reports];
    });
  try {
    await app.page.waitForFunction(() => typeof window.__render === 'function');
    await app.page.evaluate(() => {
      window.__reports = [];
      window.__markers = 0;
      document.addEventListener('securitypolicyviolation', (e) => {
        if (e.blockedURI.includes('policy-marker-')) window.__onMarker(e.blockedURI);
        else window.__reports.push(`${e.violatedDirective}: ${e.sourceFile}:${e.lineNumber}`);
      });
    });
    for (const entry of manifest.demos) {
      await test(`the diagrams of the demo answer ${entry.file} render`, async () => {
        const solution = JSON.parse(fs.readFileSync(path.join(folder, entry.file), 'utf8'));
        await app.page.evaluate(() => window.__render({ content: 'clear' }));
        await waitFor(
          'the previous answer gone',
          async () => (await app.page.locator('.diagram-svg svg').count()) === 0,
        );
        const failures = app.errors.length;
        const reported = (await reports()).length;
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
          app.errors.slice(failures).filter((e) => !e.includes('policy-marker-')),
          [],
        );
        assert.deepEqual((await reports()).slice(reported), []);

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

    const first = JSON.parse(fs.readFileSync(path.join(folder, manifest.demos[0].file), 'utf8'));
    const body = (fenced) => fenced.replace(/^```mermaid\n/, '').replace(/\n```$/, '');

    await test('the renderer gives the same picture with its style writes held from the page', async () => {
      for (const [i, section] of ['high_level_diagram', 'detailed_diagram'].entries()) {
        const id = `mermaid-1-held-${i}`;
        const before = (await reports()).length;
        const held = await app.page.evaluate(
          ([c, d]) => window.__diagrams.renderedAs(c, d, true),
          [body(first[section]), id],
        );
        assert.deepEqual((await reports()).slice(before), [], section);
        const plain = await app.page.evaluate(
          ([c, d]) => window.__diagrams.renderedAs(c, d, false),
          [body(first[section]), id],
        );
        assert.match(plain, /<style>/);
        assert.match(plain, /\sstyle="/);
        assert.equal(held, plain, section);
      }
    });

    await test('a drawn diagram shows the looks its renderer wrote as style attributes', async () => {
      await app.page.evaluate(() => window.__render({ content: 'clear' }));
      await waitFor('the previous answer gone', async () => (await app.page.locator('.diagram-svg svg').count()) === 0);
      await app.page.evaluate(
        (s) => window.__render({ solution: s, codeTheme: 'oneDark', themeKey: 'GitHubDark' }),
        first,
      );
      await waitFor('both diagrams', async () => (await app.page.locator('.diagram-svg svg').count()) === 2);
      const look = await app.page.evaluate(() => {
        const svg = document.querySelector('[data-section="high_level_diagram"] .diagram-svg svg');
        const label = getComputedStyle(svg.querySelector('g.node foreignObject div'));
        const cylinder = svg.querySelector('g.node.cylinder path, g.node.cylinder rect');
        const danger = getComputedStyle(document.documentElement).getPropertyValue('--theme-danger').trim();
        const probe = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
        probe.style.fill = `${danger}33`;
        svg.append(probe);
        const expected = getComputedStyle(probe).fill;
        probe.remove();
        return {
          styled: svg.querySelectorAll('[style]').length,
          label: [label.display, label.whiteSpace, label.textAlign],
          cylinder: cylinder && getComputedStyle(cylinder).fill,
          expected,
        };
      });
      assert.equal(look.styled, 0);
      assert.deepEqual(look.label, ['table-cell', 'nowrap', 'center']);
      assert.equal(look.cylinder, look.expected);
    });
  } finally {
    await app.close();
  }
}
