// The streamed answer in a real browser: chunk events through the typewriter into the streaming
// view, and the final record taking its place.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deferred, nextFrames, open, test, waitFor } from '../harness.mjs';

const demo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../public/demo');
const demoAnswers = (folder) =>
  JSON.parse(fs.readFileSync(path.join(demo, folder, 'manifest.json'), 'utf8')).demos.map((d) => ({
    file: d.file,
    answer: JSON.parse(fs.readFileSync(path.join(demo, folder, d.file), 'utf8')),
  }));

// Draws the typed text at every step of the typewriter (every 50 characters, and the whole) and
// gives the Markdown marks that show as text at each step: two asterisks, a backtick, or an
// asterisk or underscore opening a word. Code, diagrams and text art are not Markdown.
const rawMarksAtEveryStep = (app, answer) =>
  app.page.evaluate((a) => {
    const text = window.__bench.demoText(a);
    const found = [];
    const cuts = [];
    for (let cut = 50; cut < text.length; cut += 50) cuts.push(cut);
    cuts.push(text.length);
    for (const cut of cuts) {
      window.__bench.show(text.slice(0, cut), false);
      const walker = document.createTreeWalker(document.getElementById('root'), NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.parentElement.closest('code, pre, svg, .diagram-view')) continue;
        const m = /\*\*|`|(?:^|\s)[*_]\S/.exec(n.textContent);
        if (m)
          found.push({
            cut,
            of: text.length,
            mark: m[0],
            at: n.textContent.slice(Math.max(0, m.index - 30), m.index + 10),
          });
      }
      if (found.length > 5) break;
    }
    window.__bench.show('', false);
    return found;
  }, answer);

const page = (mode) => `/pages/views.html?view=generation&mode=${mode}`;

async function start(r, mode, options = {}) {
  const app = await open(r, { path: page(mode), replies: { generate_solution: deferred() }, ...options });
  await app.core.waitForListener('generate:chunk');
  await app.core.waitForCall('generate_solution');
  return app;
}

// Sends a piece with the page's clock held, moves the clock until the typewriter has shown all of
// it, lets time flow again and waits until that screen is drawn: what the piece alone shows.
async function emitShown(app, content) {
  await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 1000));
  await app.core.emit('generate:chunk', { content });
  await app.page.clock.runFor(1000);
  await app.page.clock.resume();
  await nextFrames(app.page);
}

const headings = (app) => app.page.locator('h2').allInnerTexts();
// The code of the code section, without its line numbers.
const code = (app) =>
  app.page.evaluate(() => {
    const pre = document.querySelector('section[data-section="code"] pre');
    if (!pre) return null;
    const copy = pre.cloneNode(true);
    copy.querySelectorAll('.line-number').forEach((n) => n.remove());
    return copy.textContent;
  });
const text = (app) => app.page.locator('#root').innerText();

const coding = {
  code: 'def two_sum(nums, target):\n    seen = {}\n    for i, n in enumerate(nums):\n        if target - n in seen:\n            return [seen[target - n], i]\n        seen[n] = i',
  complexity: { time: 'O(n)', time_explanation: 'one **pass**', space: 'O(n)', space_explanation: 'the map' },
  edge_cases: ['empty list'],
  assumptions: [],
  explanation: ['store each value with its index'],
};

const design = {
  id: 'chat',
  title: 'Chat service',
  problem_statement: 'Design a chat service.',
  functional_requirements: ['send messages'],
  non_functional_requirements: ['low latency'],
  out_of_scope: ['video'],
  capacity_estimation: ['10k QPS'],
  assumptions: ['one region'],
  data_model: '```yaml\nmessage: {id: uuid}\n```',
  api_design: '```http\nPOST /messages\n```',
  high_level_diagram: '```mermaid\nflowchart TD\n  C[Client] --> S[Server]\n```',
  architecture_walkthrough: ['clients talk to the server'],
  deep_dives: [],
  detailed_diagram: '```mermaid\nflowchart TD\n  S[Server] --> D[(Store)]\n```',
  reliability_operations: [],
  evolution_scaling: [],
};

export default async function streaming(r) {
  for (const [folder, mode] of [
    ['coding', 'coding'],
    ['system-design', 'system-design'],
  ]) {
    await test(`no half-open Markdown mark shows at any step of the ${folder} demo replays`, async () => {
      const app = await open(r, { path: `/pages/views.html?view=bench&mode=${mode}` });
      try {
        await app.page.waitForFunction(() => window.__bench !== undefined);
        for (const { file, answer } of demoAnswers(folder)) {
          assert.deepEqual(await rawMarksAtEveryStep(app, answer), [], file);
        }
      } finally {
        await app.close();
      }
    });
  }

  await test('the placeholder, then the first section as soon as it parses', async () => {
    const app = await start(r, 'coding', { clock: true });
    try {
      await waitFor('the placeholder', async () => (await text(app)).includes('Writing...'));
      assert.match(await text(app), /Writing\.\.\.\s*0KB/);
      await emitShown(app, '{"co');
      assert.match(await text(app), /Writing\.\.\./);
      await app.core.emit('generate:chunk', { content: 'de": "def f' });
      await waitFor('the code section', async () => (await headings(app)).join() === 'Code');
      assert.equal(await code(app), 'def f');
      assert.equal(await app.page.locator('.streaming-cursor').count(), 1);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  await test('a cut inside a nested key keeps the last good partial without an error', async () => {
    const app = await start(r, 'coding', { clock: true });
    try {
      await app.core.emit('generate:chunk', { content: '{"code": "x = 1", "complexity": {"time": "O(n)"' });
      await waitFor('the complexity', async () => (await text(app)).includes('O(n)'));
      await emitShown(app, ', "time_expl');
      assert.deepEqual(await headings(app), ['Code', 'Complexity']);
      assert.match(await text(app), /Time complexity: O\(n\)/);
      await app.core.emit('generate:chunk', { content: 'anation": "linear' });
      await waitFor('the explanation', async () => (await text(app)).includes('linear'));
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  await test('the pace: 50 characters at once, then 50 about every 50 ms', async () => {
    const app = await start(r, 'coding', { clock: true });
    try {
      await app.page.clock.pauseAt(Date.now() + 600_000);
      const prefix = '{"code": "';
      await app.core.emit('generate:chunk', { content: prefix + 'a'.repeat(600) });
      const shown = async () => (await code(app)).length;
      await waitFor('the first step', async () => (await code(app)) !== null);
      assert.equal(await shown(), 50 - prefix.length);
      // Sample every 5 ms of page time: each change adds 50 characters, 40 to 60 ms apart.
      const changes = [];
      let last = await shown();
      for (let t = 5; t <= 300; t += 5) {
        await app.page.clock.runFor(5);
        const now = await shown();
        if (now !== last) changes.push([t, now - last]);
        last = now;
      }
      assert.ok(changes.length >= 5, JSON.stringify(changes));
      for (const [, grew] of changes) assert.equal(grew, 50, JSON.stringify(changes));
      const gaps = changes.slice(1).map(([t], i) => t - changes[i][0]);
      for (const gap of [changes[0][0], ...gaps]) assert.ok(gap >= 40 && gap <= 65, JSON.stringify(changes));
    } finally {
      await app.close();
    }
  });

  await test('a diagram shows "Rendering diagram..." until its block closes', async () => {
    const app = await start(r, 'system-design');
    try {
      const full = JSON.stringify(design, null, 2);
      const cut = full.indexOf('--> S[Server]') + 4;
      await app.core.emit('generate:chunk', { content: full.slice(0, cut) });
      await waitFor('the diagram section', async () => (await headings(app)).includes('High-Level Architecture'));
      const section = app.page.locator('section[data-section="high_level_diagram"]');
      assert.match(await section.innerText(), /Rendering diagram\.\.\./);
      assert.equal(await section.locator('.diagram-svg svg').count(), 0);
      await app.core.emit('generate:chunk', { content: full.slice(cut, full.indexOf('"architecture_walkthrough"')) });
      await waitFor('the drawn diagram', async () => (await section.locator('.diagram-svg svg').count()) > 0);
      assert.doesNotMatch(await section.innerText(), /Rendering diagram/);
      // The diagram renderer's own style attributes are refused by the policy, as in the window.
      assert.deepEqual(
        app.errors.filter((e) => !e.startsWith('Applying inline style violates')),
        [],
      );
    } finally {
      await app.close();
    }
  });

  await test('the final record replaces the streamed view once the typewriter has caught up', async () => {
    const app = await start(r, 'coding');
    try {
      const full = JSON.stringify(coding, null, 2);
      await app.core.emit('generate:chunk', { content: full.slice(0, 200) });
      await waitFor('streamed sections', async () => (await app.page.locator('.streaming-breathing').count()) > 0);
      await app.core.resolve('generate_solution', { type: 'coding', ...coding });
      await app.core.emit('generate:chunk', { content: full.slice(200) });
      await waitFor('the final view', async () => (await app.page.locator('.streaming-breathing').count()) === 0);
      assert.deepEqual(await headings(app), ['Code', 'Complexity', 'Explanation', 'Edge Cases']);
      assert.match(await text(app), /store each value with its index/);
      assert.equal(await app.core.waitForCall('plugin:event|unlisten').then((c) => c.length), 1);
    } finally {
      await app.close();
    }
  });
}
