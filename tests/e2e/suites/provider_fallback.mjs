// The user's provider fails during a solve: the program tells the page it falls back, asks the
// other provider with the catalogue's fallback model and the same prompts, and the answer that
// provider streams is the one shown.
import assert from 'node:assert/strict';
import { sleep, test, withProgram } from '../harness.mjs';
import {
  ANTHROPIC_PATH,
  OPENAI_PATH,
  anthropicMessage,
  anthropicStream,
  chunksOf,
  json,
  openaiEvents,
  withProviders,
} from '../provider-rig.mjs';
import { saveOverlayPicture } from '../scenario-helpers.mjs';
import {
  CLAUDE_KEY,
  OPENAI_KEY,
  OPENAI_MODELS_PATH,
  TWO_SUM,
  click,
  clipboardHolds,
  codingAnswer,
  dialogShown,
  extraction,
  modelsRequested,
  settingsLoaded,
  solveFromClipboard,
  statusShown,
  wipeProfile,
} from '../session-helpers.mjs';

const PRIMARY = 'gpt-5.4';
const FALLBACK = 'claude-opus-4-6';

// What OpenAI answers while it is overloaded.
const OVERLOADED = JSON.stringify({
  error: { message: 'The server is overloaded or not ready yet.', type: 'server_error', param: null, code: null },
});

// What OpenAI answers a key it does not know (the key masked, as it does).
const REFUSED_KEY = JSON.stringify({
  error: {
    message:
      'Incorrect API key provided: sk-e2e-o****************cdef. You can find your API key at https://platform.openai.com/account/api-keys.',
    type: 'invalid_request_error',
    param: null,
    code: 'invalid_api_key',
  },
});

const cases = [
  {
    name: "a refused request (503 with the provider's error body, after the client's two repeats)",
    reply: json(OVERLOADED, 503),
    attempts: 3,
    error: (e) => assert.equal(e, `OpenAI API error: API error: 503 - ${OVERLOADED}`),
    partial: '',
  },
  {
    name: 'a stream dropped after its first deltas',
    // Two deltas of an answer, then the connection closes mid-body.
    reply: {
      status: 200,
      headers: { 'Content-Type': 'text/event-stream' },
      body: openaiEvents(['{"code": "def partial_from_openai(', 'nums):'], PRIMARY).slice(0, 3).join(''),
      disconnect: true,
    },
    attempts: 1,
    error: (e) => assert.match(e, /^Streaming error: HTTP request failed: ./),
    partial: '{"code": "def partial_from_openai(nums):',
  },
];

// Every chunk and status event of the generation, in arrival order, as the page receives them.
async function recordGeneration(session) {
  const r = await session.runAsync(`
    window.__generation = [];
    for (const name of ['generate:chunk', 'generate:status']) {
      await window.__TINDREL__.listen(name, (e) => window.__generation.push([name, JSON.stringify(e.payload)]));
    }
    return true;`);
  assert.equal(r.ok, true, r.value);
}

const systemText = (body) => (typeof body.system === 'string' ? body.system : body.system.map((b) => b.text).join(''));

export default async function providerFallback(driver) {
  wipeProfile();
  try {
    await withProviders({}, async (fake) => {
      await withProgram(driver, async (session) => {
        await settingsLoaded(session);
        for (const [command, apiKey] of [
          ['save_api_key', OPENAI_KEY],
          ['save_claude_api_key', CLAUDE_KEY],
        ]) {
          assert.deepEqual(await session.invoke(command, { apiKey }), { ok: true, value: null });
        }
        assert.equal((await session.invoke('read_settings', {})).value.llm.model, PRIMARY);
        await recordGeneration(session);

        let first = true;
        for (const c of cases) {
          await test(`the solve falls back to the other provider after ${c.name}`, async () => {
            if (!first) {
              await click(session, 'button', 'Reset');
              await statusShown(session, 'Session reset');
              // One generation per 2 s.
              await sleep(2100);
            }
            first = false;
            const answer = codingAnswer('answered_by_the_fallback');
            await fake.script({
              [ANTHROPIC_PATH]: [
                anthropicMessage(extraction('Two Sum'), 'claude-haiku-4-5'),
                anthropicStream(chunksOf(answer, 40), FALLBACK),
              ],
              [OPENAI_PATH]: [c.reply],
              [OPENAI_MODELS_PATH]: [json({ object: 'list', data: [] })],
            });
            await fake.clear();
            await session.run('window.__generation.length = 0; return true;');

            const shown = await solveFromClipboard(session);

            // The answer on screen is the fallback's, whatever the first call had streamed.
            assert.equal(shown.workflow, 'Solution');
            assert.ok(shown.answer.includes('def answered_by_the_fallback(nums, target):'), shown.answer);
            assert.equal(shown.answer.includes('partial_from_openai'), false);

            // One status event, between the first call's deltas and the fallback's.
            const events = await session.run('return window.__generation');
            const statusAt = events.findIndex(([name]) => name === 'generate:status');
            assert.equal(events.filter(([name]) => name === 'generate:status').length, 1);
            const notice = JSON.parse(events[statusAt][1]);
            assert.deepEqual(Object.keys(notice), ['phase', 'model', 'primary_model', 'error']);
            assert.deepEqual([notice.phase, notice.model, notice.primary_model], ['fallback', FALLBACK, PRIMARY]);
            c.error(notice.error);
            const content = (list) => list.map(([, p]) => JSON.parse(p).content).join('');
            assert.equal(content(events.slice(0, statusAt)), c.partial);
            assert.equal(content(events.slice(statusAt + 1)), answer);

            // On the wire: the user's model on OpenAI, then the fallback model on Anthropic with
            // the Claude key and the very prompts of the first call.
            const openai = await fake.requests(OPENAI_PATH);
            assert.equal(openai.length, c.attempts);
            for (const r of openai) {
              assert.equal(r.headers.authorization, `Bearer ${OPENAI_KEY}`);
              assert.equal(JSON.parse(r.body).model, PRIMARY);
            }
            const anthropic = (await fake.requests(ANTHROPIC_PATH)).filter((r) => r.method === 'POST');
            assert.deepEqual(
              anthropic.map((r) => JSON.parse(r.body).model),
              ['claude-haiku-4-5', FALLBACK],
            );
            const fallback = anthropic[1];
            assert.equal(fallback.headers['x-api-key'], CLAUDE_KEY);
            const asked = JSON.parse(openai[0].body);
            const retried = JSON.parse(fallback.body);
            assert.equal(retried.stream, true);
            assert.equal(systemText(retried), asked.messages[0].content);
            assert.equal(retried.messages[0].content[0].text, asked.messages[1].content);
            assert.ok(fallback.received_us > openai.at(-1).received_us);
          });
        }

        saveOverlayPicture('provider-fallback.png');

        await test("a refused key is final: no fallback, and the dialog carries the provider's answer", async () => {
          await click(session, 'button', 'Reset');
          await statusShown(session, 'Session reset');
          await sleep(2100);
          await fake.script({
            [ANTHROPIC_PATH]: [anthropicMessage(extraction('Two Sum'), 'claude-haiku-4-5')],
            [OPENAI_PATH]: [json(REFUSED_KEY, 401)],
            [OPENAI_MODELS_PATH]: [json({ object: 'list', data: [] })],
          });
          await fake.clear();
          await session.run('window.__generation.length = 0; return true;');
          const release = await clipboardHolds(session, TWO_SUM);
          try {
            await click(session, 'button', 'Clipboard');
            const s = await dialogShown(session);
            assert.equal(s.dialog, `Generation failed: OpenAI API error: API error: 401 - ${REFUSED_KEY}`);
            assert.equal(s.resolution, '💡 Check your API key in Settings and try again.');
            assert.equal(s.workflow, 'Capture');
          } finally {
            release();
          }
          assert.equal((await fake.requests(OPENAI_PATH)).length, 1);
          assert.deepEqual(await modelsRequested(fake, ANTHROPIC_PATH), ['claude-haiku-4-5']);
          assert.deepEqual(
            (await session.run('return window.__generation')).filter(([name]) => name === 'generate:status'),
            [],
          );
        });
      });
    });
  } finally {
    wipeProfile();
  }
}
