// A system-design problem copied to the X clipboard, solved the way a user does it: the mode
// switched with its button, the Clipboard button pressed, the text sent to the design
// extraction model of one provider, the design streamed from the user's model of the other and
// shown with its diagrams rendered, checked in the page and in a picture of the screen.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  ANTHROPIC_PATH,
  OPENAI_PATH,
  anthropicEvents,
  chunksOf,
  openaiCompletion,
  pacedStream,
  withProviders,
} from '../provider-rig.mjs';
import { clickButton, test, waitFor, withProgram } from '../harness.mjs';
import {
  KEYS,
  bodyOf,
  changedShare,
  crop,
  forgetKeys,
  overlayGeometry,
  ownClipboard,
  pageState,
  pixelsOfColour,
  postsOn,
  recordAtStatus,
  recordStream,
  requestsOn,
  recordedAtStatus,
  rgbOf,
  saveKeys,
  savePicture,
  screenRect,
  settingsLoaded,
  settledScreen,
  startDesktop,
  streamRecord,
  waitForPage,
  waitForScreen,
} from '../scenario-helpers.mjs';

const settingsFile = path.join(process.env.XDG_CONFIG_HOME, 'tindrel/tindrel-ai/config/settings.json');
const userModel = 'claude-sonnet-4-5';

// Longer than the 500 characters the processing panel shows.
const problemText =
  'Design a URL shortener.\n\nUsers paste a long URL and get a short code; visiting the short ' +
  'code redirects to the long URL. Expect 100 million new URLs a month and a read to write ratio of 100 to 1. ' +
  'Redirects must be fast everywhere in the world (p99 under 50 ms), codes must never collide, and links ' +
  'expire after five years unless renewed. Analytics dashboards are out of scope for this round, but the ' +
  'design should leave room for click counting later. Discuss the data model, the API, how codes are ' +
  'generated without coordination on every write, caching of hot links, and what happens when a region fails.';

const extraction = JSON.stringify({
  problem_found: true,
  title: 'URL Shortener',
  description: 'Design a service that turns long URLs into short codes and redirects them.',
  constraints: ['100M new URLs a month', 'p99 redirect under 50 ms'],
  examples: [],
  test_cases: [],
  missing_info: [],
  inferred_parts: [],
});

// The model's design as it writes it (no "type": the core adds it).
const design = {
  id: 'url-shortener',
  title: 'URL Shortener',
  problem_statement: 'Turn long URLs into short codes and redirect them fast.',
  functional_requirements: ['Shorten a URL', 'Redirect a short code'],
  non_functional_requirements: ['p99 redirect under 50 ms', 'Codes never collide'],
  out_of_scope: ['Analytics dashboards'],
  capacity_estimation: ['100M new URLs a month', 'About 4,000 redirects a second at peak'],
  assumptions: [],
  data_model: '```yaml\nUrl:\n  code: string\n  target: string\n  expires_at: timestamp\n```',
  api_design: '```http\nPOST /urls HTTP/1.1\nGET /{code} HTTP/1.1\n```',
  high_level_diagram:
    '```mermaid\nflowchart LR\n  C[Client] --> API[API Service]\n  API --> Cache[Redis]\n  API --> DB[(Postgres)]\n```',
  architecture_walkthrough: ['Clients call the API', 'Redirects read the cache first, then Postgres'],
  deep_dives: [
    {
      title: 'Code generation',
      bottleneck: 'Collisions at scale',
      options: [
        { name: 'Hashing', description: 'Hash the URL', tradeoff: 'collisions' },
        { name: 'Ranges', description: 'Pre-allocated ranges', tradeoff: 'gaps' },
      ],
      chosen: 'Ranges',
      residual_risk: 'Range server outage',
    },
  ],
  detailed_diagram: '```mermaid\nflowchart LR\n  API --> Ranges[Range Server]\n  API --> Cache[Redis]\n```',
  reliability_operations: [
    { component: 'Redirect', sli: 'latency', slo: 'p99 < 50 ms', mitigation: 'serve from cache' },
  ],
  evolution_scaling: [{ inflection_point: '10k rps', current_limitation: 'single DB', evolution: 'shard by code' }],
};
const designJson = JSON.stringify(design);

export default async function solveClipboard(driver) {
  const desktop = await startDesktop({ compositor: true });
  let release = () => {};
  try {
    await withProviders({}, async (fake) => {
      // The user's model, chosen earlier and kept in the settings.
      await withProgram(driver, async (session) => {
        await settingsLoaded(session);
        const defaults = await session.invoke('get_default_settings', {});
        assert.equal(defaults.ok, true, defaults.value);
        const settings = { ...defaults.value, llm: { ...defaults.value.llm, model: userModel } };
        assert.deepEqual(await session.invoke('persist_settings', { settings }), { ok: true, value: null });
      });
      await withProgram(driver, async (session) => {
        await settingsLoaded(session);
        await saveKeys(session);
        try {
          release = ownClipboard(problemText);
          await scenario(session, fake);
        } finally {
          await forgetKeys(session);
        }
      });
    });
  } finally {
    release();
    fs.rmSync(settingsFile, { force: true });
    await desktop.stop();
  }
}

async function scenario(session, fake) {
  await test('the mode button switches to system design', async () => {
    assert.equal(await clickButton(session, 'Coding'), true);
    const s = await waitForPage(session, 'the mode switch', (p) =>
      p.status === 'Switched to System Design mode' ? p : undefined,
    );
    assert.equal(s.workflow, 'Capture');
    assert.equal(await session.run("return document.querySelector('.mode-btn').textContent"), 'System Design');
    assert.equal(await session.run("return document.querySelector('.app-model')?.textContent ?? null"), userModel);
  });

  await test('the Clipboard button sends the copied text to the design extraction model', async () => {
    await fake.clear();
    await fake.script({
      [OPENAI_PATH]: [{ ...openaiCompletion(extraction, 'gpt-5.2'), delay_ms: 700 }],
      [ANTHROPIC_PATH]: [pacedStream(anthropicEvents(chunksOf(designJson, 24), userModel), 25)],
    });
    await recordStream(session, 'generate:chunk', '.processing-panel .solution-container');
    // The final view puts the reader back where they were, retrying for 300 ms after its log
    // line; a scroll of the test's own before that could be undone.
    await session.run(`window.__positionRestored = false;
      const log = console.log;
      console.log = function (...args) {
        if (args[0] === 'Applied complete viewing state:') setTimeout(() => (window.__positionRestored = true), 350);
        return log.apply(this, args);
      };
      return true;`);
    await recordAtStatus(session, 'Extracting problem...', { copied: ['.clipboard-text'] });
    assert.equal(await clickButton(session, 'Clipboard'), true);
    const extracting = await recordedAtStatus(session, '"Extracting problem..."');
    assert.equal(extracting.workflow, 'Processing');
    assert.equal(extracting.statusLevel, 'warning');
    // The copied text is shown while the model reads it, cut after 500 characters.
    assert.equal(extracting.copied, `${problemText.slice(0, 500)}...`);

    const [req] = await requestsOn(fake, OPENAI_PATH, 1);
    assert.equal(req.headers.authorization, `Bearer ${KEYS.openai}`);
    const body = bodyOf(req);
    assert.equal(body.model, 'gpt-5.2');
    assert.notEqual(body.stream, true);
    assert.deepEqual(
      [body.response_format.type, body.response_format.json_schema.name, body.response_format.json_schema.strict],
      ['json_schema', 'problem_extraction', true],
    );
    assert.deepEqual(
      body.messages.map((m) => m.role),
      ['system', 'user'],
    );
    const user =
      typeof body.messages[1].content === 'string'
        ? body.messages[1].content
        : JSON.stringify(body.messages[1].content);
    assert.ok(
      user.includes(problemText) || user.includes(JSON.stringify(problemText).slice(1, -1)),
      'the whole copied text reaches the model',
    );
    // The connection to the user's provider is opened meanwhile, with that provider's key.
    const warmUp = await waitFor('the warm-up', async () =>
      (await fake.requests(ANTHROPIC_PATH)).find((r) => r.method === 'HEAD'),
    );
    assert.equal(warmUp.headers['x-api-key'], KEYS.claude);
  });

  await test("the design streams from the user's model and its diagrams are drawn", async () => {
    const final = await waitForPage(session, '"Solution generated!"', (s) =>
      s.status === 'Solution generated!' ? s : undefined,
    );
    assert.equal(final.workflow, 'Solution');
    assert.equal(final.ready, 'Solution Ready');
    const { chunks, shown, statuses, first } = await streamRecord(session);
    assert.deepEqual(first, {
      workflow: 'Processing',
      badge: 'Generating...',
      status: 'Generating Design solution...',
      figure: first.figure,
    });
    assert.match(first.figure, /^\(\d+KB\)$/);
    assert.deepEqual(statuses, [
      'Reading clipboard...',
      'Extracting problem...',
      'Generating Design solution...',
      'Solution generated!',
    ]);
    assert.equal(
      chunks.reduce((n, c) => n + c.n, 0),
      designJson.length,
    );
    assert.ok(shown.length >= 5, `the design grew on screen in steps: ${shown.length}`);
    assert.ok(
      shown.some((t) => t.includes('Functional Requirements') && !t.includes('Scaling Strategy')),
      'sections appeared in order while streaming',
    );

    const [req] = await postsOn(fake, ANTHROPIC_PATH);
    assert.equal(req.headers['x-api-key'], KEYS.claude);
    const body = bodyOf(req);
    assert.deepEqual([body.model, body.stream, body.max_tokens, body.temperature], [userModel, true, 32123, 0.7]);
    assert.equal(body.output_config.format.type, 'json_schema');
    assert.ok(
      body.messages[0].content[0].text.startsWith('## Problem: URL Shortener\n\n'),
      JSON.stringify(body.messages[0]),
    );

    assert.deepEqual(final.sections.slice(0, 4), [
      'title',
      'problem_statement',
      'functional_requirements',
      'non_functional_requirements',
    ]);
    const diagrams = await waitFor('both diagrams drawn', async () => {
      const d = await session.run(`return ['high_level_diagram', 'detailed_diagram'].map((k) => {
        const section = document.querySelector('.solution-panel [data-section="' + k + '"]');
        const svg = section?.querySelector('svg[id^="mermaid-"], svg[aria-roledescription]');
        return { placeholder: section?.innerText.includes('Rendering diagram...') ?? null, text: svg?.textContent ?? null,
          width: svg?.getBoundingClientRect().width ?? 0, height: svg?.getBoundingClientRect().height ?? 0 };
      });`);
      return d.every((x) => x.text !== null && x.width > 40 && x.height > 20) ? d : undefined;
    });
    assert.equal(diagrams[0].placeholder, false);
    for (const label of ['Client', 'API Service', 'Redis', 'Postgres'])
      assert.ok(diagrams[0].text.includes(label), `${label} in ${diagrams[0].text}`);
    assert.ok(diagrams[1].text.includes('Range Server'));
    // No text of the answer was run as markup: the page holds no script or handler from it.
    assert.equal(
      await session.run(
        "return document.querySelectorAll('.solution-panel script, .solution-panel [onclick], .solution-panel [onerror]').length",
      ),
      0,
    );
  });

  await test('the picture of the overlay shows the rendered diagram', async () => {
    await waitFor(
      'the reading position put back',
      async () => (await session.run('return window.__positionRestored')) || undefined,
    );
    const top = await settledScreen('the final view drawn', overlayGeometry());
    await session.run(`document.querySelector('.solution-panel [data-section="high_level_diagram"]').scrollIntoView({ block: 'start' });
      return true;`);
    const svgSel = '.solution-panel [data-section="high_level_diagram"] svg';
    const r = await screenRect(session, svgSel);
    assert.ok(r.width > 40 && r.height > 20, JSON.stringify(r));
    // A loaded machine can show a frame from before the scroll for seconds, even one that holds
    // still: the diagram is on screen once its first node's colour is.
    const node = rgbOf(
      await session.run('return getComputedStyle(document.querySelector(arguments[0])).fill;', `${svgSel} .node rect`),
    );
    // The diagram's region with the SVG shown differs from the same view with only the SVG
    // hidden, and comes back when it is shown again. The screen follows the scroll a little
    // later: the view counts once it has moved and holds still.
    let withSvg = top;
    withSvg = await waitForScreen('the diagram scrolled into view', (shot) => {
      const moved = changedShare(crop(top, r), crop(shot, r));
      const share = changedShare(crop(withSvg, r), crop(shot, r));
      const drawn = pixelsOfColour(crop(shot, r), node, 16);
      withSvg = shot;
      return (
        (moved > 0.02 && share === 0 && drawn > 100) ||
        `moved ${moved}, still moving ${share}, ${drawn} pixels of a node`
      );
    });
    const visibility = (v) =>
      session.run('document.querySelector(arguments[0]).style.visibility = arguments[1]; return true;', svgSel, v);
    await visibility('hidden');
    await waitForScreen('the diagram hidden', (shot) => {
      const share = changedShare(crop(withSvg, r), crop(shot, r));
      return share > 0.02 || `${share} of the region changed`;
    });
    await visibility('');
    // Curves laid out at fractional positions are anti-aliased a little differently when
    // repainted: the view counts as back when it is far closer to the shown view than the hidden
    // one is.
    await waitForScreen('the diagram shown again', (shot) => {
      const share = changedShare(crop(withSvg, r), crop(shot, r));
      return share < 0.01 || `${share} of the region differs from the view with the diagram`;
    });
    savePicture(crop(withSvg, overlayGeometry()), 'solve-clipboard-design.png');
  });

  await test('reset brings the home view back and the mode button switches back to coding', async () => {
    assert.equal(await clickButton(session, 'Reset'), true);
    await waitForPage(session, '"Session reset"', (s) =>
      s.status === 'Session reset' && s.workflow === 'Capture' ? s : undefined,
    );
    assert.equal(await clickButton(session, 'System Design'), true);
    await waitForPage(session, 'the mode switch', (s) => (s.status === 'Switched to Coding mode' ? s : undefined));
    assert.equal((await pageState(session)).sections.length, 0);
  });
}
