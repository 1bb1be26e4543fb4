// A coding problem shown on the screen, solved the way a user does it: the screen-solve hotkey
// pressed with a real X key event, the whole screen captured and sent to the extraction model
// of one provider, the answer streamed from the user's model of the other, the final view on
// screen; then the debug hotkey sends a second capture and the previous answer to a follow-up.
// Pictures of the overlay go to the artefact folder.
import assert from 'node:assert/strict';
import {
  ANTHROPIC_PATH,
  OPENAI_PATH,
  anthropicMessage,
  chunksOf,
  openaiEvents,
  pacedStream,
  withProviders,
} from '../provider-rig.mjs';
import { sleep, test, withProgram } from '../harness.mjs';
import {
  KEYS,
  bodyOf,
  changedShare,
  crop,
  decodePng,
  forgetKeys,
  overlayGeometry,
  pixelsOfColour,
  pngHeader,
  postsOn,
  requestsOn,
  recordAtStatus,
  recordStream,
  recordedAtStatus,
  rgbOf,
  run,
  saveKeys,
  savePicture,
  screenRect,
  settingsLoaded,
  settledScreen,
  showProblemPicture,
  streamRecord,
  startDesktop,
  waitForPage,
  waitForScreen,
  windowRegion,
} from '../scenario-helpers.mjs';

const problemText =
  'Two Sum\n\nGiven an array of integers nums and an integer target, return the indices of the two ' +
  'numbers such that they add up to target.\n\nExample: nums = [2, 7, 11, 15], target = 9 -> [0, 1]\n\n' +
  'Constraints: 2 <= nums.length <= 10^4; exactly one valid answer exists.';
const followUpText = 'Failing test\n\nnums = [3, 3], target = 6 returned [] instead of [0, 1].';

const extraction = (fields) =>
  JSON.stringify({
    problem_found: true,
    constraints: [],
    examples: [],
    test_cases: [],
    missing_info: [],
    inferred_parts: [],
    ...fields,
  });
const firstProblem = extraction({
  title: 'Two Sum',
  description:
    'Given an array of integers nums and an integer target, return the indices of the two numbers that add up to target.',
  constraints: ['2 <= nums.length <= 10^4', 'Exactly one valid answer exists'],
  examples: [{ input: 'nums = [2, 7, 11, 15], target = 9', output: '[0, 1]' }],
});
const secondProblem = extraction({
  title: 'Two Sum failing test',
  description: 'nums = [3, 3], target = 6 returned [] instead of [0, 1].',
  test_cases: [{ input: 'nums = [3, 3], target = 6', expected_output: '[0, 1]' }],
});

// The model's answers as it writes them (no "type": the core adds it).
const firstAnswer = {
  // Stores each value before looking for its complement, so [3, 3] never pairs up.
  code:
    'def two_sum(nums, target):\n    seen = {}\n    for i, n in enumerate(nums):\n        seen[n] = i\n' +
    '        j = seen.get(target - n)\n        if j is not None and j != i:\n            return [j, i]\n    return []',
  complexity: {
    time: 'O(n)',
    time_explanation: 'One pass over nums with constant-time lookups.',
    space: 'O(n)',
    space_explanation: 'The map keeps at most n values.',
  },
  explanation: [
    'Walk the array once, remembering the index of every value.',
    'Look up the complement target - n of each value.',
  ],
  edge_cases: ['No pair adds up to target: return an empty list.'],
  assumptions: ['Exactly one valid answer exists.'],
};
const debugAnswer = {
  code:
    'def two_sum(nums, target):\n    seen = {}\n    for i, n in enumerate(nums):\n        j = seen.get(target - n)\n' +
    '        if j is not None:\n            return [j, i]\n        seen[n] = i\n    return []',
  complexity: {
    time: 'O(n)',
    time_explanation: 'Still one pass.',
    space: 'O(n)',
    space_explanation: 'Still one map.',
  },
  explanation: [
    'The lookup now runs before the value is stored, so a value never pairs with itself while duplicates pair up.',
  ],
  edge_cases: ['Duplicates such as [3, 3] with target 6 give [0, 1].'],
  assumptions: ['Exactly one valid answer exists.'],
};

// Deltas of about a model's size, paced like a fast model.
const streamOf = (answer, pauseMs = 45) =>
  pacedStream(openaiEvents(chunksOf(JSON.stringify(answer), 20), 'gpt-5.4'), pauseMs);

// The code of a code section as written (the line numbers left out).
const codeIn = (session, where) =>
  session.run(
    `const pre = document.querySelector(arguments[0] + ' [data-section="code"] pre');
  return pre ? Array.from(pre.querySelectorAll(".token-line"), (line) => line.lastElementChild.textContent.replace(/\\n$/, '')).join('\\n') : null;`,
    where,
  );
const codeText = (session) => codeIn(session, '.solution-panel');

export default async function solveScreen(driver) {
  const desktop = await startDesktop({ compositor: true });
  const windows = [];
  try {
    await withProviders({}, async (fake) => {
      await withProgram(
        driver,
        async (session) => {
          await settingsLoaded(session);
          await saveKeys(session);
          try {
            await scenario(session, fake, windows);
          } finally {
            await forgetKeys(session);
          }
        },
        [],
        { registered: true },
      );
    });
  } finally {
    await Promise.all(windows.map((w) => w.stop()));
    await desktop.stop();
  }
}

async function scenario(session, fake, windows) {
  const overlay = overlayGeometry();
  // The problem sits left of the overlay, where the capture sees it whole.
  const problem = await showProblemPicture(problemText, {
    x: 40,
    y: 60,
    width: Math.min(900, overlay.x - 140),
    title: 'Two Sum problem',
  });
  windows.push(problem);
  const problemAt = windowRegion(problem.id);
  const emptyView = await settledScreen('the empty overlay beside the problem', overlay);

  let firstImage;
  await test('the screen-solve hotkey captures the screen and sends it to the extraction model', async () => {
    await fake.script({
      [ANTHROPIC_PATH]: [{ ...anthropicMessage(firstProblem, 'claude-haiku-4-5'), delay_ms: 700 }],
      [OPENAI_PATH]: [streamOf(firstAnswer)],
    });
    await fake.clear();
    await recordStream(session, 'generate:chunk', '.processing-panel [data-section="code"] pre');
    await recordAtStatus(session, 'Extracting problem...', {
      layer: ['.processing-layer'],
      shown: ['.processing-panel img.captured-image', 'src'],
    });
    // The picture's pixels as they load (the image may be gone by the time the test looks).
    const watch = await session.runAsync(`window.__shownPicture = null;
      document.addEventListener('load', (e) => {
        const img = e.target;
        if (window.__shownPicture || !img.matches?.('.processing-panel img.captured-image')) return;
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(img, 0, 0);
        const d = context.getImageData(0, 0, canvas.width, canvas.height).data;
        let hash = 2166136261;
        for (let i = 0; i < d.length; i += 4) for (let k = 0; k < 3; k++) hash = Math.imul(hash ^ d[i + k], 16777619);
        window.__shownPicture = { src: img.getAttribute('src'), width: img.naturalWidth, height: img.naturalHeight, rgbHash: hash >>> 0 };
      }, true);
      return true;`);
    assert.equal(watch.ok, true, watch.value);
    run('xdotool', 'key', 'ctrl+alt+f');
    const extracting = await recordedAtStatus(session, '"Extracting problem..."');
    assert.equal(extracting.workflow, 'Processing');
    assert.equal(extracting.statusLevel, 'warning');
    assert.equal(extracting.layer, 'Extracting...');
    // The captured screen is shown under the layer while the model reads it: the whole picture,
    // by a short blob address (a data URL's megabytes would be handed to the core's process
    // with the image's load). Its pixels, read when it loaded, are checked against the request's below.
    assert.match(extracting.shown ?? '', /^blob:app:\/\/localhost\//);
    const shown = {
      value: await waitForPage(
        session,
        'the captured screen to load',
        async () => (await session.run('return window.__shownPicture')) ?? undefined,
      ),
    };
    assert.equal(shown.value.src, extracting.shown);
    assert.deepEqual([shown.value.width, shown.value.height], [1920, 1080]);

    const [req] = await requestsOn(fake, ANTHROPIC_PATH, 1);
    assert.equal(req.method, 'POST');
    assert.equal(req.headers['x-api-key'], KEYS.claude);
    const body = bodyOf(req);
    assert.equal(body.model, 'claude-haiku-4-5');
    assert.equal(body.temperature, 0);
    assert.equal('stream' in body, false);
    assert.equal(body.messages.length, 1);
    const [textBlock, imageBlock] = body.messages[0].content;
    assert.equal(textBlock.type, 'text');
    assert.equal(imageBlock.type, 'image');
    assert.deepEqual([imageBlock.source.type, imageBlock.source.media_type], ['base64', 'image/png']);
    // The capture as taken, byte for byte: an RGBA PNG of the whole 1920x1080 display.
    assert.deepEqual(pngHeader(imageBlock.source.data), { width: 1920, height: 1080, bitDepth: 8, colourType: 6 });
    firstImage = decodePng(imageBlock.source.data);
    // The picture shown is the one sent, pixel for pixel.
    let hash = 2166136261;
    for (const v of firstImage.pixels) hash = Math.imul(hash ^ v, 16777619);
    assert.equal(hash >>> 0, shown.value.rgbHash, 'the picture shown is the capture sent');
    savePicture(firstImage, 'solve-screen-captured.png');
    assert.ok(looksLikeTextOnWhite(crop(firstImage, problemAt)), 'the problem window is in the picture');
  });

  await test("the answer streams into the overlay from the user's model and ends in the final view", async () => {
    const final = await waitForPage(session, '"Solution generated!"', (s) =>
      s.status === 'Solution generated!' ? s : undefined,
    );
    // The deltas arrived one by one over the stream's time, and the code grew on screen in steps.
    const { chunks, shown, statuses, first } = await streamRecord(session);
    assert.equal(first.workflow, 'Processing');
    assert.equal(first.badge, 'Generating...');
    assert.equal(first.status, 'Generating Code solution...');
    assert.match(first.figure, /^\(\d+KB\)$/);
    assert.deepEqual(statuses, [
      'Capturing screen...',
      'Extracting problem...',
      'Generating Code solution...',
      'Solution generated!',
    ]);
    const json = JSON.stringify(firstAnswer);
    assert.equal(
      chunks.reduce((n, c) => n + c.n, 0),
      json.length,
    );
    assert.ok(
      chunks[chunks.length - 1].t - chunks[0].t > 0.5 * 45 * (chunks.length - 1),
      'the chunks came paced, not in one burst',
    );
    const partials = shown.filter((t) => t !== '' && t !== firstAnswer.code);
    assert.ok(partials.length >= 3, `the code grew in steps: ${JSON.stringify(shown)}`);
    for (const t of partials)
      assert.ok(firstAnswer.code.startsWith(t), `a partial is a prefix of the code: ${JSON.stringify(t)}`);
    assert.equal(shown[shown.length - 1], firstAnswer.code);

    assert.equal(final.workflow, 'Solution');
    assert.equal(final.statusLevel, 'info');
    assert.equal(final.ready, 'Solution Ready');
    assert.equal(final.iterations, '0/5');
    assert.deepEqual(final.sections, ['code', 'complexity', 'explanation', 'edge_cases', 'assumptions']);
    assert.equal(await codeText(session), firstAnswer.code);
    const view =
      await session.run(`const t = (k) => document.querySelector('.solution-panel [data-section="' + k + '"]').innerText;
      return { complexity: t('complexity'), explanation: t('explanation'), edge: t('edge_cases') };`);
    assert.match(
      view.complexity,
      /Time complexity: O\(n\)\s+One pass over nums with constant-time lookups\.\s+Space complexity: O\(n\)/,
    );
    assert.match(
      view.explanation,
      /^Explanation\s+Walk the array once, remembering the index of every value\.\s+Look up the complement target - n of each value\.\s*$/,
    );
    assert.match(view.edge, /No pair adds up to target: return an empty list\./);

    // The connection to the user's provider was opened during the extraction, with its key.
    const [warmUp] = await fake.requests('/v1/models');
    assert.equal(warmUp.method, 'GET');
    assert.equal(warmUp.headers.authorization, `Bearer ${KEYS.openai}`);
    const requests = await postsOn(fake, OPENAI_PATH);
    assert.equal(requests.length, 1);
    assert.equal(requests[0].headers.authorization, `Bearer ${KEYS.openai}`);
    const body = bodyOf(requests[0]);
    assert.equal(body.model, 'gpt-5.4');
    assert.equal(body.stream, true);
    // A gpt-5 model gets no temperature and its limit as max_completion_tokens.
    assert.equal('temperature' in body, false);
    assert.equal(body.max_completion_tokens, 32123);
    assert.deepEqual(
      [body.response_format.type, body.response_format.json_schema.name, body.response_format.json_schema.strict],
      ['json_schema', 'coding_solution', true],
    );
    assert.deepEqual(
      body.messages.map((m) => m.role),
      ['system', 'user'],
    );
    assert.ok(body.messages[1].content.startsWith('## Problem: Two Sum\n\n'), body.messages[1].content);
    assert.ok(body.messages[1].content.includes('- Exactly one valid answer exists\n'));
  });

  let answerShot;
  await test("the picture of the overlay shows the answer's highlighted code", async () => {
    const code = await screenRect(session, '.solution-panel [data-section="code"] pre');
    const badge = await screenRect(session, '.badge-ready');
    const colour = (sel) =>
      session.run(
        'return getComputedStyle(document.querySelector(arguments[0])).' +
          (sel.includes('badge') ? 'backgroundColor' : 'color'),
        sel,
      );
    const keyword = rgbOf(await colour('.solution-panel [data-section="code"] .token.keyword'));
    const ready = rgbOf(await colour('.badge-ready'));
    const empty = crop(emptyView, code);
    assert.ok(pixelsOfColour(empty, keyword) < 5, 'the empty view has no highlighted code there');
    answerShot = await waitForScreen('the final view', (shot) => {
      const keywords = pixelsOfColour(crop(shot, code), keyword);
      const readyShare = pixelsOfColour(crop(shot, badge), ready) / (badge.width * badge.height);
      return (
        (keywords > 20 && readyShare > 0.3) || `${keywords} keyword pixels, ${readyShare} of the badge in its colour`
      );
    });
    assert.ok(changedShare(empty, crop(answerShot, code)) > 0.05, "the code's region changed");
    const o = overlayGeometry();
    savePicture(crop(emptyView, o), 'solve-screen-empty.png');
    savePicture(crop(answerShot, o), 'solve-screen-answer.png');
  });

  const followUp = await showProblemPicture(followUpText, { x: 40, y: 700, width: 700, title: 'Failing test' });
  windows.push(followUp);
  const followUpAt = windowRegion(followUp.id);

  await test('the debug hotkey captures again and sends the new picture, then the previous answer, to a follow-up', async () => {
    await fake.clear();
    await fake.script({
      [ANTHROPIC_PATH]: [{ ...anthropicMessage(secondProblem, 'claude-haiku-4-5'), delay_ms: 700 }],
      [OPENAI_PATH]: [streamOf(debugAnswer, 60)],
    });
    await sleep(2100); // both of the core's limiters admit one request per 2 s
    await recordStream(session, 'debug:chunk', '.processing-panel');
    await recordAtStatus(session, 'Debugging Solution: Extracting...');
    run('xdotool', 'key', 'ctrl+alt+d');
    const extracting = await recordedAtStatus(session, '"Debugging Solution: Extracting..."');
    // The answer stays on screen throughout.
    assert.equal(extracting.workflow, 'Solution');
    assert.equal(await codeText(session), firstAnswer.code);

    const [req] = await requestsOn(fake, ANTHROPIC_PATH, 1);
    const body = bodyOf(req);
    assert.equal(body.model, 'claude-haiku-4-5');
    const image = body.messages[0].content[1].source.data;
    assert.deepEqual(pngHeader(image), { width: 1920, height: 1080, bitDepth: 8, colourType: 6 });
    const second = decodePng(image);
    assert.ok(looksLikeTextOnWhite(crop(second, followUpAt)), 'the follow-up window is in the second picture');
    assert.ok(!looksLikeTextOnWhite(crop(firstImage, followUpAt)), 'and was not in the first');

    // While the follow-up streams, the old answer stays and only a share of the expected size shows.
    const done = await waitForPage(session, '"Solution updated!"', async (s) => {
      if (s.status === 'Debugging Solution: Generating...') {
        assert.equal(s.workflow, 'Solution');
        // Status and code read at one moment: the answer may be replaced between two reads.
        const now = await session.run(`const pre = document.querySelector('.solution-panel [data-section="code"] pre');
          return { status: document.querySelector('.status-text')?.textContent,
            code: Array.from(pre.querySelectorAll(".token-line"), (l) => l.lastElementChild.textContent.replace(/\\n$/, '')).join('\\n') };`);
        if (now.status === s.status) assert.equal(now.code, firstAnswer.code);
      }
      return s.status === 'Solution updated!' ? s : undefined;
    });
    assert.equal(done.workflow, 'Solution');
    assert.equal(done.iterations, '1/5');
    const record = await streamRecord(session);
    assert.deepEqual(record.statuses, [
      'Capturing for debug...',
      'Debugging Solution: Extracting...',
      'Debugging Solution: Generating...',
      'Solution updated!',
    ]);
    assert.equal(
      record.chunks.reduce((n, c) => n + c.n, 0),
      JSON.stringify(debugAnswer).length,
    );
    const shares = record.figures.map((f) => Number(/^\(~(\d+)%\)$/.exec(f)?.[1]));
    assert.ok(shares.length >= 3, `progress shown while streaming: ${record.figures}`);
    assert.ok(
      shares.every((n, i) => n <= 95 && (i === 0 || n > shares[i - 1])),
      `shares grow up to 95 at most: ${record.figures}`,
    );
    // The follow-up's text is never drawn while it streams: no streamed view came up.
    assert.deepEqual(record.shown, []);
    assert.equal(await codeText(session), debugAnswer.code);
    assert.match(
      await session.run('return document.querySelector(\'.solution-panel [data-section="edge_cases"]\').innerText'),
      /Duplicates such as \[3, 3\] with target 6 give \[0, 1\]\./,
    );

    const [gen] = await postsOn(fake, OPENAI_PATH);
    const genBody = bodyOf(gen);
    assert.equal(genBody.model, 'gpt-5.4');
    assert.equal(genBody.response_format.json_schema.name, 'coding_solution');
    const prompt = genBody.messages[1].content;
    assert.ok(
      prompt.startsWith(
        `## Previous Solution to Debug/Improve:\n\n### Code:\n\`\`\`\n${firstAnswer.code}\n\`\`\`\n\n` +
          '### Complexity:\n- Time: O(n)\n- Space: O(n)\n\n## New Problem Context from Latest Capture:\n\n## Problem: Two Sum failing test\n\n',
      ),
      prompt,
    );
    assert.ok(prompt.includes('### Test 1:\nInput: nums = [3, 3], target = 6\nExpected: [0, 1]\n'), prompt);
    // Only the code and its complexity go back to the model, not the explanations.
    assert.equal(prompt.includes(firstAnswer.explanation[0]), false);
    // The new code replaces the old one on screen too.
    const code = await screenRect(session, '.solution-panel [data-section="code"] pre');
    const shot = await waitForScreen('the debugged code', (now) => {
      const share = answerShot ? changedShare(crop(answerShot, code), crop(now, code)) : 1;
      return share > 0.01 || `${share} of the code's region changed`;
    });
    savePicture(crop(shot, overlayGeometry()), 'solve-screen-debugged.png');
  });
}

// Dark text on a white page: mostly white pixels, some dark ones.
function looksLikeTextOnWhite(img) {
  let white = 0,
    dark = 0;
  for (let i = 0; i < img.pixels.length; i += 3) {
    const v = img.pixels[i] + img.pixels[i + 1] + img.pixels[i + 2];
    if (v > 720) white++;
    else if (v < 150) dark++;
  }
  const n = img.width * img.height;
  return white / n > 0.6 && dark / n > 0.01;
}
