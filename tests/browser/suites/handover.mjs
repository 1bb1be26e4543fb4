// The hand-over from the streamed answer to the final one in the built page: the final view
// takes over what the stream drew, and the reader stays at the line they were reading. The page's
// clock is the test's, so the typewriter and the restore's frames move only when the test says.
import assert from 'node:assert/strict';
import { deferred, open, settingsWith, test, value, waitFor } from '../harness.mjs';
import { CODING as SHORT_CODING, DESIGN as SHORT_DESIGN, PNG, PROBLEM } from '../fixtures.mjs';

// The shared answers made long enough to scroll, the design one with both diagrams.
const CODING = {
  ...SHORT_CODING,
  code: Array.from({ length: 40 }, (_, i) => `    line_${i} = compute(${i})  # step ${i}`).join('\n'),
  explanation: Array.from({ length: 30 }, (_, i) => `Explanation step ${i} of the idea.`),
  edge_cases: Array.from({ length: 12 }, (_, i) => `Edge case ${i}`),
  assumptions: Array.from({ length: 8 }, (_, i) => `Assumption ${i}`),
};
const DESIGN = {
  ...SHORT_DESIGN,
  functional_requirements: Array.from({ length: 12 }, (_, i) => `Requirement ${i}`),
  data_model: 'messages:\n  id: uuid',
  high_level_diagram: '```mermaid\nflowchart LR\n  A[Client] --> B[Gateway]\n  B --> C[Chat Service]\n```',
  architecture_walkthrough: Array.from({ length: 12 }, (_, i) => `Walkthrough step ${i}`),
  detailed_diagram: '```mermaid\nflowchart TB\n  G[Gateway] --> S[Chat Service]\n  S --> D[(Messages DB)]\n```',
};

// The diagrams' renderer would load for real, off the test's clock, and a diagram drawn during the
// hand-over moves what lies below it: with the test's clock the renderer never arrives, and the
// design answer's diagrams stay "Rendering diagram..." throughout.
const RENDERER = /\/assets\/mermaid\.core-[^/]*\.js$/;

async function start(r, answer, { clock = true } = {}) {
  const mode = answer.type === 'coding' ? 'coding' : 'system-design';
  const app = await open(r, {
    ...(clock ? { clock: { time: 0 }, unanswered: [RENDERER] } : {}),
    replies: {
      read_settings: value(settingsWith({ ui: { mode } })),
      capture_fullscreen: value({ data: PNG, width: 1, height: 1, method: 'fullscreen' }),
      extract_problem: value(PROBLEM),
      generate_solution: deferred(),
    },
  });
  await app.page.getByText('Settings loaded successfully').waitFor();
  await app.page.getByRole('button', { name: 'Fullscreen', exact: true }).first().click();
  await app.core.waitForListener('generate:chunk');
  const { type, ...streamed } = answer;
  await app.core.emit('generate:chunk', { content: JSON.stringify(streamed, null, 2) });
  // The typewriter shows the whole text.
  if (clock) {
    const t0 = await app.page.evaluate(() => Date.now());
    await app.page.clock.pauseAt(t0 + 1000);
    await app.page.clock.runFor(60_000);
    assert.equal(await app.page.locator('.diagram-svg svg').count(), 0, 'a diagram was drawn: the renderer came');
  }
  return app;
}

// The element at the middle of the answer container, marked so the test can find it again, and
// where it stands on screen.
const markReadingLine = (app) =>
  app.page.evaluate(() => {
    const c = document.querySelector('.solution-container');
    const box = c.getBoundingClientRect();
    const el = document.elementFromPoint(box.left + box.width / 2, box.top + c.clientHeight / 2);
    el.dataset.reading = 'yes';
    return { text: el.textContent, top: el.getBoundingClientRect().top };
  });

// The same line after the hand-over: the marked element, or the element with its text when the
// view was drawn anew.
const readingLine = (app, text) =>
  app.page.evaluate((text) => {
    for (const a of document.getAnimations()) a.finish();
    const c = document.querySelector('.solution-container');
    const line =
      c.querySelector('[data-reading]') ??
      [...c.querySelectorAll('*')].find((e) => e.textContent === text && e.children.length === 0) ??
      [...c.querySelectorAll('*')].findLast((e) => e.textContent === text);
    return { top: line?.getBoundingClientRect().top };
  }, text);

async function handOver(app, answer, clock = true) {
  await app.core.resolve('generate_solution', answer);
  if (clock) await app.page.clock.runFor(1000);
  await app.page.getByText('Solution Ready').waitFor();
}

export default async function handover(r) {
  const places = [
    ['at the bottom of a coding answer', CODING, (c) => c.scrollHeight - c.clientHeight],
    ['in the middle of a coding answer', CODING, (c) => Math.round((c.scrollHeight - c.clientHeight) / 2)],
    ['at the bottom of a design answer', DESIGN, (c) => c.scrollHeight - c.clientHeight],
  ];
  for (const [where, answer, offset] of places) {
    await test(`a reader ${where} keeps the line they were reading where it was on screen`, async () => {
      const app = await start(r, answer);
      try {
        await app.page.evaluate((f) => {
          const c = document.querySelector('.solution-container');
          c.scrollTop = new Function('c', `return (${f})(c)`)(c);
        }, offset.toString());
        const before = await markReadingLine(app);
        await handOver(app, answer);
        const after = await readingLine(app, before.text);
        assert.ok(Math.abs(after.top - before.top) <= 1, `the line moved from ${before.top} to ${after.top}`);
      } finally {
        await app.close();
      }
    });
  }

  await test('the final view takes over the sections, code lines and diagrams the stream drew', async () => {
    const app = await start(r, DESIGN, { clock: false });
    try {
      await waitFor('both diagrams', () =>
        app.page.evaluate(() => document.querySelectorAll('.diagram-svg svg').length === 2),
      );
      await app.page.evaluate(() => {
        for (const el of document.querySelectorAll('[data-section], .diagram-svg svg, .token-line'))
          el.dataset.streamed = 'yes';
      });
      await handOver(app, DESIGN, false);
      const kept = await app.page.evaluate(() => ({
        sections: [...document.querySelectorAll('[data-section]')].map(
          (s) => `${s.dataset.section}:${s.dataset.streamed ?? 'new'}`,
        ),
        svgs: [...document.querySelectorAll('.diagram-svg svg')].map((s) => s.dataset.streamed ?? 'new'),
        lines: [...document.querySelectorAll('.token-line')].every((l) => l.dataset.streamed === 'yes'),
        breathing: document.querySelectorAll('.streaming-breathing').length,
      }));
      // Sections the stream never showed (empty ones) are the only new ones.
      assert.deepEqual(
        kept.sections.filter((s) => s.endsWith(':new')),
        [],
      );
      assert.deepEqual(kept.svgs, ['yes', 'yes']);
      assert.equal(kept.lines, true);
      assert.equal(kept.breathing, 0);
    } finally {
      await app.close();
    }
  });
}
