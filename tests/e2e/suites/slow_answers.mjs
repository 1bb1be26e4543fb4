// Slow models, as long answers are in real use: the first token only after ten seconds or more,
// then deltas half a second apart. Five solves in a row through the real page, from the
// clipboard and from the screen, and one solve reset while it waits for its first token: the
// program stays up, every answer is shown, and nothing is logged at Error while solving.
// The extraction answers at once: only the streamed answer is slow, where the late reply of
// the page's call matters.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  ANTHROPIC_PATH,
  OPENAI_PATH,
  anthropicMessage,
  chunksOf,
  openaiEvents,
  withProviders,
} from '../provider-rig.mjs';
import { clickButton, exitCode, launch, pidFile, readIfExists, sleep, state, test, withProgram } from '../harness.mjs';
import { forgetKeys, ownClipboard, pageState, saveKeys, settingsLoaded, waitForPage } from '../scenario-helpers.mjs';
import { codingAnswer, extraction } from '../session-helpers.mjs';

const FIRST_TOKEN_MS = 10500;
const DELTA_GAP_MS = 500;
const appLog = path.join(state, 'app.log');

// The answer's events, the first one after the long wait, the rest paced.
const slowAnswer = (marker) => ({
  status: 200,
  headers: { 'Content-Type': 'text/event-stream' },
  parts: openaiEvents(chunksOf(codingAnswer(marker), 80)).map((bytes, i) => ({
    bytes,
    delay_ms: i === 0 ? FIRST_TOKEN_MS : DELTA_GAP_MS,
  })),
});

const scriptSolve = (fake, marker) =>
  fake.script({
    [ANTHROPIC_PATH]: [anthropicMessage(extraction(`Problem ${marker}`))],
    [OPENAI_PATH]: [slowAnswer(marker)],
  });

// Extractions, and generations, are admitted at most one per 2 s: each solve starts after that
// gap from the last one.
const EXTRACTION_GAP_MS = 2000;
let lastStart = 0;
async function press(session, button) {
  await sleep(Math.max(0, lastStart + EXTRACTION_GAP_MS + 100 - Date.now()));
  lastStart = Date.now();
  assert.equal(await clickButton(session, button), true);
}

const codeShown = (session) =>
  session.run('return document.querySelector(\'.solution-panel [data-section="code"]\')?.innerText ?? null');

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

async function reset(session) {
  assert.equal(await clickButton(session, 'Reset'), true);
  await waitForPage(session, '"Session reset"', (s) =>
    s.status === 'Session reset' && s.workflow === 'Capture' ? s : undefined,
  );
}

// One solve to its end: the button pressed, the answer streamed slowly and shown whole.
async function solve(session, fake, button, marker) {
  await scriptSolve(fake, marker);
  await press(session, button);
  const done = await waitForPage(session, `the answer of ${marker}`, (s) =>
    s.status === 'Solution generated!' ? s : undefined,
  );
  assert.equal(done.workflow, 'Solution');
  assert.deepEqual(done.sections, ['code', 'complexity', 'explanation', 'edge_cases', 'assumptions']);
  const code = await codeShown(session);
  assert.ok(code?.includes(`def ${marker}(nums, target):`), `the answer of ${marker} is shown: ${code}`);
  return code;
}

export default async function slowAnswers(driver) {
  await withProviders({}, async (fake) => {
    await withProgram(driver, async (session) => {
      await settingsLoaded(session);
      await saveKeys(session);
      const release = ownClipboard('Two Sum: return the indices of the two numbers that add up to target.');
      const pid = Number(readIfExists(pidFile));
      // Start-up has its own records; only what the solves log counts.
      const logStart = fs.existsSync(appLog) ? fs.statSync(appLog).size : 0;
      try {
        await scenario(session, fake, pid);
        await test('nothing was logged at Error while solving', async () => {
          const log = fs.readFileSync(appLog, 'utf8').slice(logStart);
          const errors = log.split('\n').filter((l) => /^\[\S+ (error|critical) /.test(l));
          assert.deepEqual(errors, []);
        });
      } finally {
        release();
        await forgetKeys(session);
      }
    });

    await test('quitting while a solve is under way ends the program with exit code 0', async () => {
      const session = await launch(driver);
      try {
        await settingsLoaded(session);
        await saveKeys(session);
        const release = ownClipboard('Two Sum: return the indices of the two numbers that add up to target.');
        try {
          await scriptSolve(fake, 'quit_midway');
          await press(session, 'Clipboard');
          // The quit comes while the extraction still looks up its key on a network thread.
          await session.runAsync("setTimeout(() => window.__TINDREL__.invoke('quit_app', {}), 20); return null;");
          assert.equal(await exitCode(), 0);
        } finally {
          release();
        }
      } finally {
        await session.close();
      }
      await withProgram(driver, async (again) => {
        await settingsLoaded(again);
        await forgetKeys(again);
      });
    });
  });
}

async function scenario(session, fake, pid) {
  await test('two slow solves, from the clipboard and from the screen, each show their answer', async () => {
    await solve(session, fake, 'Clipboard', 'slow_one');
    await reset(session);
    await solve(session, fake, 'Fullscreen', 'slow_two');
    await reset(session);
    assert.equal(alive(pid), true);
  });

  await test('a solve reset while it waits for its first token leaves the next solve its own answer', async () => {
    await scriptSolve(fake, 'dropped');
    await press(session, 'Clipboard');
    await waitForPage(session, 'the generation', (s) => (s.status === 'Generating Code solution...' ? s : undefined));
    lastStart = Date.now();
    await reset(session);
    // The dropped call is answered while this one waits: its reply reaches a job that is gone.
    const code = await solve(session, fake, 'Clipboard', 'slow_three');
    assert.ok(!code.includes('dropped'), code);
    assert.equal((await fake.requests(OPENAI_PATH)).filter((r) => r.method === 'POST').length >= 2, true);
    await reset(session);
  });

  await test('two more slow solves after the late reply: the program is still up and answers', async () => {
    await solve(session, fake, 'Fullscreen', 'slow_four');
    await reset(session);
    await solve(session, fake, 'Clipboard', 'slow_five');
    assert.equal(alive(pid), true);
    // The bridge still answers.
    const version = await session.invoke('plugin:app|version', {});
    assert.equal(version.ok, true, version.value);
    assert.equal((await pageState(session)).workflow, 'Solution');
  });
}
