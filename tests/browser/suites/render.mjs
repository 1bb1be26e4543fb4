// Answer rendering in the browser: complete coding and design answers section by section,
// diagrams through the real renderer (themed colours, node shapes, the error view and Retry),
// code themes, Copy All and links that never navigate the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { colourOf, nextFrames, open, test, waitFor } from '../harness.mjs';
import { codingAnswer, designAnswer, CODING_TITLES, DESIGN_TITLES } from '../render-answers.mjs';

const draw = (app, request) => app.page.evaluate((r) => window.__render(r), request);
const titles = (app) => app.page.$$eval('h2, .section-group-header', (els) => els.map((e) => e.textContent));
const svgCount = (app) => app.page.locator('.diagram-svg svg').count();

// The built-in demo answers as the built page embeds them, listed by their manifests.
function builtInAnswers(dist) {
  return ['coding', 'system-design'].flatMap((mode) => {
    const dir = path.join(dist, 'demo', mode);
    const { demos } = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
    return demos.map((d) => ({
      file: d.file,
      mode,
      verbosity: d.verbosity,
      solution: JSON.parse(fs.readFileSync(path.join(dir, d.file), 'utf8')),
    }));
  });
}

// Markdown marks left in the text outside code, as "mark in text" lines.
const literalMarks = (app) =>
  app.page.evaluate(() => {
    const found = [];
    const walker = document.createTreeWalker(document.querySelector('.solution-container'), NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.parentElement.closest('code, pre')) continue;
      const text = n.textContent;
      for (const [name, re] of [
        ['**', /\*\*/],
        ['__', /__/],
        ['~~', /~~/],
        ['a backtick pair', /`[^`]+`/],
      ]) {
        if (re.test(text)) found.push(`${name} in "${text}"`);
      }
      if (n.previousSibling === null && /^\s*#{1,6} /.test(text)) found.push(`a heading mark in "${text}"`);
    }
    return found;
  });

export default async function render(r) {
  const openPage = async () => {
    const app = await open(r, { path: '/pages/render.html' });
    await app.page.waitForFunction(() => typeof window.__render === 'function');
    return app;
  };

  await test('a complete coding answer shows every section, highlighted, with Copy All', async () => {
    const app = await openPage();
    try {
      await app.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: r.origin });
      await draw(app, { solution: codingAnswer, codeTheme: 'dracula', codeLanguage: 'python' });
      assert.deepEqual(await titles(app), CODING_TITLES);
      const numbers = await app.page.locator('[data-section="code"] .line-number').allTextContents();
      assert.deepEqual(numbers, ['1', '2', '3', '4', '5', '6', '7']);
      const keyword = app.page.locator('[data-section="code"] .token.keyword').first();
      assert.equal(await keyword.textContent(), 'def');
      assert.notEqual(
        await keyword.evaluate((e) => getComputedStyle(e).color),
        await app.page.locator('[data-section="code"] pre').evaluate((e) => getComputedStyle(e).color),
      );
      const complexity = await app.page.locator('[data-section="complexity"]').innerText();
      assert.match(complexity, /Time complexity: O\(n\)/);
      const copyAll = app.page.locator('button[aria-description="Copy entire solution"]');
      assert.equal(await copyAll.innerText(), 'Copy All');
      await copyAll.hover();
      assert.equal(await app.page.getByRole('tooltip').innerText(), 'Copy entire solution');
      await copyAll.click();
      await waitFor('Copied', async () => (await copyAll.innerText()) === 'Copied');
      const copied = await app.page.evaluate(() => navigator.clipboard.readText());
      assert.ok(copied.startsWith('## Code Solution\n\n```\ndef two_sum'), copied);
      assert.ok(copied.endsWith('- Look up the **complement** — see [the docs](https://example.test/two-sum)'), copied);
      await draw(app, { solution: codingAnswer, codeTheme: 'dracula', verbosity: 'clean' });
      assert.deepEqual(await titles(app), ['Code', 'Complexity']);
    } finally {
      await app.close();
    }
  });

  await test('a complete design answer shows every section and draws both diagrams', async () => {
    const app = await openPage();
    try {
      await draw(app, {
        solution: designAnswer,
        codeTheme: 'githubLight',
        themeKey: 'GitHubDark',
        diagramDirection: 'LR',
      });
      assert.deepEqual(await titles(app), DESIGN_TITLES);
      await waitFor('two diagrams', async () => (await svgCount(app)) === 2);
      const yaml = app.page.locator('[data-section="data_model"] pre');
      assert.equal(await yaml.getAttribute('data-language'), 'yaml');
      assert.ok((await yaml.innerText()).startsWith('Message:'));
      assert.equal(await app.page.locator('[data-section="data_model"] .line-number').count(), 0);
      const dive = await app.page.locator('[data-section="deep_dives"]').innerText();
      assert.match(dive, /Options: 1\. Push — Write to every inbox \(write amplification\) 2\. Pull .* 3\. Hybrid/);
      assert.deepEqual(
        app.errors.filter((e) => !/Content Security Policy/.test(e)),
        [],
      );
    } finally {
      await app.close();
    }
  });

  await test('a diagram is drawn with the theme colours, the node shapes and thick edges', async () => {
    const app = await openPage();
    try {
      await draw(app, { solution: designAnswer, codeTheme: 'oneDark', themeKey: 'GitHubDark' });
      await waitFor('the diagrams', async () => (await svgCount(app)) === 2);
      const svg = app.page.locator('[data-section="high_level_diagram"] .diagram-svg svg');
      const shapes = await svg.evaluate((el) =>
        Object.fromEntries(
          ['cylinder', 'hexagon', 'diamond', 'rounded'].map((s) => {
            const node = el.querySelector(`g.node.${s}`);
            const shape = node?.querySelector('path, polygon, rect');
            return [s, node ? { tag: shape.tagName, stroke: getComputedStyle(shape).stroke } : null];
          }),
        ),
      );
      const danger = await colourOf(app, 'var(--theme-danger)');
      const warning = await colourOf(app, 'var(--theme-warning)');
      const accent = await colourOf(app, 'var(--theme-accent)');
      const success = await colourOf(app, 'var(--theme-success)');
      assert.deepEqual(Object.fromEntries(Object.entries(shapes).map(([k, v]) => [k, v && v.stroke])), {
        cylinder: danger,
        hexagon: warning,
        diamond: accent,
        rounded: success,
      });
      assert.equal(shapes.diamond.tag, 'polygon');
      assert.equal(shapes.hexagon.tag, 'polygon');
      const plain = await svg.evaluate((el) =>
        [...el.querySelectorAll('g.node')].filter((n) => n.classList.length === 2).map((n) => n.textContent),
      );
      assert.deepEqual(plain, ['Chat API']);
      const edge = await svg.evaluate((el) => getComputedStyle(el.querySelector('path.flowchart-link')).strokeWidth);
      assert.equal(edge, '2.5px');
      const label = await app.page.locator('[data-section="detailed_diagram"] .diagram-svg').evaluate((el) => {
        const b = [...el.querySelectorAll('b')].map((x) => x.textContent);
        return { b, text: el.querySelector('g.node.cylinder')?.textContent };
      });
      assert.deepEqual(label.b, ['Presence Cache']);
      assert.match(label.text, /• online users/);

      // A theme switch draws the diagrams again in the new colours.
      await app.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'Paper'));
      await draw(app, { solution: designAnswer, codeTheme: 'oneDark', themeKey: 'Paper' });
      const paperDanger = await colourOf(app, 'var(--theme-danger)');
      assert.notEqual(paperDanger, danger);
      await waitFor(
        'the cylinder in the new danger colour',
        () =>
          app.page
            .locator('[data-section="high_level_diagram"] g.node.cylinder path')
            .first()
            .evaluate((e, c) => getComputedStyle(e).stroke === c, paperDanger)
            .catch(() => false),
        20000,
      );
    } finally {
      await app.close();
    }
  });

  // Laid out with the font it is drawn in, a label sits in the middle of its node.
  for (const [name, source] of [
    [
      'plain labels',
      'flowchart TB\n  A[Authentication Service] --> B[Notification Dispatcher Worker]\n  B --> C[Wide Column Store DB]',
    ],
    ['bold break labels', 'flowchart LR\n  A["Message Router<br>- fan out<br>- retries"] --> B[Kafka Events Stream]'],
  ]) {
    await test(`diagram labels are centred in their nodes: ${name}`, async () => {
      const app = await openPage();
      try {
        await draw(app, { content: `\`\`\`mermaid\n${source}\n\`\`\``, themeKey: 'GitHubDark' });
        await waitFor('the diagram', async () => (await svgCount(app)) === 1);
        const offsets = await app.page.locator('.diagram-svg svg').evaluate((svg) =>
          [...svg.querySelectorAll('g.node')].map((node) => {
            const shape = node.querySelector('rect, path, polygon').getBoundingClientRect();
            const label = node.querySelector('.nodeLabel, .label div, .label span').getBoundingClientRect();
            return Math.round(Math.abs((label.left + label.right) / 2 - (shape.left + shape.right) / 2) * 10) / 10;
          }),
        );
        assert.ok(offsets.length >= 2 && offsets.every((o) => o <= 2), `label offsets ${offsets}`);
      } finally {
        await app.close();
      }
    });
  }

  const fence = (source, info = 'mermaid') => `\`\`\`${info}\n${source}\n\`\`\``;
  for (const [name, content, check] of [
    [
      'a closed block with a blank after "mermaid" is drawn',
      fence('flowchart LR\n  A[One] --> B[Two]', 'mermaid '),
      'drawn',
    ],
    [
      'an edge label with parentheses keeps the diagram',
      fence('flowchart LR\n  A[Order Service] -->|publish(event)| B[Kafka Events]\n  A -- call(x) --> C[Worker]'),
      'drawn',
    ],
    [
      'a sequence diagram with calls is drawn as written',
      fence('sequenceDiagram\n  Client->>API: getUser(id)\n  API-->>Client: user(data)'),
      'drawn',
    ],
    [
      'a diagram above the size bound shows its source',
      fence(`flowchart TB\n${Array.from({ length: 125 }, (_, i) => `  N${i}[Node ${i}] --> N${i + 1}`).join('\n')}`),
      'too large',
    ],
  ]) {
    await test(`diagrams: ${name}`, async () => {
      const app = await openPage();
      try {
        // Diagrams are drawn one after another in the answer's order: once a small one after it is
        // drawn, a render of the large one would have ended too.
        const marker = fence('flowchart LR\n  M[Marker]');
        await draw(app, { content: check === 'drawn' ? content : `${content}\n\n${marker}`, themeKey: 'GitHubDark' });
        if (check === 'drawn') {
          await waitFor('the diagram', async () => (await svgCount(app)) === 1);
          const text = await app.page.locator('.diagram-svg svg').textContent();
          assert.ok(!text.includes(':::'), text);
          assert.equal(await app.page.getByText('Mermaid syntax error').count(), 0);
        } else {
          await app.page.getByText('Diagram too large to draw').waitFor();
          await waitFor('the diagram after it', async () => (await svgCount(app)) === 1);
          assert.deepEqual(await app.page.locator('.diagram-svg svg .node').allTextContents(), ['Marker']);
          assert.match(
            await app.page.locator('.diagram-view pre').first().textContent(),
            /^flowchart TB\n {2}N0\[Node 0\]/,
          );
        }
      } finally {
        await app.close();
      }
    });
  }

  await test('a diagram wider than its pane first shows its middle', async () => {
    const app = await openPage();
    try {
      await app.page.setViewportSize({ width: 480, height: 800 });
      const source = `flowchart TB\n  Client[Web Client] --> GW[API Gateway]\n${Array.from({ length: 7 }, (_, i) => `  GW --> S${i}[Service number ${i}]`).join('\n')}`;
      await draw(app, { content: fence(source), themeKey: 'GitHubDark' });
      await waitFor('the diagram', async () => (await svgCount(app)) === 1);
      const view = await app.page.locator('.diagram-svg').evaluate((host) => {
        const pane = host.getBoundingClientRect();
        const client = [...host.querySelectorAll('g.node')]
          .find((n) => n.textContent.includes('Web Client'))
          .getBoundingClientRect();
        return {
          wide: host.scrollWidth > host.clientWidth,
          visible: client.left >= pane.left && client.right <= pane.right,
          scrolled: host.scrollLeft,
        };
      });
      assert.deepEqual([view.wide, view.visible, view.scrolled > 0], [true, true, true]);
    } finally {
      await app.close();
    }
  });

  await test('the direction setting turns a flowchart that its header lays out left to right', async () => {
    const app = await openPage();
    try {
      const content = '```mermaid\nflowchart LR\n  A[One] --> B[Two] --> C[Three]\n```';
      await draw(app, { content, diagramDirection: 'LR' });
      await waitFor('the diagram', async () => (await svgCount(app)) === 1);
      const wide = await app.page.locator('.diagram-svg svg').evaluate((s) => s.getBBox().width > s.getBBox().height);
      await draw(app, { content, diagramDirection: 'TB' });
      await waitFor(
        'the turned diagram',
        () =>
          app.page
            .locator('.diagram-svg svg')
            .evaluate((s) => s.getBBox().height > s.getBBox().width)
            .catch(() => false),
        20000,
      );
      assert.equal(wide, true);
    } finally {
      await app.close();
    }
  });

  await test('a syntax error shows the error view; Show Code and Retry render again', async () => {
    const app = await openPage();
    try {
      const content = '```mermaid\nflowchart TD\n  A[Start] --> B[x]]] C\n--- ASCII DIAGRAM ---\n[Start] -> [x]\n```';
      await draw(app, { content });
      const bar = app.page.getByRole('alert');
      await waitFor(
        'the error view',
        async () => (await bar.count()) === 1 && /⚠ Mermaid syntax error/.test(await bar.innerText()),
      );
      assert.match(await app.page.locator('.diagram-view').innerText(), /ASCII Diagram:[\s\S]*\[Start\] -> \[x\]/);
      await app.page.getByRole('button', { name: 'Show Code' }).click();
      assert.match(await app.page.locator('.diagram-view pre').first().innerText(), /A\[Start\] --> B\[x\]\]\]/);
      const before = app.errors.filter((e) => e.startsWith('Mermaid render error:')).length;
      await app.page.getByRole('button', { name: 'Retry' }).click();
      await waitFor(
        'a second render',
        () => app.errors.filter((e) => e.startsWith('Mermaid render error:')).length > before,
      );
      await waitFor('the error view again', async () => (await bar.count()) === 1);
    } finally {
      await app.close();
    }
  });

  await test('switching the code theme changes the colours of the code', async () => {
    const app = await openPage();
    try {
      const colours = async () =>
        app.page.locator('[data-section="code"] pre').evaluate((pre) => ({
          plain: getComputedStyle(pre).color,
          keyword: getComputedStyle(pre.querySelector('.token.keyword')).color,
          background: getComputedStyle(pre.closest('.scrollable-diagram')).backgroundColor,
        }));
      await draw(app, { solution: codingAnswer, codeTheme: 'dracula' });
      const dracula = await colours();
      await draw(app, { solution: codingAnswer, codeTheme: 'githubLight' });
      const github = await colours();
      assert.notEqual(dracula.keyword, github.keyword);
      assert.notEqual(dracula.background, github.background);
      await draw(app, { solution: codingAnswer, codeTheme: 'no-such-theme' });
      await draw(app, { solution: codingAnswer, codeTheme: 'oneDark' });
      const oneDark = await colours();
      await draw(app, { solution: codingAnswer, codeTheme: 'no-such-theme' });
      assert.deepEqual(await colours(), oneDark);
    } finally {
      await app.close();
    }
  });

  // Synthwave 84 gives a gradient as its background; the box takes its first colour stop.
  for (const [key, expected] of [
    ['synthwave', '#2a2139'],
    ['dracula', '#282A36'],
    ['githubLight', '#f6f8fa'],
  ]) {
    await test(`the code box of ${key} is opaque in its theme's background colour`, async () => {
      const app = await openPage();
      try {
        await draw(app, { solution: codingAnswer, codeTheme: key });
        const background = await app.page
          .locator('[data-section="code"] pre')
          .evaluate((pre) => getComputedStyle(pre.closest('.scrollable-diagram')).backgroundColor);
        assert.equal(background, await colourOf(app, `color-mix(in srgb, ${expected} 100%, transparent)`));
      } finally {
        await app.close();
      }
    });
  }

  await test('a link in an answer opens in the browser and never navigates the page', async () => {
    const app = await openPage();
    try {
      const page = app.page;
      const start = page.url();
      // What a navigation or a script link would set off, recorded as it starts.
      const requests = [];
      const dialogs = [];
      page.on('request', (q) => q.isNavigationRequest() && requests.push(q.url()));
      page.on('dialog', (d) => {
        dialogs.push(d.message());
        d.dismiss().catch(() => {});
      });
      await page.evaluate(() => {
        window.__leaving = false;
        addEventListener('beforeunload', () => {
          window.__leaving = true;
        });
      });
      await draw(app, {
        content:
          'See [docs](https://example.test/a), [local](/index.html?x=1), [mail](mailto:a@example.test) and [js](javascript:alert(1)).',
      });
      for (const name of ['local', 'mail', 'js']) await page.getByText(name, { exact: true }).click();
      await page.getByRole('link', { name: 'docs' }).click();
      const opened = await app.core.waitForCall('plugin:opener|open_url');
      assert.deepEqual(
        opened.map((c) => c.args.url),
        ['https://example.test/a'],
      );
      await nextFrames(page);
      assert.equal(await page.evaluate(() => window.__leaving), false);
      assert.deepEqual(requests, []);
      assert.deepEqual(dialogs, []);
      assert.equal(page.url(), start);
      assert.equal(await page.evaluate(() => typeof window.__render), 'function');
    } finally {
      await app.close();
    }
  });

  await test('the 30 built-in answers show no literal Markdown marks outside code, final and streamed', async () => {
    const answers = builtInAnswers(r.dist);
    assert.equal(answers.length, 30);
    const app = await openPage();
    const streamed = {};
    try {
      for (const mode of ['coding', 'system-design']) {
        streamed[mode] = await open(r, { path: `/pages/views.html?view=bench&mode=${mode}` });
        await streamed[mode].page.waitForFunction(() => window.__bench);
      }
      const found = [];
      for (const a of answers) {
        await draw(app, { solution: a.solution, verbosity: a.verbosity });
        const first = a.mode === 'coding' ? 'Code' : 'Title';
        await app.page.waitForFunction(
          (t) => document.querySelector('.solution-container h2')?.textContent === t,
          first,
        );
        for (const m of await literalMarks(app)) found.push(`${a.file} final: ${m}`);
        const s = streamed[a.mode];
        await s.page.evaluate((text) => window.__bench.show(text), JSON.stringify(a.solution, null, 2));
        for (const m of await literalMarks(s)) found.push(`${a.file} streamed: ${m}`);
      }
      assert.deepEqual(found, []);
    } finally {
      await app.close();
      for (const s of Object.values(streamed)) await s.close();
    }
  });
}
