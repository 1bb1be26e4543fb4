// Demo mode in the built page: the pick from the manifest, the replay through the streamed view,
// the answer it ends in, its failures and a reset during the replay. The demo files are served by
// page.route so each case has its own manifest.
import assert from 'node:assert/strict';
import { nextFrames, open, settingsWith, test, waitFor } from '../harness.mjs';
import { CODING, DESIGN } from '../fixtures.mjs';

const coding = (code) => ({
  ...CODING,
  code,
  complexity: { time: 'O(n)', time_explanation: 'one pass', space: 'O(1)', space_explanation: 'two pointers' },
  // Stored with explanation last: the replay puts it before the edge cases.
  edge_cases: ['EDGE-CASE-TEXT'],
  assumptions: ['ASSUMPTION-TEXT'],
  explanation: ['EXPLANATION-TEXT'],
});
const design = (title) => ({
  ...DESIGN,
  id: 'x',
  title,
  problem_statement: `${title} statement.`,
  functional_requirements: ['a'],
  non_functional_requirements: ['b'],
  data_model: 'tables',
  api_design: 'GET /x',
  high_level_diagram: 'flowchart LR\n  A[Client] --> B[Server]',
  architecture_walkthrough: ['step'],
});

const CODING_MANIFEST = {
  generated_with: { date: '2026-01-01', model: 'hand-written' },
  demos: [
    { id: 'a', file: 'a.clean.json', title: 'Clean A', description: '', verbosity: 'clean' },
    { id: 'b', file: 'b.clean.json', title: 'Clean B', description: '', verbosity: 'clean' },
    { id: 'n', file: 'n.normal.json', title: 'Normal N', description: '', verbosity: 'normal' },
  ],
};
const DESIGN_MANIFEST = {
  generated_with: { date: '2026-01-01', model: 'hand-written' },
  demos: [
    { id: 'c', file: 'c.concise.junior.json', title: 'Concise Junior', verbosity: 'concise', level: 'junior' },
    { id: 's', file: 's.concise.staff.json', title: 'Concise Staff', verbosity: 'concise', level: 'staff' },
    { id: 't', file: 't.concise.staff.json', title: 'Concise Staff Two', verbosity: 'concise', level: 'staff' },
    { id: 'm', file: 'm.normal.mid.json', title: 'Normal Mid', verbosity: 'normal', level: 'mid' },
  ],
};
const FILES = {
  '/demo/coding/manifest.json': CODING_MANIFEST,
  '/demo/coding/a.clean.json': coding('def clean_a():\n    return 1'),
  '/demo/coding/b.clean.json': coding('def clean_b():\n    return 2'),
  '/demo/coding/n.normal.json': coding('def normal_n():\n    return 3'),
  '/demo/system-design/manifest.json': DESIGN_MANIFEST,
  '/demo/system-design/c.concise.junior.json': design('Concise Junior'),
  '/demo/system-design/s.concise.staff.json': design('Concise Staff'),
  '/demo/system-design/t.concise.staff.json': design('Concise Staff Two'),
  '/demo/system-design/m.normal.mid.json': design('Normal Mid'),
};

// `random` fixes the pick; `files` replaces the served table; `hold` keeps one path unanswered;
// `paused` stops the page's clock before the click, so the replay moves only when the test
// moves the clock.
async function startDemo(
  r,
  { settings = settingsWith(), random = 0, files = FILES, hold = null, paused = false } = {},
) {
  const app = await open(r, { replies: { read_settings: { kind: 'value', value: settings } }, clock: paused });
  await app.page.evaluate((v) => {
    Math.random = () => v;
  }, random);
  const reads = [];
  await app.page.route('**/demo/**', async (route) => {
    const p = new URL(route.request().url()).pathname;
    reads.push(p);
    if (p === hold) return;
    const body = files[p];
    if (body === undefined) await route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' });
    else await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body, null, 2) });
  });
  await app.page.getByText('Settings loaded successfully').waitFor();
  if (paused) await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 1000));
  await app.page.evaluate(recordGenerating);
  await app.page.getByRole('button', { name: 'Demo mode' }).click();
  return { app, reads };
}

// The badge shows only while the replay runs, which may be over before the test looks: an
// observer installed before the click records that it was shown.
function recordGenerating() {
  const selector = '.badge-generating';
  const shown = (n) => n instanceof Element && (n.matches(selector) || n.querySelector(selector) !== null);
  window.__generatingShown = shown(document.documentElement);
  new MutationObserver((records) => {
    for (const r of records) {
      if (shown(r.target) || [...r.addedNodes].some(shown)) window.__generatingShown = true;
    }
  }).observe(document.documentElement, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['class'],
  });
}
const generatingWasShown = (app) => app.page.evaluate(() => window.__generatingShown);

// With the clock paused: moves it in small steps until the replay is under way.
const untilGenerating = (app) =>
  waitFor('the replay', async () => {
    if (await app.page.locator('.badge-generating').count()) return true;
    await app.page.clock.runFor(20);
    return false;
  });

const loadingLine = (app) => app.messages.map((m) => m.text).find((t) => t.startsWith('Loading demo:'));
const dialog = (app) =>
  app.page.locator('.error-dialog').evaluate((d) => ({
    message: d.querySelector('.error-dialog-message').textContent,
    resolution: d.querySelector('.error-dialog-resolution')?.textContent ?? null,
  }));

export default async function demo(r) {
  await test('a clean coding pick replays through the streamed view and shows only Code and Complexity', async () => {
    const { app, reads } = await startDemo(r, {
      settings: settingsWith({ llm: { codingVerbosity: 'clean' } }),
      random: 0.6,
    });
    try {
      await app.page.getByText('Demo loaded!').waitFor();
      assert.equal(await generatingWasShown(app), true, 'the generating badge during the replay');
      assert.deepEqual(reads, ['/demo/coding/manifest.json', '/demo/coding/b.clean.json']);
      assert.equal(loadingLine(app), 'Loading demo: Clean B (verbosity=clean)');
      await app.page.getByText('def clean_b():').first().waitFor();
      const headings = await app.page
        .locator('.solution-container h3, .solution-container [role="heading"]')
        .allTextContents();
      assert.equal(await app.page.getByText('EXPLANATION-TEXT').count(), 0, `headings ${headings}`);
      assert.equal(await app.page.getByText('EDGE-CASE-TEXT').count(), 0);
      await app.page.getByText('Complexity').first().waitFor();
      assert.equal(await app.page.getByRole('button', { name: 'Demo mode' }).getAttribute('aria-disabled'), 'true');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  await test('a normal coding replay fills explanation before the edge cases', async () => {
    const { app } = await startDemo(r, {
      files: { ...FILES, '/demo/coding/manifest.json': { demos: [CODING_MANIFEST.demos[2]] } },
    });
    try {
      await app.page.getByText('Demo loaded!').waitFor();
      const order = await app.page.locator('.solution-container').evaluate((c) => {
        const t = c.textContent;
        return [t.indexOf('EXPLANATION-TEXT'), t.indexOf('EDGE-CASE-TEXT')];
      });
      assert.equal(order[0] >= 0 && order[0] < order[1], true);
    } finally {
      await app.close();
    }
  });

  for (const c of [
    {
      name: 'concise/Staff picks a concise staff entry',
      llm: { designVerbosity: 'concise', designLevel: 'Staff' },
      random: 0.99,
      file: 't.concise.staff.json',
      line: 'Loading demo: Concise Staff Two (verbosity=concise, level=staff)',
    },
    {
      name: 'explanatory/Mid falls back to normal at the level',
      llm: { designVerbosity: 'explanatory', designLevel: 'Mid' },
      random: 0,
      file: 'm.normal.mid.json',
      line: 'Loading demo: Normal Mid (verbosity=normal, level=mid)',
    },
    {
      name: 'concise/Senior takes the verbosity at any level',
      llm: { designVerbosity: 'concise', designLevel: 'Senior' },
      random: 0,
      file: 'c.concise.junior.json',
      line: 'Loading demo: Concise Junior (verbosity=concise, level=junior)',
    },
  ]) {
    await test(`system design: ${c.name}`, async () => {
      const { app, reads } = await startDemo(r, {
        settings: settingsWith({ ui: { mode: 'system-design' }, llm: c.llm }),
        random: c.random,
      });
      try {
        await app.page.getByText('Demo loaded!').waitFor();
        assert.deepEqual(reads, ['/demo/system-design/manifest.json', `/demo/system-design/${c.file}`]);
        assert.equal(loadingLine(app), c.line);
        await app.page.locator('.enhance-box').waitFor();
      } finally {
        await app.close();
      }
    });
  }

  for (const c of [
    {
      name: 'an empty manifest',
      files: { '/demo/coding/manifest.json': { demos: [] } },
      message: 'Generation failed: Error: No demo files found in /demo/coding/manifest.json',
    },
    {
      name: 'a missing manifest',
      files: {},
      message: 'Generation failed: Error: Failed to load demo manifest from /demo/coding',
    },
    {
      name: 'a missing answer file',
      files: { '/demo/coding/manifest.json': CODING_MANIFEST },
      message: 'Generation failed: Error: Failed to load demo file: /demo/coding/n.normal.json',
    },
  ]) {
    await test(`${c.name} ends the demo in the error dialog`, async () => {
      const { app } = await startDemo(r, { files: c.files });
      try {
        await app.page.locator('.error-dialog').waitFor();
        assert.deepEqual(await dialog(app), {
          message: c.message,
          resolution: '💡 An unexpected error occurred. Check your settings and try again.',
        });
        assert.equal(
          await app.page.evaluate(() => document.querySelector('.workflow-border').dataset.workflowState),
          'Capture',
        );
      } finally {
        await app.close();
      }
    });
  }

  await test('a reset during the pending read returns home and reports nothing', async () => {
    const { app } = await startDemo(r, { hold: '/demo/coding/n.normal.json' });
    try {
      await waitFor('the held read', () =>
        app.page.evaluate(() => document.querySelector('.workflow-border').dataset.workflowState === 'Processing'),
      );
      await app.page.getByRole('button', { name: 'Reset', exact: true }).click();
      await app.page.getByText('Session reset').waitFor();
      await nextFrames(app.page);
      assert.equal(await app.page.locator('.error-dialog').count(), 0);
      assert.equal(await app.page.getByRole('button', { name: 'Demo mode' }).getAttribute('aria-disabled'), 'false');
    } finally {
      await app.close();
    }
  });

  await test('a reset during the replay stops it; nothing more is shown', async () => {
    const long = coding(`def long():\n${'    x = 1\n'.repeat(300)}`);
    const { app } = await startDemo(r, { files: { ...FILES, '/demo/coding/n.normal.json': long }, paused: true });
    try {
      await untilGenerating(app);
      await app.page.getByRole('button', { name: 'Reset', exact: true }).click();
      // Past the time the whole replay would take (about 4 s).
      await app.page.clock.runFor(10_000);
      assert.equal(await app.page.getByText('Solution Ready').count(), 0);
      assert.equal(await app.page.locator('.processing-panel').count(), 0);
      assert.equal(await app.page.getByText('Session reset').count(), 1);
    } finally {
      await app.close();
    }
  });

  await test('with hints off the demo answer shows no buttons under it', async () => {
    const { app } = await startDemo(r, { settings: settingsWith({ ui: { showButtonHints: false } }) });
    try {
      await app.page.getByText('Demo loaded!').waitFor();
      assert.equal(await app.page.locator('.app-controls button').count(), 0);
    } finally {
      await app.close();
    }
  });
}
