// A new user's first start: an empty profile, no keys, the demo replayed with nothing on the
// wire; then a real solve that lacks the model's key, its dialog, and the key typed into the
// settings panel leading to the answer.
import assert from 'node:assert/strict';
import { sleep, test, waitFor, withProgram } from '../harness.mjs';
import {
  ANTHROPIC_PATH,
  OPENAI_PATH,
  anthropicMessage,
  chunksOf,
  json,
  openaiStream,
  withProviders,
} from '../provider-rig.mjs';
import {
  CLAUDE_KEY,
  OPENAI_KEY,
  OPENAI_MODELS_PATH,
  PROVIDER_PATHS,
  click,
  clipboardHolds,
  closePanel,
  codingAnswer,
  dialogShown,
  extraction,
  find,
  modelsRequested,
  openPanel,
  pageState,
  settingsLoaded,
  statusShown,
  type,
  wipeProfile,
} from '../session-helpers.mjs';

const MASK = '••••••••••••••••';

// Moves the pointer onto an element (from the window's corner, so it enters it) and returns
// the tooltip it shows.
async function tooltipOf(session, css) {
  const id = await find(session, css);
  const moves = [
    { type: 'pointerMove', origin: 'viewport', x: 1, y: 1 },
    { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': id }, x: 0, y: 0 },
  ];
  return waitFor('the tooltip', async () => {
    await session.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', actions: moves }] });
    await session.cmd('DELETE', '/actions');
    await sleep(100);
    return (
      (await session.run(
        "return document.querySelector(arguments[0]).parentElement.querySelector('[role=tooltip]')?.textContent ?? null",
        css,
      )) ?? undefined
    );
  });
}

const keyRows = (session) =>
  session.run(`
  const panel = document.querySelector('.settings-panel.open');
  return {
    fields: Array.from(panel.querySelectorAll('.key-row input[type=password]')).map((e) => e.getAttribute('aria-label')),
    masks: Array.from(panel.querySelectorAll('.key-row .key-mask')).map((e) => e.textContent),
  };`);

// Types a key into its row of the open settings panel and presses Enter; waits for the verdict.
async function saveKeyInPanel(session, label, key, verdict) {
  await type(session, `.settings-panel.open input[aria-label="${label}"]`, `${key}\uE007`);
  await statusShown(session, verdict);
}

export default async function freshProfile(driver) {
  wipeProfile();
  try {
    await withProviders({}, async (fake) => {
      await withProgram(driver, async (session) => {
        await test('a first start on an empty profile offers the demo and replays it with nothing sent to a provider', async () => {
          await settingsLoaded(session);
          await waitFor(
            'the reveal',
            async () => (await session.run('return document.documentElement.style.opacity')) === '1' || undefined,
          );
          // Nothing stored but, perhaps, where the window first appeared.
          const [settings, defaults] = await Promise.all(
            ['read_settings', 'get_default_settings'].map(async (c) => (await session.invoke(c, {})).value),
          );
          const placeless = (s) => ({
            ...s,
            ui: Object.fromEntries(Object.entries(s.ui).filter(([k]) => !/^window[XYWH]/.test(k))),
          });
          assert.deepEqual(placeless(settings), placeless(defaults));
          const status = await session.invoke('get_key_status', {});
          assert.equal(status.ok, true, status.value);
          assert.deepEqual([status.value.openai.source, status.value.claude.source], ['none', 'none']);
          assert.equal(
            await session.run("return document.querySelector('.header-demo').getAttribute('aria-disabled')"),
            'false',
          );
          assert.equal(
            await tooltipOf(session, '.header-demo'),
            'Demo Mode: try the full solution flow with example problems',
          );

          // The answers the demo may pick: the coding manifest's entries of the default verbosity.
          const candidates = await session.runAsync(
            `
            const manifest = await (await fetch('/demo/coding/manifest.json')).json();
            const picks = manifest.demos.filter((d) => d.verbosity === args[0]);
            return Promise.all(picks.map(async (d) => (await (await fetch('/demo/coding/' + d.file)).json()).code));`,
            settings.llm.codingVerbosity || 'normal',
          );
          assert.equal(candidates.ok, true, candidates.value);
          assert.ok(candidates.value.length > 0);

          await click(session, '.header-demo');
          const shown = await statusShown(session, 'Demo loaded!', { answer: true });
          assert.equal(shown.workflow, 'Solution');
          assert.equal(shown.ready, 'Solution Ready');
          // The code of one candidate, line by line (the code view numbers and colours them).
          const lines = (code) =>
            code
              .split('\n')
              .map((l) => l.trim())
              .filter((l) => l.length > 12);
          assert.ok(
            candidates.value.some((code) => lines(code).every((l) => shown.answer.includes(l))),
            `the shown answer is none of the candidates: ${shown.answer.slice(0, 200)}`,
          );
          assert.equal(await tooltipOf(session, '.header-demo'), 'Demo Mode: disabled — use Reset to enable');

          // The fake was there to be reached: the start-up update check went to it.
          await waitFor(
            'the update check on the fake',
            async () => (await fake.requests()).some((r) => r.headers.host === 'updates.tindrel.app') || undefined,
          );
          const sent = (await fake.requests()).filter(
            (r) => PROVIDER_PATHS.includes(r.path) || r.headers.host !== 'updates.tindrel.app',
          );
          assert.deepEqual(
            sent.map((r) => `${r.method} ${r.headers.host}${r.path}`),
            [],
          );
        });

        await test("a solve without the model's key shows its dialog; the key typed into Settings leads to the answer", async () => {
          await click(session, 'button', 'Reset');
          await statusShown(session, 'Session reset');
          const model = (await session.invoke('read_settings', {})).value.llm.model;
          assert.equal(model, 'gpt-5.4');

          // The Claude key first, through its row (validated by one request), so extraction runs.
          await fake.script({
            [ANTHROPIC_PATH]: [
              anthropicMessage('Hi', 'claude-3-haiku-20240307'),
              anthropicMessage(extraction('Two Sum'), 'claude-haiku-4-5'),
            ],
            [OPENAI_MODELS_PATH]: [json({ object: 'list', data: [] })],
            [OPENAI_PATH]: [openaiStream(chunksOf(codingAnswer('solved_with_the_new_key'), 40), model)],
          });
          await fake.clear();
          await openPanel(session, 'Settings');
          assert.deepEqual(await keyRows(session), {
            fields: ['OpenAI API Key', 'Claude (Anthropic) API Key'],
            masks: [],
          });
          await saveKeyInPanel(
            session,
            'Claude (Anthropic) API Key',
            CLAUDE_KEY,
            'Claude API key validated and saved securely',
          );
          const [probe] = await fake.requests(ANTHROPIC_PATH);
          assert.equal(probe.headers['x-api-key'], CLAUDE_KEY);
          assert.equal(JSON.parse(probe.body).model, 'claude-3-haiku-20240307');
          assert.deepEqual((await keyRows(session)).masks, [MASK]);
          await closePanel(session);

          const release = await clipboardHolds(
            session,
            'Two Sum: return the indices of the two numbers that add up to target.',
          );
          try {
            await click(session, 'button', 'Clipboard');
            const s = await dialogShown(session);
            // Both the extraction and the refused generation were admitted before the dialog.
            const firstSolve = Date.now();
            assert.equal(
              s.dialog,
              `Generation failed: OpenAI API key required for model '${model}'. Add it in Settings → LLM → OpenAI API Key.`,
            );
            assert.equal(s.resolution, '💡 Check your API key in Settings and try again.');
            assert.equal(s.workflow, 'Capture');
            assert.deepEqual(
              await session.run(`
              const d = document.querySelector('.error-dialog');
              return { title: d.firstElementChild.textContent, actions: Array.from(d.querySelectorAll('button')).map((b) => b.textContent) };`),
              { title: '⚠️Error', actions: ['OK'] },
            );
            assert.deepEqual(await modelsRequested(fake, ANTHROPIC_PATH), [
              'claude-3-haiku-20240307',
              'claude-haiku-4-5',
            ]);
            assert.deepEqual(await fake.requests(OPENAI_PATH), []);

            // "OK" closes it; Settings → the OpenAI key row, as the dialog says.
            await click(session, '.error-dialog button', 'OK');
            assert.equal((await pageState(session)).dialog, null);
            await openPanel(session, 'Settings');
            await saveKeyInPanel(session, 'OpenAI API Key', OPENAI_KEY, 'OpenAI API key validated and saved securely');
            const [check] = await fake.requests(OPENAI_MODELS_PATH);
            assert.equal(check.headers.authorization, `Bearer ${OPENAI_KEY}`);
            assert.deepEqual(await keyRows(session), { fields: [], masks: [MASK, MASK] });
            await closePanel(session);

            // Extractions and generations are admitted one per 2 s; on a fast machine the key is
            // saved sooner.
            await sleep(Math.max(0, firstSolve + 2100 - Date.now()));
            await click(session, 'button', 'Clipboard');
            const done = await statusShown(session, 'Solution generated!', { answer: true });
            assert.ok(done.answer.includes('def solved_with_the_new_key(nums, target):'), done.answer);
            const [generation] = await fake.requests(OPENAI_PATH);
            assert.equal(generation.headers.authorization, `Bearer ${OPENAI_KEY}`);
            assert.equal(JSON.parse(generation.body).model, model);
          } finally {
            release();
          }
        });
      });
    });
  } finally {
    wipeProfile();
  }
}
