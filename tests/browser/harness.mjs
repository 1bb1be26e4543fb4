// Browser tests of the built page (dist/) in Debian's Chromium, driven by playwright-core, with
// a mock core in place of the desktop layer. A suite (suites/*.mjs) exports
// `default async function (rig)` and uses:
//
//   test(name, async () => { ... })            records one result ("ok"/"FAIL" line)
//   const app = await open(rig, options)        a fresh browser context and page on the built page
//     options.replies   { command: spec }       scripted replies, on top of defaultReplies
//                        spec: value(v) | rejection('message') | deferred() | sequence(spec, ...)
//                        (a sequence answers its specs in turn and then repeats the last one);
//                        commands without a spec resolve with null
//     options.clock     true | { time }         install page.clock before the page loads (time
//                                               flows until the test pauses it: clock.pauseAt)
//     options.path      '/index.html'           page to load; the tests' own pages (pages/views.tsx)
//                                               are under '/pages/views.html?view=…'
//     options.ready     true                    wait until #root has children
//     options.userAgent text                    the browser's user agent (default: Chromium's)
//   app.page                                    the playwright Page (page.clock when installed)
//   app.core.calls(name?)                       recorded invokes [{name, args, at}] (listen and
//                                               unlisten appear as plugin:event|listen/unlisten)
//   app.core.reply(name, spec)                  change a reply while the page runs
//   app.core.resolve(name, value)               settle the oldest deferred call of name
//   app.core.reject(name, message)              … or reject it with the plain message string
//   app.core.waitForCall(name, count = 1)       until name was invoked count times; its calls
//   app.core.waitForListener(event)             until the page listens to event
//   app.core.emit(event, payload)               deliver an event to the page's listeners
//   app.errors                                  page errors and console errors seen so far
//   app.messages                                every console message so far [{type, text}]
//   app.close()
//
// Helpers: defaultSettings() (the core's default document), waitFor(what, fn), sleep(ms),
// nextFrames(page), recordScreens(page) (see each).
// Every wait (waitFor, Playwright's) is bounded only to end a hang; a test never sets its own.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HANG_GUARD_MS, TestTimeout } from '../hang-guard.mjs';
import { createRecorder } from '../suite-runner.mjs';
import { installMockCore } from './mock-core.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

export const value = (v) => ({ kind: 'value', value: v });
export const rejection = (message) => ({ kind: 'reject', message });
export const deferred = () => ({ kind: 'deferred' });
export const sequence = (...items) => ({ kind: 'sequence', items });

export function defaultSettings() {
  return JSON.parse(fs.readFileSync(path.join(root, 'app/tests/fixtures/settings/default.json'), 'utf8'));
}

// The default document with the given fields of its parts replaced: { ui: { theme: … }, … }.
export function settingsWith(patch = {}) {
  const s = defaultSettings();
  for (const [part, fields] of Object.entries(patch)) Object.assign(s[part], fields);
  return s;
}

// What a plain Linux machine with no keys answers at start-up.
export function defaultReplies() {
  return {
    read_settings: value(defaultSettings()),
    get_default_settings: value(defaultSettings()),
    get_platform_capabilities: value({
      supportsAlwaysOnTop: true,
      displayServer: 'x11',
      desktop: 'Linux',
      alwaysOnTopWorkaround: null,
      waylandAvailable: false,
      currentBackend: 'x11',
    }),
    get_screenshot_mode: value(false),
    get_api_key: value(''),
    get_claude_api_key: value(''),
    get_key_status: value({ openai: { source: 'none' }, claude: { source: 'none' } }),
    check_latest_version: value(''),
    apply_window_settings: value([true, 0.3]),
    register_all_hotkeys: value([]),
    get_models_config: value({
      models: [
        {
          id: 'gpt-5.4',
          provider: 'openai',
          display_name: 'GPT-5.4',
          description: 'OpenAI model',
          tags: null,
          icons: ['target'],
        },
        {
          id: 'claude-sonnet-4-5',
          provider: 'anthropic',
          display_name: 'Claude Sonnet 4.5',
          description: 'Anthropic model',
          tags: null,
          icons: ['code'],
        },
      ],
      default_model: 'gpt-5.4',
      valid_model_ids: ['gpt-5.4', 'claude-sonnet-4-5'],
    }),
    'plugin:app|version': value('1.4.1'),
    'plugin:window|scale_factor': value(1),
    'plugin:window|outer_position': value({ x: 100, y: 50 }),
    'plugin:window|outer_size': value({ width: 500, height: 900 }),
    'plugin:window|current_monitor': value({
      name: 'Xvfb',
      position: { x: 0, y: 0 },
      size: { width: 1920, height: 1080 },
      scaleFactor: 1,
      workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } },
    }),
  };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Settles once the page has run the tasks queued before the call and drawn two frames since:
// what an earlier action set off in the page has reached the screen, however slow the machine.
export const nextFrames = (page) =>
  page.evaluate(
    () => new Promise((done) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => done())), 0)),
  );

// Records every screen the page shows from now on, so that a check that something was never
// shown looks at each one once a later event has come, instead of at one moment after a sleep.
// Returns a function giving the screens: [{ state, text, headings }] (the first is the current).
export async function recordScreens(page) {
  await page.evaluate(() => {
    const snap = () => ({
      state: document.querySelector('.workflow-border')?.dataset.workflowState ?? null,
      text: document.body.innerText,
      headings: [...document.querySelectorAll('h2')].map((h) => h.innerText),
    });
    window.__screens = [snap()];
    new MutationObserver(() => window.__screens.push(snap())).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
  });
  return () => page.evaluate(() => window.__screens);
}

// The computed value of a CSS colour as the browser writes it, for comparison.
export const colourOf = (app, css) =>
  app.page.evaluate((c) => {
    const probe = document.createElement('div');
    probe.style.color = c;
    document.body.append(probe);
    const value = getComputedStyle(probe).color;
    probe.remove();
    return value;
  }, css);

export async function waitFor(what, fn) {
  const end = Date.now() + HANG_GUARD_MS;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new TestTimeout(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(25);
  }
}

// The run's results; the suites record theirs with `test`.
export const recorder = createRecorder('browser');
export const { test } = recorder;

export async function open(rig, options = {}) {
  const context = await rig.browser.newContext({
    viewport: { width: 500, height: 900 },
    ...(options.userAgent ? { userAgent: options.userAgent } : {}),
  });
  context.setDefaultTimeout(HANG_GUARD_MS);
  // Requests left unanswered, so that what they would load stays out of the test.
  for (const pattern of options.unanswered ?? []) await context.route(pattern, () => {});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const messages = [];
  page.on('console', (m) => {
    messages.push({ type: m.type(), text: m.text() });
    if (m.type() === 'error') errors.push(m.text());
  });
  const replies = { ...defaultReplies(), ...(options.replies ?? {}) };
  await page.addInitScript(installMockCore, { replies });
  if (options.clock) await page.clock.install(options.clock === true ? {} : options.clock);
  await page.goto(rig.origin + (options.path ?? '/index.html'));
  if (options.ready ?? true) {
    await page.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0);
  }
  const mock = (fn, ...args) =>
    page.evaluate(
      ([body, a]) => {
        return window.__MOCK_CORE__[body](...a);
      },
      [fn, args],
    );
  const core = {
    calls: async (name) => (await mock('calls')).filter((c) => name === undefined || c.name === name),
    reply: (name, spec) => mock('setReply', name, spec),
    async resolve(name, v) {
      await waitFor(`a pending ${name}`, () => mock('pendingCount', name));
      return mock('settle', name, true, v);
    },
    async reject(name, message) {
      await waitFor(`a pending ${name}`, () => mock('pendingCount', name));
      return mock('settle', name, false, message);
    },
    async waitForCall(name, count = 1) {
      return waitFor(`${count} call(s) of ${name}`, async () => {
        const c = await core.calls(name);
        return c.length >= count ? c : undefined;
      });
    },
    waitForListener: (event) => waitFor(`a listener of ${event}`, () => mock('listenerCount', event)),
    emit: (event, payload) => mock('emit', event, payload),
  };
  return { page, context, core, errors, messages, close: () => context.close() };
}
