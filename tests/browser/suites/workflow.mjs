// The solve workflow in the built page against the mock core: captures, extraction, streamed
// generation, follow-up iterations, the window picker, failures and cancellation.
import assert from 'node:assert/strict';
import {
  deferred,
  nextFrames,
  open,
  recordScreens,
  rejection,
  sequence,
  settingsWith,
  test,
  value,
  waitFor,
} from '../harness.mjs';
import { CODING as SHARED_CODING, DESIGN, PNG, PROBLEM as SHARED_PROBLEM } from '../fixtures.mjs';

const CAPTURE = { data: PNG, width: 1, height: 1, method: 'fullscreen' };
const PROBLEM = { ...SHARED_PROBLEM, constraints: ['2 <= n'] };
const NO_PROBLEM = { ...PROBLEM, problem_found: false, title: '', description: '' };
// Without the map the debug test's improved answer brings in.
const CODING = { ...SHARED_CODING, code: 'def two_sum(nums, target):\n    return [0, 1]' };
const WINDOWS = [
  { id: 11, title: 'Two Sum - LeetCode', app_name: 'Firefox', x: 0, y: 0, width: 1280, height: 800 },
  { id: 12, title: 'Meeting notes', app_name: 'Notes', x: 0, y: 0, width: 600, height: 700 },
  { id: 13, title: 'Terminal', app_name: 'Konsole', x: 0, y: 0, width: 900, height: 500 },
];

const SOLVE_REPLIES = {
  capture_fullscreen: value(CAPTURE),
  capture_window: value({ ...CAPTURE, method: 'window' }),
  read_clipboard: value('Given nums and target, return two indices.'),
  extract_problem: value(PROBLEM),
  extract_problem_from_text: value(PROBLEM),
  generate_solution: value(CODING),
  list_windows: value(WINDOWS),
};

async function start(r, replies = {}, options = {}) {
  const app = await open(r, { ...options, replies: { ...SOLVE_REPLIES, ...replies } });
  await waitFor('settings', async () => (await status(app)) === 'Settings loaded successfully');
  return app;
}

const status = (app) => app.page.evaluate(() => document.querySelector('.status-text')?.textContent ?? '');
const statusLevel = (app) =>
  app.page.evaluate(
    () => /status-(info|warning|error)/.exec(document.querySelector('.status-bar')?.className ?? '')?.[1] ?? '',
  );
const workflow = (app) =>
  app.page.evaluate(() => document.querySelector('.workflow-border')?.getAttribute('data-workflow-state'));
const frame = (app) => app.page.evaluate(() => document.querySelector('.workflow-border')?.className);
const dialog = (app) =>
  app.page.evaluate(() => {
    const d = document.querySelector('.error-dialog');
    if (!d) return null;
    return {
      message: d.querySelector('.error-dialog-message')?.textContent,
      resolution: d.querySelector('.error-dialog-resolution')?.textContent ?? null,
    };
  });
const click = (app, name) => app.page.getByRole('button', { name, exact: true }).first().click();
const waitStatus = (app, text) => waitFor(`status "${text}"`, async () => (await status(app)) === text);

// Every status text the page shows from now on.
async function recordStatuses(app) {
  // The text shown now is not one of them, even when a later change elsewhere repeats it.
  await app.page.evaluate(() => {
    window.__statuses = [document.querySelector('.status-text')?.textContent ?? ''];
    const seen = () => {
      const t = document.querySelector('.status-text')?.textContent ?? '';
      if (window.__statuses.at(-1) !== t) window.__statuses.push(t);
    };
    new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => app.page.evaluate(() => window.__statuses.slice(1).filter((t) => t !== ''));
}

async function reachSolution(app, answer = CODING) {
  await app.core.reply('generate_solution', value(answer));
  await click(app, 'Fullscreen');
  await app.page.getByText('Solution Ready').waitFor();
}

export default async function workflow_(r) {
  await test('screen solve: capture, extraction and generation with their exact arguments, streaming, then the answer', async () => {
    const app = await start(r, {
      generate_solution: deferred(),
      read_settings: value(
        settingsWith({
          llm: { language: 'German', codingVerbosity: 'explanatory', model: 'claude-sonnet-4-5' },
          ui: { codeLanguage: 'rust' },
        }),
      ),
    });
    try {
      const statuses = await recordStatuses(app);
      await click(app, 'Fullscreen');
      await app.core.waitForCall('generate_solution');
      await app.core.waitForListener('generate:chunk');
      assert.deepEqual(
        (await app.core.calls('extract_problem')).map((c) => c.args),
        [
          {
            imageData: `data:image/png;base64,${PNG}`,
            model: 'claude-sonnet-4-5',
            language: 'German',
            mode: 'coding',
          },
        ],
      );
      assert.deepEqual(
        (await app.core.calls('generate_solution')).map((c) => c.args),
        [
          {
            problem: PROBLEM,
            mode: 'coding',
            model: 'claude-sonnet-4-5',
            language: 'German',
            programmingLanguage: 'rust',
            designLevel: 'Senior',
            verbosity: 'explanatory',
          },
        ],
      );
      assert.equal(await workflow(app), 'Processing');
      await app.core.emit('generate:chunk', { content: '{"code": "def two_sum(nums, ' });
      await app.core.emit('generate:chunk', { content: 'target):' });
      await app.page.getByText('def two_sum(nums, target):').first().waitFor();
      assert.match(await app.page.locator('.status-figure').textContent(), /^\(0KB\)$/);
      assert.match(await frame(app), /workflow-border--generating/);
      await app.core.resolve('generate_solution', CODING);
      await app.page.getByText('Solution Ready').waitFor();
      await app.page.getByText('Keep a map of seen values.').waitFor();
      assert.equal(await workflow(app), 'Solution');
      assert.match(await frame(app), /workflow-border--solution/);
      assert.equal(await app.page.locator('.badge-iterations').textContent(), '0/5');
      await waitFor('the chunk listener to go', async () =>
        (await app.core.calls('plugin:event|unlisten')).some((c) => c.args.event === 'generate:chunk'),
      );
      assert.deepEqual(await statuses(), [
        'Capturing screen...',
        'Extracting problem...',
        'Generating Code solution...',
        'Solution generated!',
      ]);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  await test('the final view opens where the streamed view was scrolled to', async () => {
    const long = { ...CODING, explanation: Array.from({ length: 80 }, (_, i) => `Step ${i} of the idea.`) };
    const app = await start(r, { generate_solution: deferred() });
    try {
      await click(app, 'Fullscreen');
      await app.core.waitForListener('generate:chunk');
      await app.core.emit('generate:chunk', { content: JSON.stringify(long, null, 2) });
      await waitFor('a scrollable stream', () =>
        app.page.evaluate(() => {
          const c = document.querySelector('.processing-panel > div');
          return c && c.scrollHeight > c.clientHeight + 300;
        }),
      );
      await app.page.evaluate(() => {
        document.querySelector('.processing-panel > div').scrollTop = 240;
      });
      const topBefore = await app.page.evaluate(
        () => document.querySelector('.processing-panel > div').getBoundingClientRect().top,
      );
      await app.core.resolve('generate_solution', long);
      await app.page.getByText('Solution Ready').waitFor();
      // The offset follows the container, which the answer panel moves up a little: what was on
      // screen stays where it was.
      const topAfter = await app.page.evaluate(() => {
        for (const a of document.getAnimations()) a.finish();
        return document.querySelector('.solution-container').getBoundingClientRect().top;
      });
      const restored = 240 + Math.round(topAfter - topBefore);
      await waitFor('the restored offset', () =>
        app.page.evaluate((want) => document.querySelector('.solution-container')?.scrollTop === want, restored),
      );
    } finally {
      await app.close();
    }
  });

  const noProblem = [
    {
      name: 'screen',
      button: 'Fullscreen',
      replies: { extract_problem: value(NO_PROBLEM) },
      text: 'No problem found — make sure the problem statement is visible and try again',
      image: true,
    },
    {
      name: 'clipboard',
      button: 'Clipboard',
      replies: { extract_problem_from_text: value(NO_PROBLEM) },
      text: 'No problem found in clipboard — make sure you copied a problem statement',
      image: false,
    },
  ];
  for (const c of noProblem) {
    await test(`no problem found from the ${c.name}: error, home with the capture kept, frame locked`, async () => {
      const app = await start(r, c.replies);
      try {
        await click(app, c.button);
        await waitStatus(app, c.text);
        assert.equal(await statusLevel(app), 'error');
        assert.equal(await workflow(app), 'Capture');
        assert.match(await frame(app), /workflow-border--locked/);
        assert.equal(await app.page.getByAltText('Captured screen').count(), c.image ? 1 : 0);
        assert.equal((await app.core.calls('generate_solution')).length, 0);
        // The next extraction unlocks the frame.
        await app.core.reply(c.name === 'screen' ? 'extract_problem' : 'extract_problem_from_text', value(PROBLEM));
        await click(app, c.button);
        await app.page.getByText('Solution Ready').waitFor();
        assert.doesNotMatch(await frame(app), /locked/);
      } finally {
        await app.close();
      }
    });
  }

  const clipboard = [
    {
      name: 'an image only',
      reply: rejection('Clipboard has no text content (may contain an image or be empty)'),
      status: ['Clipboard is empty', 'warning'],
      dialog: null,
    },
    {
      name: 'white space refused by the core',
      reply: rejection('Clipboard contains no text (may have image or other content)'),
      dialog: {
        message: 'Failed: Clipboard contains no text (may have image or other content)',
        resolution: '💡 Copy a problem to clipboard first',
      },
    },
    {
      name: 'white space answered',
      reply: value('  \n '),
      dialog: { message: 'Clipboard is empty', resolution: '💡 Copy a problem to clipboard first' },
    },
    {
      name: 'text over the limit',
      reply: value('x'.repeat(60000)),
      extraction: rejection('Clipboard text too large (60000 bytes). Maximum allowed: 51200 bytes (50KB)'),
      dialog: {
        message: 'Failed: Clipboard text too large (60000 bytes). Maximum allowed: 51200 bytes (50KB)',
        resolution: '💡 Copy a problem to clipboard first',
      },
    },
  ];
  for (const c of clipboard) {
    await test(`clipboard solve with ${c.name}`, async () => {
      const app = await start(r, {
        read_clipboard: c.reply,
        ...(c.extraction ? { extract_problem_from_text: c.extraction } : {}),
      });
      try {
        await click(app, 'Clipboard');
        if (c.dialog) await app.page.locator('.error-dialog').waitFor();
        else await waitStatus(app, c.status[0]);
        assert.deepEqual(await dialog(app), c.dialog);
        if (c.status) assert.equal(await statusLevel(app), c.status[1]);
        assert.equal(await workflow(app), 'Capture');
        assert.equal((await app.core.calls('generate_solution')).length, 0);
      } finally {
        await app.close();
      }
    });
  }

  await test('the clipboard text is sent for extraction and shown while processing', async () => {
    const app = await start(r, { extract_problem_from_text: deferred() });
    try {
      await click(app, 'Clipboard');
      const [call] = await app.core.waitForCall('extract_problem_from_text');
      assert.deepEqual(call.args, {
        text: 'Given nums and target, return two indices.',
        model: 'gpt-5.4',
        language: 'English',
        mode: 'coding',
      });
      await app.page.getByText('Given nums and target, return two indices.').waitFor();
      await app.page.getByText('Extracting...').waitFor();
      assert.match(await frame(app), /workflow-border--extracting/);
    } finally {
      await app.close();
    }
  });

  const generationFailures = [
    ['Claude API error (401 Unauthorized): invalid x-api-key', 'Check your API key in Settings and try again.'],
    [
      'Please wait 1 seconds before making another generation request',
      'An unexpected error occurred. Check your settings and try again.',
    ],
    [
      'Failed to parse solution: missing field `code`',
      'The AI returned an unexpected response format. Try generating again.',
    ],
  ];
  for (const [error, hint] of generationFailures) {
    await test(`generation failure "${error.slice(0, 30)}…" shows its hint and returns home`, async () => {
      const app = await start(r, { generate_solution: rejection(error) });
      try {
        await click(app, 'Fullscreen');
        await app.page.locator('.error-dialog').waitFor();
        assert.deepEqual(await dialog(app), { message: `Generation failed: ${error}`, resolution: `💡 ${hint}` });
        assert.equal(await workflow(app), 'Capture');
        assert.equal(await status(app), '');
        await click(app, 'OK');
        assert.equal(await dialog(app), null);
      } finally {
        await app.close();
      }
    });
  }

  await test('a second capture cancels the first: its reply changes nothing, the new record is shown', async () => {
    const app = await start(r, { generate_solution: deferred() });
    try {
      await click(app, 'Fullscreen');
      await app.core.waitForCall('generate_solution');
      await app.core.waitForListener('generate:chunk');
      await app.core.emit('generate:chunk', { content: '{"code": "OLD STREAM' });
      await click(app, 'Clipboard');
      await app.core.waitForCall('generate_solution', 2);
      assert.equal(await workflow(app), 'Processing');
      // The first command finishes in the core; its reply is dropped: every screen until the
      // second reply's stays in Processing without the first record.
      const screens = await recordScreens(app.page);
      await app.core.resolve('generate_solution', { ...CODING, code: 'print("first")' });
      // Chunks carry no job: the old stream's tail mixes in, but the final view is the new record.
      await app.core.emit('generate:chunk', { content: ' TAIL"}' });
      await app.core.resolve('generate_solution', { ...CODING, code: 'print("second")' });
      await app.page.getByText('Solution Ready').waitFor();
      await app.page.getByText('print("second")').first().waitFor();
      const shown = await screens();
      const beforeSecond = shown.slice(
        0,
        shown.findIndex((s) => s.text.includes('Solution Ready')),
      );
      assert.ok(beforeSecond.length > 0);
      for (const s of beforeSecond) assert.equal(s.state, 'Processing');
      assert.equal(shown.filter((s) => s.text.includes('print("first")')).length, 0);
      assert.equal(await app.page.getByText('print("first")').count(), 0);
      assert.equal(await app.page.getByText('OLD STREAM').count(), 0);
    } finally {
      await app.close();
    }
  });

  await test('window picker: filter, select, then capture the chosen window', async () => {
    const app = await start(r);
    try {
      await click(app, 'Window');
      const picker = app.page.getByRole('dialog', { name: 'Select Window to Capture' });
      await picker.waitFor();
      assert.equal(await picker.locator('.window-picker-footer').textContent(), '3 of 3 windows');
      await picker.getByPlaceholder('Filter windows...').fill('  NOTES ');
      await waitFor('the filter', async () => (await picker.getByRole('option').count()) === 1);
      assert.equal(await picker.locator('.window-picker-footer').textContent(), '1 of 3 windows (filtered)');
      await picker.getByPlaceholder('Filter windows...').fill('konsole');
      await picker.getByRole('option').first().click();
      await picker.waitFor({ state: 'detached' });
      await waitStatus(app, 'Selected: Konsole - Terminal');
      await app.page.getByText('Currently Selected Window').waitFor();
      await click(app, 'Window');
      const [call] = await app.core.waitForCall('capture_window');
      assert.deepEqual(call.args, { windowId: 13 });
      await app.page.getByText('Solution Ready').waitFor();
    } finally {
      await app.close();
    }
  });

  await test('a long window title is cut at 30 characters and the message clears after 3 s', async () => {
    const app = await start(
      r,
      { list_windows: value([{ ...WINDOWS[0], title: 'A very long window title that goes on' }]) },
      { clock: { time: 0 } },
    );
    try {
      await click(app, 'Window');
      await app.page.getByRole('option').first().click();
      await waitStatus(app, 'Selected: Firefox - A very long window title that ...');
      await app.page.clock.runFor(3000);
      await waitStatus(app, '');
    } finally {
      await app.close();
    }
  });

  await test('an empty window list reports the listing error', async () => {
    const app = await start(r, { list_windows: value([]) });
    try {
      await click(app, 'Window');
      await waitStatus(app, 'Error listing windows: Error: No windows available to capture');
      assert.equal(await app.page.getByRole('dialog', { name: 'Select Window to Capture' }).count(), 0);
    } finally {
      await app.close();
    }
  });

  await test('a window that disappeared is forgotten and the next capture opens the picker', async () => {
    const app = await start(r, { capture_window: rejection('Window with ID 11 not found') });
    try {
      await click(app, 'Window');
      await app.page.getByRole('option').first().click();
      await click(app, 'Window');
      await app.page.locator('.error-dialog').waitFor();
      assert.deepEqual(await dialog(app), {
        message: 'Window no longer available: Window with ID 11 not found',
        resolution: '💡 Select a new window and try again',
      });
      assert.equal(await workflow(app), 'Capture');
      await click(app, 'OK');
      assert.equal(await app.page.getByText('Currently Selected Window').count(), 0);
      await click(app, 'Window');
      await app.page.getByRole('dialog', { name: 'Select Window to Capture' }).waitFor();
      assert.equal((await app.core.calls('capture_window')).length, 1);
    } finally {
      await app.close();
    }
  });

  await test('a reset during extraction returns home at once; the late reply only clears the indicator', async () => {
    const app = await start(r, { extract_problem: deferred() });
    try {
      await click(app, 'Fullscreen');
      await app.core.waitForCall('extract_problem');
      await app.page.getByText('Extracting...').waitFor();
      await click(app, 'Reset');
      await waitStatus(app, 'Session reset');
      assert.equal(await workflow(app), 'Capture');
      assert.match(await frame(app), /workflow-border--extracting/);
      await app.core.resolve('extract_problem', PROBLEM);
      await waitFor('the indicator to clear', async () => (await frame(app)) === 'workflow-border');
      await nextFrames(app.page);
      assert.equal((await app.core.calls('generate_solution')).length, 0);
      assert.equal(await status(app), 'Session reset');
      assert.equal(await workflow(app), 'Capture');
    } finally {
      await app.close();
    }
  });

  // The reset guard covers only jobs from before the reset: a solve started right after it whose
  // replies all land within the guard's 100 ms still reaches its answer.
  await test('a solve started right after a reset shows its answer even when it lands within 100 ms', async () => {
    const app = await start(r, {}, { clock: true });
    try {
      const t0 = await app.page.evaluate(() => Date.now());
      await app.page.clock.pauseAt(t0 + 1000);
      await click(app, 'Reset');
      await click(app, 'Fullscreen');
      for (let ms = 0; ms < 80 && (await status(app)) !== 'Solution generated!'; ms += 10)
        await app.page.clock.runFor(10);
      await app.page.clock.runFor(200);
      await waitStatus(app, 'Solution generated!');
      assert.equal(await workflow(app), 'Solution');
    } finally {
      await app.close();
    }
  });

  await test('debug: progress against the previous answer, success, border timings', async () => {
    const improved = { ...CODING, code: 'def two_sum(nums, target):\n    seen = {}' };
    const app = await start(r, { debug_solution: deferred() }, { clock: { time: 0 } });
    try {
      await reachSolution(app);
      await click(app, 'Fullscreen');
      const [call] = await app.core.waitForCall('debug_solution');
      assert.deepEqual(call.args, {
        previousSolution: CODING,
        newProblem: PROBLEM,
        model: 'gpt-5.4',
        language: 'English',
        programmingLanguage: 'python',
      });
      await waitStatus(app, 'Debugging Solution: Generating...');
      await app.core.waitForListener('debug:chunk');
      const previous = JSON.stringify(CODING).length;
      const half = Math.ceil(previous * 1.25 * 0.5);
      await app.core.emit('debug:chunk', { content: 'x'.repeat(half) });
      await waitFor('50 %', async () => (await app.page.locator('.status-figure').textContent()) === '(~50%)');
      await app.core.emit('debug:chunk', { content: 'x'.repeat(previous * 2) });
      await waitFor('95 %', async () => (await app.page.locator('.status-figure').textContent()) === '(~95%)');
      // The answer stays on screen while it streams.
      assert.equal(await workflow(app), 'Solution');
      await app.page.clock.pauseAt(100_000);
      await app.core.resolve('debug_solution', improved);
      await waitStatus(app, 'Solution updated!');
      assert.equal(await app.page.locator('.badge-iterations').textContent(), '1/5');
      await app.page.getByText('seen = {}').first().waitFor();
      assert.match(await frame(app), /workflow-border--refreshed$/);
      await app.page.clock.runFor(7000);
      await waitFor('fading', async () => /workflow-border--refreshed-fading$/.test(await frame(app)));
      await app.page.clock.runFor(7000);
      await waitFor('settled', async () => /workflow-border--solution$/.test(await frame(app)));
    } finally {
      await app.close();
    }
  });

  await test('after five iterations the sixth is refused and the buttons lock', async () => {
    const app = await start(r, { debug_solution: value(CODING) });
    try {
      await reachSolution(app);
      for (let i = 1; i <= 5; i++) {
        await click(app, i % 2 ? 'Clipboard' : 'Fullscreen');
        await waitFor(
          `iteration ${i}`,
          async () =>
            (await app.page.locator('.badge-iterations').textContent()) === (i === 5 ? 'Max Reached' : `${i}/5`),
        );
      }
      assert.match(await frame(app), /workflow-border--locked/);
      assert.equal(await app.page.locator('.debug-box button:disabled').count(), 3);
      await app.page.locator('.debug-box button').first().click({ force: true });
      await nextFrames(app.page);
      assert.equal((await app.core.calls('debug_solution')).length, 5);
      await click(app, 'Reset');
      await waitStatus(app, 'Session reset');
      assert.equal(await workflow(app), 'Capture');
    } finally {
      await app.close();
    }
  });

  await test('enhance in design mode sends the design level and updates the design', async () => {
    const app = await start(r, {
      read_settings: value(
        settingsWith({ ui: { mode: 'system-design' }, llm: { designLevel: 'Staff', designVerbosity: 'concise' } }),
      ),
      enhance_solution: value({ ...DESIGN, title: 'Chat Service v2' }),
      extract_problem_from_text: value({ ...PROBLEM, title: 'Add presence' }),
    });
    try {
      await reachSolution(app, DESIGN);
      const [gen] = await app.core.calls('generate_solution');
      assert.equal(gen.args.mode, 'system-design');
      assert.equal(gen.args.verbosity, 'concise');
      assert.equal(gen.args.designLevel, 'Staff');
      await app.page.locator('.enhance-box').waitFor();
      await click(app, 'Clipboard');
      await waitStatus(app, 'Design updated!');
      const [call] = await app.core.calls('enhance_solution');
      assert.deepEqual(call.args, {
        previousSolution: DESIGN,
        newProblem: { ...PROBLEM, title: 'Add presence' },
        model: 'gpt-5.4',
        language: 'English',
        designLevel: 'Staff',
      });
      await app.page.getByText('Chat Service v2').first().waitFor();
      assert.equal(await app.page.locator('.badge-iterations').textContent(), '1/5');
    } finally {
      await app.close();
    }
  });

  await test('follow-up failures keep the answer on screen with their dialogs', async () => {
    const cases = [
      {
        replies: { debug_solution: rejection('API error: 429 - Too Many Requests') },
        button: 'Fullscreen',
        message: 'Debug failed: API error: 429 - Too Many Requests',
        resolution: '💡 Rate limit reached. Please wait a moment and try again.',
      },
      {
        replies: { capture_fullscreen: sequence(value(CAPTURE), rejection('Failed to capture monitor: gone')) },
        button: 'Fullscreen',
        message: 'Debug failed: Failed to capture monitor: gone',
        resolution: '💡 Check permissions and try again',
      },
      {
        replies: { read_clipboard: sequence(rejection('Failed to read clipboard: busy')) },
        button: 'Clipboard',
        message: 'Debug failed: Failed to read clipboard: busy',
        resolution: '💡 Copy debug context to clipboard first',
      },
    ];
    for (const c of cases) {
      const app = await start(r, c.replies);
      try {
        await reachSolution(app);
        await click(app, c.button);
        await app.page.locator('.error-dialog').waitFor();
        assert.deepEqual(await dialog(app), { message: c.message, resolution: c.resolution });
        assert.equal(await workflow(app), 'Solution');
        assert.equal(await app.page.getByText('Solution Ready').count(), 1);
      } finally {
        await app.close();
      }
    }
  });

  await test('debug is not offered without a coding answer: a design answer takes enhance', async () => {
    const app = await start(r, { enhance_solution: value(DESIGN) });
    try {
      assert.equal(await app.page.locator('.debug-box').count(), 0);
      await reachSolution(app, DESIGN);
      assert.equal(await app.page.locator('.debug-box').count(), 0);
      await click(app, 'Fullscreen');
      await waitStatus(app, 'Design updated!');
      assert.equal((await app.core.calls('debug_solution')).length, 0);
      assert.equal((await app.core.calls('enhance_solution')).length, 1);
    } finally {
      await app.close();
    }
  });
}
