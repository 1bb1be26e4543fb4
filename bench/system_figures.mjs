// Measures the whole system; see system_figures.sh. Wall-clock times from different processes
// are compared directly (one machine, one clock): the fake's received_us / parts_sent_us, the X
// test client's press time, the page's performance.timeOrigin + now() and this script's own.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { launch, pidFile, sleep, state, waitFor } from '../tests/e2e/harness.mjs';
import {
  ANTHROPIC_PATH,
  OPENAI_PATH,
  anthropicEvents,
  anthropicMessage,
  chunksOf,
  openaiCompletion,
  openaiEvents,
  pacedStream,
  startProviders,
} from '../tests/e2e/provider-rig.mjs';
import { Driver } from '../tests/e2e/webdriver.mjs';
import { searchWindows } from '../tests/e2e/x-windows.mjs';
import { codingAnswer, sized } from './design_answer.mjs';
import { bigDesign } from './diagram_answer.mjs';
import { describeLabels, describeProcesses, kindOf, processTree, treeMemory } from './tree_memory.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const app = process.env.TINDREL_E2E_APP;
const tree = path.resolve(path.dirname(app), '..');
const testClient = path.join(tree, 'tests/x11_test_client/x11_test_client');
const patternProgram = path.join(tree, 'tests/x11_pattern/tindrel_x11_pattern');
const minimal = process.env.MINIMAL_WEBVIEW;
const startupRuns = Number(process.env.STARTUP_RUNS || 7);
// Another build of the program whose cold starts alternate with this one's, for a comparison
// under the same load.
const versus = process.env.STARTUP_VERSUS;
const hotkeyRuns = Number(process.env.HOTKEY_RUNS || 10);
const deltaCount = Number(process.env.DELTAS || 150);
const deltaPauseMs = 80; // between deltas, as a model writes
const CTRL_ALT = 12;
const KEY = { f: 0x66, r: 0x72, m: 0x6d };

const nowMs = () => performance.timeOrigin + performance.now();
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const notes = [];
const note = (s) => {
  notes.push(s);
  console.error(`# ${s}`);
};

// ---------------------------------------------------------------------------------------------
// Windows mapped on the display, seen by an X client listening on the root window: the moment
// the user can see a program's window.
class MapWatcher {
  constructor() {
    this.created = new Map();
    this.maps = [];
    this.child = spawn('xev', ['-root', '-event', 'substructure'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let pending = '';
    const lines = readline.createInterface({ input: this.child.stdout });
    lines.on('line', (l) => {
      const t = nowMs();
      if (/^\S+ event/.test(l)) pending = l.split(' ')[0];
      const created = l.match(/parent \S+, window (0x[0-9a-f]+), \(\S+\), width (\d+), height (\d+)/);
      if (pending === 'CreateNotify' && created)
        this.created.set(created[1], { w: Number(created[2]), h: Number(created[3]) });
      // The program maps its hidden window override-redirect: its polls start there, as they
      // would from a managed window's first map.
      const mapped = l.match(/event \S+, window (0x[0-9a-f]+), override (?:NO|YES)/);
      if (pending === 'MapNotify' && mapped) {
        const size = this.created.get(mapped[1]);
        // GTK's own 10x10 leader windows are never mapped; a program window is sizeable.
        if (size && size.w >= 100 && size.h >= 100) this.maps.push({ window: mapped[1], t });
      }
    });
  }
  async ready() {
    await sleep(300);
  }
  next(after) {
    return waitFor('a program window to be mapped', async () => this.maps.find((m) => m.t >= after), 30000, 2);
  }
  stop() {
    this.child.kill('SIGTERM');
  }
}

// PSS of a process and every process below it (the web and network processes), in MB.
function treePssMb(pid) {
  const parents = new Map();
  const names = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      names.set(Number(d), stat.slice(stat.indexOf('(') + 1, close));
      parents.set(Number(d), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      /* ended meanwhile */
    }
  }
  const inTree = (p) => {
    for (let q = p; q > 1; q = parents.get(q)) if (q === pid) return true;
    return false;
  };
  let kb = 0;
  let privateKb = 0;
  const parts = [];
  for (const p of parents.keys()) {
    if (!inTree(p)) continue;
    try {
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const m = rollup.match(/^Pss:\s+(\d+) kB/m);
      for (const k of ['Private_Clean', 'Private_Dirty'])
        privateKb += Number(rollup.match(new RegExp(`^${k}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
      if (m) {
        kb += Number(m[1]);
        parts.push(`${names.get(p)} ${(Number(m[1]) / 1024).toFixed(0)}`);
      }
    } catch {
      /* ended meanwhile */
    }
  }
  return { mb: kb / 1024, privateMb: privateKb / 1024, parts };
}

const run = (cmd, args) =>
  new Promise((resolve) => {
    const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.once('exit', () => resolve(out.trim()));
  });

// The moment a mapped window shows its page: the centre pixel is polled from the map on, and the
// page counts as painted from the first poll that already shows the colour it settles on.
// A window may be mapped before it is shown (shaped to nothing while its page paints): the
// polls then go on until `settledFrom()` (the show, once seen) is `settleMs` behind.
async function paintedAfter(map, settleMs = 1500, settledFrom = () => map.t) {
  const info = await run('xwininfo', ['-id', map.window]);
  const num = (k) => Number(info.match(new RegExp(`${k}:\\s+(-?\\d+)`))?.[1]);
  const x = num('Absolute upper-left X') + Math.floor(num('Width') / 2);
  const y = num('Absolute upper-left Y') + Math.floor(num('Height') / 2);
  const polls = [];
  const settled = () => {
    const from = settledFrom();
    return from !== undefined && nowMs() >= from + settleMs;
  };
  while (!settled() && nowMs() < map.t + 30000)
    polls.push({ t: nowMs(), v: await run(testClient, ['pixel', String(x), String(y)]) });
  const last = polls.at(-1).v;
  if (process.env.FIGURES_TRACE)
    console.error(
      `# pixels after map: ${polls
        .filter((p, k) => k === 0 || p.v !== polls[k - 1].v)
        .map((p) => `${p.v}@${(p.t - map.t).toFixed(0)}`)
        .join(' ')} (${polls.length} polls)`,
    );
  let i = polls.length - 1;
  while (i > 0 && polls[i - 1].v === last) i--;
  return polls[i].t;
}

// exec -> window mapped and its page painted, and the PSS once the page has settled; the
// program is ended afterwards.
async function coldStart(watcher, argv, env, loadedLine) {
  const t0 = nowMs();
  const child = spawn(argv[0], argv.slice(1), { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const ended = new Promise((r) => child.once('exit', r));
  const map = await watcher.next(t0);
  // The program's trace log stamps the page's calls: its first one and the show.
  const stamp = (re) => {
    const m = log.match(re);
    return m ? Date.parse(m[1]) : undefined;
  };
  const shownLine = /\[(\S+) trace tindrel_app_lib::desktop\] Call from the page: plugin:window\|show/;
  // A build without that log: from the map, as before.
  const showOrMap = () => {
    const shownAt = stamp(shownLine);
    if (shownAt !== undefined) return shownAt;
    const loadedAt = stamp(loadedLine);
    return loadedAt !== undefined && nowMs() > loadedAt + 1000 && !/Call from the page/.test(log) ? map.t : undefined;
  };
  const painted = await paintedAfter(map, 1500, loadedLine ? showOrMap : undefined);
  let loaded;
  let firstCall;
  let shown;
  if (loadedLine) {
    loaded = (await waitFor('the page load', async () => stamp(loadedLine), 30000, 5)) - t0;
    firstCall = (stamp(/\[(\S+) trace tindrel_app_lib::desktop\] Call from the page:/) ?? NaN) - t0;
    shown = (stamp(shownLine) ?? NaN) - t0;
  }
  await sleep(1000);
  const pss = treePssMb(child.pid);
  child.kill('SIGTERM');
  await ended;
  return { reveal: painted - t0, mapped: map.t - t0, loaded, firstCall, shown, pss, log };
}

// The floor's inline script is as large as the entry script the app loads first.
function entryScriptBytes() {
  const page = fs.readFileSync(path.join(root, 'dist/index.html'), 'utf8');
  const src = page.match(/<script type="module"[^>]* src="\.\/([^"]+)"/)?.[1];
  if (!src) throw new Error('dist/index.html names no entry script');
  return fs.statSync(path.join(root, 'dist', src)).size;
}

async function startupAndMemory() {
  const watcher = new MapWatcher();
  await watcher.ready();
  const appRuns = [];
  const floorRuns = [];
  const versusRuns = [];
  const appArgv = [app];
  const appEnv = { SPDLOG_LEVEL: 'tindrel_app_lib::desktop=trace' };
  const loadedLine = /\[(\S+) debug tindrel_app_lib::desktop\] Page loaded: app:/;
  const scriptBytes = entryScriptBytes();
  const floorArgv = [minimal, String(scriptBytes)];
  const floorRan = (r) => {
    if (!/^ran \d+ -?\d+$/m.test(r.log)) throw new Error(`the floor's script did not run: ${r.log}`);
    return r;
  };
  try {
    // One unmeasured start of each first: the first launch writes the profile, and both then
    // start from a warm file cache as a user's later starts do.
    await coldStart(watcher, appArgv, appEnv, loadedLine);
    floorRan(await coldStart(watcher, floorArgv, {}));
    if (versus) await coldStart(watcher, [versus], appEnv, loadedLine);
    for (let i = 0; i < startupRuns; i++) {
      appRuns.push(await coldStart(watcher, appArgv, appEnv, loadedLine));
      floorRuns.push(floorRan(await coldStart(watcher, floorArgv, {})));
      if (versus) versusRuns.push(await coldStart(watcher, [versus], appEnv, loadedLine));
    }
  } finally {
    watcher.stop();
  }
  const med = (runs, k) => median(runs.map((r) => r[k])).toFixed(0);
  note(
    `app, medians from exec (its trace log): page load event ${med(appRuns, 'loaded')} ms, first call ${med(appRuns, 'firstCall')} ms, ` +
      `show ${med(appRuns, 'shown')} ms, painted ${med(appRuns, 'reveal')} ms; window mapped (shaped to nothing until shown) ${med(appRuns, 'mapped')} ms`,
  );
  if (versus) {
    note(
      `${versus}, medians from exec: page load event ${med(versusRuns, 'loaded')} ms, first call ${med(versusRuns, 'firstCall')} ms, ` +
        `show ${med(versusRuns, 'shown')} ms, painted ${med(versusRuns, 'reveal')} ms`,
    );
    const each = (runs) => runs.map((r) => r.reveal.toFixed(0)).join(' ');
    const afterShow = (runs) => median(runs.map((r) => r.reveal - r.shown)).toFixed(0);
    note(`painted, each run in turn: app ${each(appRuns)}; versus ${each(versusRuns)}`);
    note(`show -> painted, medians: app ${afterShow(appRuns)} ms, versus ${afterShow(versusRuns)} ms`);
  }
  note(
    `floor (inline script of ${(scriptBytes / 1024).toFixed(0)} KB, the entry script's size, run once), medians from exec: ` +
      `window mapped ${med(floorRuns, 'mapped')} ms (after its load event), painted ${med(floorRuns, 'reveal')} ms`,
  );
  note(
    `private memory (not shared with any other process, so not moved by what else runs): app ` +
      `${median(appRuns.map((r) => r.pss.privateMb)).toFixed(0)} MB, floor ${median(floorRuns.map((r) => r.pss.privateMb)).toFixed(0)} MB`,
  );
  note(`app PSS by process (last run, MB): ${appRuns.at(-1).pss.parts.join(', ')}`);
  note(`floor PSS by process (last run, MB): ${floorRuns.at(-1).pss.parts.join(', ')}`);
  return { appRuns, floorRuns };
}

// ---------------------------------------------------------------------------------------------
// Key presses through XTEST; each press reports the wall-clock time (ms) it was sent.
class Presser {
  constructor(mask, keysym) {
    this.child = spawn(testClient, ['press', String(mask), `0x${keysym.toString(16)}`], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    this.queue = [];
    readline.createInterface({ input: this.child.stdout }).on('line', (l) => this.queue.push(Number(l)));
    this.count = 0;
  }
  async press() {
    const n = ++this.count;
    this.child.stdin.write('\n');
    await waitFor('the press', async () => (this.queue.length >= n ? true : undefined), 5000, 1);
    return this.queue[n - 1];
  }
  stop() {
    this.child.stdin.end();
  }
}

const notFound = JSON.stringify({
  problem_found: false,
  title: null,
  description: null,
  constraints: [],
  examples: [],
  test_cases: [],
  missing_info: [],
  inferred_parts: [],
});
const twoSum = JSON.stringify({
  problem_found: true,
  title: 'Two Sum',
  description: 'Return the indices of the two numbers that add up to target.',
  constraints: ['2 <= n <= 10^4'],
  examples: [{ input: '[2,7,11,15], 9', output: '[0,1]' }],
  test_cases: [],
  missing_info: [],
  inferred_parts: [],
});
const extraction = (text) => ({ [ANTHROPIC_PATH]: [anthropicMessage(text)], [OPENAI_PATH]: [openaiCompletion(text)] });

const pageState = (session) =>
  session.run(`return {
  workflow: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') ?? null,
  status: document.querySelector('.status-text')?.textContent ?? '',
  dialog: document.querySelector('.error-dialog .error-dialog-message')?.textContent ?? null };`);

// Extractions are at least 2 s apart (the program refuses closer ones).
const EXTRACTION_GAP_MS = 2300;

async function toHome(session, resetKey) {
  await session.run("document.querySelector('.error-dialog button')?.click(); return true;");
  const s = await pageState(session);
  if (s.workflow !== 'Capture') {
    await resetKey.press();
    await waitFor(
      'the home screen',
      async () => ((await pageState(session)).workflow === 'Capture' ? true : undefined),
      10000,
    );
    await sleep(1200); // results landing just after a reset are dropped for a moment
  }
  await sleep(EXTRACTION_GAP_MS);
}

// The extraction request (and its body) of the next screen solve.
async function requestAfter(fake) {
  return waitFor(
    'the extraction request',
    async () => {
      const all = (await fake.requests()).filter((r) => r.path === ANTHROPIC_PATH || r.path === OPENAI_PATH);
      return all.length ? all[0] : undefined;
    },
    30000,
    5,
  );
}

// A reply whose body ends only once the bench acknowledges (the head and a first byte come at once).
const heldUntilAck = (reply) => ({
  ...reply,
  parts: [{ bytes: reply.body.slice(0, 1) }, { bytes: reply.body.slice(1), after_ack: true }],
  ack_limit_ms: 60000,
});

// A screen solve: the extraction answered with `problem`, then the generation with the stream
// `streamFor(path)` on whichever provider the generation calls. The extraction's answer is held
// until the generation's stream is scripted, so the generation cannot come first.
async function solve(fake, solveKey, problem, streamFor) {
  const first = extraction(problem);
  await fake.script({
    [ANTHROPIC_PATH]: first[ANTHROPIC_PATH].map(heldUntilAck),
    [OPENAI_PATH]: first[OPENAI_PATH].map(heldUntilAck),
  });
  await fake.clear();
  await solveKey.press();
  await requestAfter(fake);
  await fake.script({ [ANTHROPIC_PATH]: [streamFor(ANTHROPIC_PATH)], [OPENAI_PATH]: [streamFor(OPENAI_PATH)] });
  await fake.acknowledge();
}

const generationRequest = async (fake) =>
  (await fake.requests()).filter((q) => q.path === ANTHROPIC_PATH || q.path === OPENAI_PATH)[1];

function curl(args, onData) {
  return new Promise((resolve, reject) => {
    const child = spawn(
      'curl',
      [
        '-sS',
        '-N',
        '--resolve',
        'api.anthropic.com:443:127.0.0.1',
        '--resolve',
        'api.openai.com:443:127.0.0.1',
        '--cacert',
        path.join(state, 'ca/ca.pem'),
        ...args,
      ],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    let err = '';
    child.stdout.on('data', (d) => onData?.(d, nowMs()));
    child.stderr.on('data', (d) => (err += d));
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`curl ${code}: ${err}`))));
  });
}

// The screen's size (FIGURES_SCREEN in system_figures.sh), as the X server reports it.
const screen = (() => {
  const m = execFileSync('xwininfo', ['-root']).toString();
  const num = (k) => Number(m.match(new RegExp(`${k}:\\s+(\\d+)`))[1]);
  return { w: num('Width'), h: num('Height') };
})();
const screenName = `${screen.w}x${screen.h}`;

// A busy screen whose capture is about 1 MB of Base64 at 1920x1080 (4 MB at 3840x2160), as an
// editor beside a picture gives: 60 lines of code text and a block of noise (the test pattern
// alone packs to 60 KB); larger screens scale the text and the noise with the width.
async function showBusyScreen() {
  const file = path.join(state, 'busy-screen.png');
  const text = Array.from(
    { length: 60 },
    (_, i) => `    for (int i = ${i}; i < n; ++i) { total += values[i] * weights[i / ${i + 1}]; } // line ${i}`,
  ).join('\n');
  const k = screen.w / 1920;
  const px = (v) => Math.round(v * k);
  try {
    execFileSync(
      'convert',
      [
        '-size',
        screenName,
        'xc:white',
        '-font',
        'DejaVu-Sans-Mono',
        '-pointsize',
        String(px(16)),
        '-fill',
        'black',
        '-annotate',
        `+${px(20)}+${px(30)}`,
        text,
        '(',
        '-size',
        `${px(400)}x${px(400)}`,
        '-seed',
        '7',
        'xc:',
        '+noise',
        'Random',
        ')',
        '-geometry',
        `+${px(1480)}+${px(600)}`,
        '-composite',
        file,
      ],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    );
  } catch (e) {
    throw new Error(`the hotkey row shows its busy screen with ImageMagick (convert, display): ${e.message}`);
  }
  const child = spawn('display', ['-geometry', '+0+0', '-borderwidth', '0', '-title', 'busy screen', file], {
    stdio: 'ignore',
  });
  await sleep(1500);
  // The overlay over it, as it stays on top of the user's editor: each capture hides it first.
  for (const id of searchWindows('--name', '^Tindrel$')) {
    execFileSync('xdotool', ['windowraise', String(id)]);
  }
  await sleep(300);
  return child;
}

async function hotkeyToRequest(session, fake, solveKey, resetKey) {
  const busy = await showBusyScreen();
  try {
    return await pressesToRequest(session, fake, solveKey, resetKey);
  } finally {
    busy.kill('SIGTERM');
  }
}

// CPU time (ms) of each process of the program's tree, by name, summed over its threads.
function treeCpuMs(pid) {
  const out = {};
  for (const p of processTree(pid)) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out[name] = (out[name] ?? 0) + (Number(f[11]) + Number(f[12])) * 10; // clock ticks of 10 ms
    } catch {
      /* ended meanwhile */
    }
  }
  return out;
}

// The stamps of the program's log (app.log) after byte `from`: the page's calls and the
// capture's records, in wall-clock ms.
const LOG_STAGES = [
  ['capture call', /\[(\S+) trace tindrel_app_lib::desktop\] Call from the page: capture_fullscreen/],
  ['captured', /\[(\S+) debug tindrel_app_lib::capture\] Capture complete/],
  ['extraction call', /\[(\S+) trace tindrel_app_lib::desktop\] Call from the page: extract_problem/],
];
const appLog = path.join(state, 'app.log');
const logSize = () => (fs.existsSync(appLog) ? fs.statSync(appLog).size : 0);
function stagesSince(from) {
  const text = fs.readFileSync(appLog).subarray(from).toString();
  return LOG_STAGES.map(([name, re]) => {
    const m = text.match(re);
    return [name, m ? Date.parse(m[1]) : undefined];
  });
}

const CAPTURE_CALLS = 10;

async function pressesToRequest(session, fake, solveKey, resetKey) {
  await fake.script(extraction(notFound));
  const r = await session.runAsync(`
    window.__hotkeyAt = [];
    await window.__TINDREL__.listen('hotkey-triggered', (e) => {
      if (e.payload.state === 'pressed') window.__hotkeyAt.push(performance.timeOrigin + performance.now());
    });
    return true;`);
  if (!r.ok) throw new Error(r.value);
  const total = [];
  const toPage = [];
  const stages = new Map();
  const cpu = new Map();
  const appPid = Number(fs.readFileSync(pidFile, 'utf8'));
  let perf;
  let body = '';
  let reqPath = ANTHROPIC_PATH;
  for (let i = 0; i < hotkeyRuns + 1; i++) {
    await toHome(session, resetKey);
    await fake.clear();
    await session.run(`window.__hotkeyAt = []; window.__frames = [];
      const tick = (t) => { window.__frames.push(performance.timeOrigin + performance.now()); if (window.__frames.length < 200) requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      window.__tasks = [];
      const spin = () => { window.__tasks.push(performance.timeOrigin + performance.now()); if (window.__tasks.length < 3000) setTimeout(spin, 0); };
      spin(); return true;`);
    const logFrom = logSize();
    const cpu0 = treeCpuMs(appPid);
    const sent = await solveKey.press();
    const req = await requestAfter(fake).catch(async (e) => {
      throw new Error(
        `${e.message}; page ${JSON.stringify(await pageState(session))}; requests ${JSON.stringify((await fake.requests()).map((q) => q.path))}`,
      );
    });
    const pageAt = (await session.run('return window.__hotkeyAt'))[0];
    const framesAfter = (await session.run('return window.__frames'))
      .filter((t) => t > sent)
      .map((t) => (t - sent).toFixed(0));
    if (i === 1) note(`frames after the press (ms since press): ${framesAfter.slice(0, 12).join(' ')}`);
    if (i === 1) {
      const tasks = (await session.run('return window.__tasks')).filter((t) => t > sent && t < sent + 400);
      const gaps = tasks
        .slice(1)
        .map((t, k) => [t - tasks[k], tasks[k] - sent])
        .sort((a, b) => b[0] - a[0])
        .slice(0, 4);
      note(
        `longest main-thread stalls in the 400 ms after the press (length @ start, ms): ${gaps.map(([g, at]) => `${g.toFixed(0)}@${at.toFixed(0)}`).join(' ')}`,
      );
      if (process.env.FIGURES_TRACE) {
        const later = (await session.run('return window.__tasks')).filter((t) => t > sent && t < sent + 1000);
        const stalls = later
          .slice(1)
          .map((t, k) => [t - later[k], later[k] - sent])
          .filter(([g]) => g > 6);
        note(
          `main-thread stalls over 6 ms in the second after the press, in order (length @ start, ms): ${stalls.map(([g, at]) => `${g.toFixed(0)}@${at.toFixed(0)}`).join(' ')}`,
        );
      }
    }
    await waitFor(
      'the no-problem answer',
      async () => ((await pageState(session)).workflow === 'Capture' ? true : undefined),
      15000,
    );
    if (i === 0) {
      // FIGURES_PERF=file records the program's processes with perf over the measured presses.
      if (process.env.FIGURES_PERF) {
        perf = spawn(
          'perf',
          [
            'record',
            '--clockid',
            'realtime',
            ...(process.env.FIGURES_PERF_CALLS ? ['--call-graph', process.env.FIGURES_PERF_CALLS] : ['-g']),
            '-o',
            process.env.FIGURES_PERF,
            '-p',
            processTree(appPid).join(','),
          ],
          { stdio: 'ignore' },
        );
        await sleep(500);
      }
      continue; // the first capture warms the capture and TLS paths
    }
    const cpu1 = treeCpuMs(appPid);
    for (const k of Object.keys(cpu1)) cpu.set(k, [...(cpu.get(k) ?? []), cpu1[k] - (cpu0[k] ?? 0)]);
    let prev = sent;
    for (const [name, t] of [...stagesSince(logFrom), ['request on the wire', req.received_us / 1000]]) {
      if (t === undefined) continue;
      stages.set(name, [...(stages.get(name) ?? []), t - prev]);
      prev = t;
    }
    total.push(req.received_us / 1000 - sent);
    if (pageAt) toPage.push(pageAt - sent);

    body = req.body;
    reqPath = req.path;
    if (process.env.FIGURES_TRACE) {
      console.error(
        `# press ${sent.toFixed(3)} request received ${(req.received_us / 1000).toFixed(3)} (${new Date(sent).toISOString()}); ` +
          `ms after the press: ${stagesSince(logFrom)
            .map(([k, t]) => `${k} ${t === undefined ? '-' : (t - sent).toFixed(0)}`)
            .join(', ')}`,
      );
    }
  }
  if (perf) {
    perf.kill('SIGINT');
    await new Promise((r) => perf.once('exit', r));
  }
  const frames = await session.runAsync(`
    let n = 0;
    const end = performance.now() + 1000;
    await new Promise((done) => { const tick = () => { n++; if (performance.now() < end) requestAnimationFrame(tick); else done(); }; requestAnimationFrame(tick); });
    return { n, visibility: document.visibilityState };`);
  note(`page frames in 1 s: ${JSON.stringify(frames.value)}`);
  note(
    `hotkey -> request by stage, medians (ms, each from the stage before; log stamps are whole ms): press -> ` +
      `${[...stages].map(([k, v]) => `${k} ${median(v).toFixed(0)}`).join(' -> ')}`,
  );
  note(
    `CPU per press, from the press to the request and the page's answer handled, medians (ms): ` +
      `${[...cpu]
        .filter(([, v]) => median(v) > 0)
        .map(([k, v]) => `${k} ${median(v).toFixed(0)}`)
        .join(', ')}`,
  );
  // The parts of the app's path, to see where the time goes.
  const capCpu0 = treeCpuMs(appPid);
  const cap = await session.runAsync(`
    const times = [];
    let size = 0;
    for (let i = 0; i < ${CAPTURE_CALLS}; i++) {
      const t = performance.now();
      const r = await window.__TINDREL__.invoke('capture_fullscreen', {});
      times.push(performance.now() - t);
      size = r.data.length;
    }
    return { times, size };`);
  if (!cap.ok) throw new Error(cap.value);
  const capCpu1 = treeCpuMs(appPid);
  const capCpu = Object.keys(capCpu1)
    .map((k) => [k, (capCpu1[k] - (capCpu0[k] ?? 0)) / CAPTURE_CALLS])
    .filter(([, v]) => v > 0);
  note(
    `capture_fullscreen invoked by the page ${CAPTURE_CALLS} times: CPU per call (ms) ${capCpu.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ')}`,
  );
  note(
    `hotkey: press -> page's hotkey event median ${median(toPage).toFixed(1)} ms; capture_fullscreen invoke (${screenName} PNG, ` +
      `${(cap.value.size / 1e6).toFixed(2)} MB Base64) median ${median(cap.value.times).toFixed(1)} ms; request body ${(body.length / 1e6).toFixed(2)} MB to ${reqPath}`,
  );

  // Floor: the same body sent by curl, from its start to the fake's receipt.
  const file = path.join(state, 'extraction-body.json');
  fs.writeFileSync(file, body);
  const host = reqPath === ANTHROPIC_PATH ? 'api.anthropic.com' : 'api.openai.com';
  const floor = [];
  for (let i = 0; i < hotkeyRuns; i++) {
    await fake.clear();
    const t0 = nowMs();
    await curl([
      '-o',
      '/dev/null',
      '-H',
      'Content-Type: application/json',
      '--data-binary',
      `@${file}`,
      `https://${host}${reqPath}`,
    ]);
    const [req] = await fake.requests(reqPath);
    floor.push(req.received_us / 1000 - t0);
  }
  return { total, floor };
}

// ---------------------------------------------------------------------------------------------
// A coding answer whose code grows by one marked line a delta.
const marker = (i) => `zq${String(i).padStart(4, '0')}`;
function codingDeltas(n) {
  const head = '{"code":"def two_sum(nums, target):\\n';
  const lines = Array.from({ length: n }, (_, i) => `    seen = record(nums, ${i})  # ${marker(i)}\\n`);
  const tail =
    '","complexity":{"time":"O(n)","time_explanation":"One pass.","space":"O(n)","space_explanation":"A map."},' +
    '"explanation":["Keep a map of seen values."],"edge_cases":["Empty input"],"assumptions":["One answer exists"]}';
  return [head, ...lines, tail];
}
const streamOf = (p, chunks, pause = deltaPauseMs) =>
  pacedStream((p === ANTHROPIC_PATH ? anthropicEvents : openaiEvents)(chunks), pause);

// The moments the program's windows were drawn into, as the X server reports them (DAMAGE):
// what the user sees, after the page has painted and the program has put the picture up.
class DamageWatcher {
  constructor() {
    const ids = searchWindows('--name', '^Tindrel$').map(String);
    this.times = [];
    this.children = ids.map((id) => {
      const child = spawn(testClient, ['damage', id], { stdio: ['pipe', 'pipe', 'ignore'] });
      readline.createInterface({ input: child.stdout }).on('line', (l) => {
        if (/^\d/.test(l)) this.times.push(Number(l));
      });
      return child;
    });
  }
  // The first drawing at or after `t`.
  firstAfter(t) {
    let best;
    for (const d of this.times) if (d >= t && (best === undefined || d < best)) best = d;
    return best;
  }
  stop() {
    for (const c of this.children) c.stdin.end();
  }
}
// Index of the first reply part carrying delta i (after the stream's opening events).
const firstDeltaPart = (p) => (p === ANTHROPIC_PATH ? 2 : 1);

async function deltaToPage(session, fake, solveKey, resetKey, spacing) {
  const deltas = codingDeltas(deltaCount);
  await toHome(session, resetKey);
  const damage = new DamageWatcher();
  await sleep(300);
  const r = await session.run(
    `
    window.__seen = {};
    window.__dom = {};
    let next = 0;
    const mark = (i) => 'zq' + String(i).padStart(4, '0');
    new MutationObserver(() => {
      const text = document.body.textContent;
      while (next < arguments[0] && text.includes(mark(next))) {
        const i = next++;
        window.__dom[i] = performance.timeOrigin + performance.now();
        requestAnimationFrame(() => { window.__seen[i] = performance.timeOrigin + performance.now(); });
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;`,
    deltaCount,
  );
  if (r !== true) throw new Error('observer');
  await solve(fake, solveKey, twoSum, (p) => streamOf(p, deltas, spacing));
  await waitFor(
    'the final view',
    async () => {
      const st = await pageState(session);
      if (st.dialog) throw new Error(`the solve failed: ${st.dialog}`);
      return st.workflow === 'Solution' ? true : undefined;
    },
    deltaCount * spacing + 60000,
    100,
  )
    .catch(async (e) => {
      throw new Error(
        `${e.message}; page ${JSON.stringify(await pageState(session))}; requests ${JSON.stringify((await fake.requests()).map((q) => q.path))}`,
      );
    })
    .finally(() => damage.stop());
  const seen = await session.run('return window.__seen');
  const dom = await session.run('return window.__dom');
  const gen = await generationRequest(fake);
  const first = firstDeltaPart(gen.path);
  // The frame that shows a delta: the first drawing into the window after the page's frame
  // callback that followed the delta's text in the DOM.
  const page = [];
  const atFrameCallback = [];
  for (let i = 0; i < deltaCount; i++) {
    if (seen[i] === undefined) continue;
    const sentAt = gen.parts_sent_us[first + 1 + i] / 1000;
    atFrameCallback.push(seen[i] - sentAt);
    const drawn = damage.firstAfter(seen[i]);
    if (drawn !== undefined) page.push(drawn - sentAt);
  }
  note(
    `delta -> the page's frame callback after it (before that frame is drawn), ${spacing} ms apart: median ${median(atFrameCallback).toFixed(1)} ms, ` +
      `p99 ${pct(atFrameCallback, 0.99).toFixed(1)} ms; ${damage.times.length} drawings into the window seen`,
  );
  const inDom = [];
  for (let i = 0; i < deltaCount; i++)
    if (dom[i] !== undefined) inDom.push(dom[i] - gen.parts_sent_us[first + 1 + i] / 1000);
  note(
    `delta -> text in the page's DOM (seen by a MutationObserver, before the frame), ${spacing} ms apart: median ${median(inDom).toFixed(1)} ms, p99 ${pct(inDom, 0.99).toFixed(1)} ms`,
  );
  if (page.length < deltaCount) note(`delta -> page: ${deltaCount - page.length} of ${deltaCount} deltas not seen`);

  // Floor: the same paced stream read by curl.
  await fake.clear();
  await fake.script({ [gen.path]: [streamOf(gen.path, deltas, spacing)] });
  const host = gen.path === ANTHROPIC_PATH ? 'api.anthropic.com' : 'api.openai.com';
  const arrived = {};
  let text = '';
  let next = 0;
  await curl(['-o', '-', '-H', 'Content-Type: application/json', '-d', '{}', `https://${host}${gen.path}`], (d, t) => {
    text += d;
    while (next < deltaCount && text.includes(marker(next))) arrived[next++] = t;
  });
  const [req] = await fake.requests(gen.path);
  const floor = [];
  for (let i = 0; i < deltaCount; i++)
    if (arrived[i] !== undefined) floor.push(arrived[i] - req.parts_sent_us[first + 1 + i] / 1000);
  return { page, floor };
}

// Why frames are slow while an answer streams (FIGURES=frames): the page's frame rate during a
// paced stream as it is, without the window frame's blurred glow, and without animations too.
const FRAME_RATE = `
  let n = 0;
  const end = performance.now() + 1500;
  await new Promise((done) => { const tick = () => { n++; if (performance.now() < end) requestAnimationFrame(tick); else done(); }; requestAnimationFrame(tick); });
  return n / 1.5;`;

async function frameCauses(session, fake, solveKey, resetKey) {
  const deltas = codingDeltas(200);
  await toHome(session, resetKey);
  await solve(fake, solveKey, twoSum, (p) => streamOf(p, deltas));
  await waitFor(
    'the stream',
    async () => (await session.run("return document.body.textContent.includes('zq0005')")) || undefined,
    30000,
    20,
  );
  const out = {};
  const variants = [
    ['as shipped', ''],
    ['no frame glow', '.workflow-border { box-shadow: none !important; transition: none !important; }'],
    [
      'no glow, no animations',
      '.workflow-border { box-shadow: none !important; } * { animation: none !important; transition: none !important; }',
    ],
  ];
  for (const [name, css] of variants) {
    await session.run(
      "let s = document.getElementById('figures-probe'); if (!s) { s = document.createElement('style'); s.id = 'figures-probe'; document.head.append(s); } s.textContent = arguments[0]; return true;",
      css,
    );
    const r = await session.runAsync(FRAME_RATE);
    out[name] = r.value;
  }
  await session.run("document.getElementById('figures-probe')?.remove(); return true;");
  note(
    `frames per second while streaming: ${Object.entries(out)
      .map(([k, v]) => `${k} ${v.toFixed(0)}`)
      .join(', ')}`,
  );
  await waitFor(
    'the final view',
    async () => ((await pageState(session)).workflow === 'Solution' ? true : undefined),
    60000,
    200,
  );
}

// ---------------------------------------------------------------------------------------------
// Times each typewriter step in the page: its timer callback (the step and the parse it sets
// off), the render React flushes in the microtask after it, and a forced layout.
const STEP_PROBE = `
  window.__steps = [];
  const plain = window.setTimeout.bind(window);
  window.setTimeout = (cb, ms, ...rest) => {
    if (typeof cb !== 'function' || !(ms >= 35 && ms <= 65)) return plain(cb, ms, ...rest);
    return plain(() => {
      const before = document.body.textContent.length;
      const t0 = performance.now();
      cb(...rest);
      const tStep = performance.now();
      // Queued after the render React queued during the step, so it runs once that is done.
      queueMicrotask(() => {
        const tRender = performance.now();
        document.body.getBoundingClientRect();
        void document.body.offsetHeight;
        const t1 = performance.now();
        window.__steps.push({ ms: t1 - t0, step: tStep - t0, render: tRender - tStep, layout: t1 - tRender,
          grew: document.body.textContent.length - before });
      });
    }, ms);
  };
  return true;`;

async function stepCost(session, fake, solveKey, resetKey, modeKey, kind) {
  const text = kind === 'coding' ? codingAnswer(300) : sized(30 * 1024);
  const wanted = kind === 'coding' ? 'coding' : 'system-design';
  await toHome(session, resetKey);
  // The mode from the home screen, as a user switches.
  for (let i = 0; i < 2; i++) {
    const mode = await session.runAsync(
      `const s = await window.__TINDREL__.invoke('read_settings', {}); return s.ui.mode;`,
    );
    if (mode.ok && mode.value === wanted) break;
    await modeKey.press();
    await sleep(800);
  }
  const chunks = chunksOf(text, 100);
  const fast = (p) => pacedStream((p === ANTHROPIC_PATH ? anthropicEvents : openaiEvents)(chunks), 10);
  const design = JSON.stringify({
    problem_found: true,
    title: 'Global chat service',
    description: 'Design a chat service for 50M daily users.',
    constraints: [],
    examples: [],
    test_cases: [],
    missing_info: [],
    inferred_parts: [],
  });
  const probe = await session.run(STEP_PROBE);
  if (probe !== true) throw new Error('step probe');
  await solve(fake, solveKey, kind === 'coding' ? twoSum : design, fast);
  // The typewriter shows 50 characters every 50 ms: about 30 s for 30 KB.
  const steps = await waitFor(
    'the streamed answer shown',
    async () => {
      const st = await pageState(session);
      if (st.dialog) throw new Error(`the design solve failed: ${st.dialog}`);
      return st.workflow === 'Solution' ? session.run('return window.__steps') : undefined;
    },
    120000,
    250,
  ).catch(async (e) => {
    const n = await session.run('return window.__steps.length');
    const mode = await session.runAsync(`return (await window.__TINDREL__.invoke('read_settings', {})).ui.mode;`);
    throw new Error(
      `${e.message}; ${n} steps; mode ${JSON.stringify(mode)}; page ${JSON.stringify(await pageState(session))}; ` +
        `requests ${JSON.stringify((await fake.requests()).map((q) => q.path))}`,
    );
  });
  const grown = steps.filter((s) => s.grew > 0);
  // The last 150 steps before the end, less the very last (it also starts the final view).
  const lastSteps = grown.slice(-151, -1);
  const last = lastSteps.map((s) => s.ms);
  note(
    `per step, mean of the last ${lastSteps.length} (ms): timer callback (typewriter + parse) ${mean(lastSteps.map((s) => s.step)).toFixed(2)}, ` +
      `React render and commit ${mean(lastSteps.map((s) => s.render)).toFixed(2)}, layout ${mean(lastSteps.map((s) => s.layout)).toFixed(2)}`,
  );
  const floor = await session.runAsync(
    `
    const text = args[0];
    const out = [];
    for (let b = 0; b < 20; b++) {
      const t = performance.now();
      for (let i = 0; i < 20; i++) JSON.parse(text);
      out.push((performance.now() - t) / 20);
    }
    return out;`,
    text,
  );
  if (!floor.ok) throw new Error(floor.value);
  const clock = await session.run(`
    const seen = new Set();
    const end = performance.now() + 20;
    while (performance.now() < end) seen.add(performance.now());
    const s = [...seen].sort((a, b) => a - b);
    let d = Infinity;
    for (let i = 1; i < s.length; i++) d = Math.min(d, s[i] - s[i - 1]);
    return d;`);
  note(
    `per step: ${grown.length} steps measured, ${(text.length / 1024).toFixed(1)} KB answer; page clock resolution ${clock.toFixed(3)} ms ` +
      `(so the median is in whole clock ticks; the mean is the finer figure)`,
  );
  return { steps: last, floor: floor.value, size: text.length };
}

// ---------------------------------------------------------------------------------------------
// Diagrams (FIGURES=diagrams): a 30 KB design answer ending in three diagrams streamed through
// the real solve flow; the end of the typewriter (the final view takes over) -> every diagram of
// the final view drawn (the first answer of the run also loads the renderer, unless it was
// fetched at idle: it is reported apart, the row is the median of the later answers, whose
// diagrams differ from every earlier one's); a theme switch in the settings panel -> the three diagrams drawn again in the
// new colours; the PSS once the answer is shown. Floors in the same run and window: the
// renderer alone (its module as the page loaded it) configured once and laying out the final
// view's three sources, as the solve drew them, in the new theme's configuration (the switch may
// recolour the pictures without laying them out); the final page's DOM and style sheets shown statically
// in a bare WebKitGTK window of the same size (bench/static_page_view).
const diagramRuns = Math.max(2, Number(process.env.DIAGRAM_RUNS || 4));
const staticView = process.env.STATIC_PAGE_VIEW || path.join(root, 'build-bench/bench/static_page_view');

// Wraps the renderer's module (the one instance the page imported) so that the sources and the
// configuration it is given are kept in window.__diagrams.
const WRAP_RENDERER = `
  // The chunk re-exports the module's namespace under a minified name.
  window.__rendererOf ??= (mod) => {
    const isRenderer = (v) => v && typeof v.render === 'function' && typeof v.initialize === 'function';
    for (const v of Object.values(mod)) {
      if (isRenderer(v)) return v;
      if (v && typeof v === 'object' && isRenderer(v.default)) return v.default;
    }
    throw new Error('no renderer in the chunk');
  };
  const m = window.__rendererOf(await import(args[0]));
  window.__diagrams ??= { sources: [], config: null, renderMs: 0, initializeMs: 0, initializations: 0, ms: {} };
  if (!m.__benchWrapped) {
    m.__benchWrapped = true;
    const render = m.render.bind(m);
    const initialize = m.initialize.bind(m);
    m.__benchRender = render;
    m.render = async (id, source, ...rest) => {
      window.__diagrams.sources.push(source);
      const t0 = performance.now();
      try { return await render(id, source, ...rest); } finally { window.__diagrams.renderMs += performance.now() - t0; }
    };
    // Where the page's own time goes: parsing (the sanitiser's), style reads, copying parsed nodes.
    const timed = (owner, name, key) => {
      const plain = owner[name];
      owner[name] = function (...a) {
        const t0 = performance.now();
        try { return plain.apply(this, a); } finally { window.__diagrams.ms[key] = (window.__diagrams.ms[key] ?? 0) + performance.now() - t0; }
      };
    };
    timed(DOMParser.prototype, 'parseFromString', 'DOMParser');
    timed(CSSStyleDeclaration.prototype, 'getPropertyValue', 'style reads');
    timed(Document.prototype, 'importNode', 'importNode');
    m.initialize = (config) => {
      window.__diagrams.config = config;
      const t0 = performance.now();
      try { return initialize(config); } finally { window.__diagrams.initializeMs += performance.now() - t0; window.__diagrams.initializations++; }
    };
  }
  return true;`;

// The renderer alone: configured once, then the given sources drawn one after another.
const RENDERER_ALONE = `
  const m = window.__rendererOf(await import(args[0]));
  const { sources, config } = args[1];
  const times = [];
  for (let rep = 0; rep < 3; rep++) {
    const t0 = performance.now();
    m.initialize(config);
    for (const [i, source] of sources.entries()) await m.__benchRender('floor-' + rep + '-' + i + '-' + Date.now(), source);
    times.push(performance.now() - t0);
  }
  // The same with a style element put into the head before each render and taken out after it,
  // as the page does for the layout's font: each change of the page's style sheets restyles it.
  const nonce = document.querySelector('style[nonce]')?.nonce ?? '';
  const withStyle = [];
  for (let rep = 0; rep < 3; rep++) {
    const t0 = performance.now();
    m.initialize(config);
    for (const [i, source] of sources.entries()) {
      const id = 'floorstyle-' + rep + '-' + i + '-' + Date.now();
      const style = document.createElement('style');
      style.setAttribute('nonce', nonce);
      style.textContent = '#' + id + ' { font-size: 16px; }';
      document.head.append(style);
      await m.__benchRender(id, source);
      style.remove();
    }
    withStyle.push(performance.now() - t0);
  }
  // The same renders laid out in the page's layout sandbox, as the page lays its diagrams out.
  const sandbox = document.querySelector('.diagram-layout-sandbox');
  const inSandbox = [];
  for (let rep = 0; sandbox && rep < 3; rep++) {
    const t0 = performance.now();
    m.initialize(config);
    for (const [i, source] of sources.entries()) await m.__benchRender('floorbox-' + rep + '-' + i + '-' + Date.now(), source, sandbox);
    inSandbox.push(performance.now() - t0);
  }
  return { times, withStyle, inSandbox };`;

// Calls back with 'in' and 'out' as each render's layout container enters and leaves the page:
// the renderer builds one in the body or in the page's layout sandbox.
const WATCH_LAYOUTS = `
  window.__watchLayouts = (mark) => {
    const isLayout = (n) => n.nodeName === 'DIV' && /^dmermaid-/.test(n.id);
    const watched = new Set();
    const observer = new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) { if (isLayout(n)) mark('in'); else watchSandbox(n); }
        for (const n of r.removedNodes) if (isLayout(n)) mark('out');
      }
    });
    const watchSandbox = (n) => {
      if (n.nodeType === 1 && n.classList.contains('diagram-layout-sandbox') && !watched.has(n)) {
        watched.add(n);
        observer.observe(n, { childList: true });
      }
    };
    observer.observe(document.body, { childList: true });
    for (const n of document.body.children) watchSandbox(n);
    return observer;
  };`;

// Marks the moment the final view takes over and the moment all its diagrams are drawn, and
// counts the renders.
const FINAL_VIEW_PROBE = `${WATCH_LAYOUTS}
  const wanted = arguments[0];
  const now = () => performance.timeOrigin + performance.now();
  const probe = window.__finalView = { renders: 0, end: null, drawn: null, events: [] };
  window.__finalViewWatch?.disconnect();
  window.__finalViewWatch = window.__watchLayouts((what) => {
    if (what === 'in') probe.renders++;
    probe.events.push([what, now()]);
  });
  const drawn = () => {
    const panel = document.querySelector('.solution-panel');
    return panel && panel.querySelectorAll('.diagram-svg svg').length >= wanted && !panel.textContent.includes('Rendering diagram...');
  };
  // The frames after the end, until the one that shows every diagram.
  const tick = () => {
    probe.events.push(['frame', now()]);
    if (drawn()) probe.drawn = now(); else requestAnimationFrame(tick);
  };
  // The end is taken when the page's update that brings the final view sets the workflow state,
  // not when an observer hears of it: that comes only after the update's own layout work.
  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    if (probe.end === null && name === 'data-workflow-state' && value === 'Solution') {
      probe.end = now();
      Element.prototype.setAttribute = setAttribute;
      requestAnimationFrame(tick);
    }
    return setAttribute.call(this, name, value);
  };
  return true;`;

// A theme picked in the settings panel (its preview redraws the answer behind the panel), then
// saved. Resolves with the ms from the pick until the final view's diagrams are drawn again.
const THEME_SWITCH = `${WATCH_LAYOUTS}
  const now = () => performance.now();
  const until = async (what, f, ms = 20000) => {
    const end = now() + ms;
    for (;;) { const v = f(); if (v) return v; if (now() > end) throw new Error('timed out waiting for ' + what); await new Promise((r) => setTimeout(r, 20)); }
  };
  document.querySelector('header button[aria-label="Settings"], button[aria-label="Settings"]').click();
  const menu = await until('the theme menu', () => document.querySelector('button[aria-label="System Design Mode Theme"], [aria-label="System Design Mode Theme"]'));
  menu.click();
  const current = document.documentElement.getAttribute('data-theme');
  const want = current === 'Paper' ? 'GitHub Dark' : 'Paper';
  const option = await until('the theme option', () => [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent.trim().startsWith(want)));
  const panel = document.querySelector('.solution-panel');
  const before = new Set(panel.querySelectorAll('.diagram-svg svg'));
  // A timeline of the switch: the pick's own handling (click), each render's layout container in
  // and out, each picture mounted.
  const events = [];
  const mark = (what) => events.push([what, now()]);
  const headWatch = window.__watchLayouts(mark);
  // The old pictures leaving (the placeholders' update) and the root's theme attribute set.
  const panelWatch = new MutationObserver((records) => {
    let gone = false;
    for (const r of records) {
      for (const n of r.addedNodes) if (n.nodeName === 'svg' || n.nodeName === 'SVG') mark('mount');
      for (const n of r.removedNodes) if (before.has(n) || (n.querySelector && [...before].some((s) => n.contains(s)))) gone = true;
    }
    if (gone) mark('gone');
  });
  panelWatch.observe(panel, { childList: true, subtree: true });
  const themeWatch = new MutationObserver(() => mark('theme'));
  themeWatch.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
  const t0 = now();
  option.click();
  mark('click');
  const ms = await new Promise((resolve) => {
    const tick = () => {
      mark('frame');
      const svgs = [...panel.querySelectorAll('.diagram-svg svg')];
      if (svgs.length >= args[0] && svgs.every((s) => !before.has(s)) && !panel.textContent.includes('Rendering diagram...')) resolve(now() - t0);
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  headWatch.disconnect();
  panelWatch.disconnect();
  themeWatch.disconnect();
  const timeline = events.map(([w, t]) => w + '@' + (t - t0).toFixed(0)).join(' ');
  const save = document.querySelector('button.panel-save');
  save.click();
  await until('the settings saved', () => save.disabled || !save.isConnected);
  await new Promise((r) => setTimeout(r, 500));
  return { ms, timeline, from: current, to: document.documentElement.getAttribute('data-theme') };`;

// The page as it stands, scripts left out and its head's style sheets inlined.
const STATIC_COPY = `
  const css = [...document.styleSheets].filter((s) => s.ownerNode && document.head.contains(s.ownerNode))
    .map((s) => { try { return [...s.cssRules].map((r) => r.cssText).join('\\n'); } catch { return ''; } }).join('\\n');
  const copy = document.documentElement.cloneNode(true);
  for (const n of copy.querySelectorAll('script, link, head style, meta[http-equiv]')) n.remove();
  const style = document.createElement('style');
  style.textContent = css;
  copy.querySelector('head').append(style);
  return { html: '<!doctype html>' + copy.outerHTML, width: innerWidth, height: innerHeight };`;

// The sanitiser's cost in this window for the final view's pictures (FIGURES_SANITISER=1): a
// separate copy of the same sanitiser run on their markup, with its configuration given on every
// call (as before) and set once, beside parsing the markup alone and the page's post-processing.
const SANITISER_COST = `
  const svgs = [...document.querySelectorAll('.solution-panel .diagram-svg')].map((d) => d.innerHTML);
  const config = { USE_PROFILES: { svg: true, svgFilters: true, html: true }, ADD_TAGS: ['foreignObject', 'style'],
    HTML_INTEGRATION_POINTS: { foreignobject: true, 'annotation-xml': true } };
  const time = (f) => { const t0 = performance.now(); for (let i = 0; i < 5; i++) for (const s of svgs) f(s); return (performance.now() - t0) / 5; };
  const perCall = DOMPurify(window);
  const reused = DOMPurify(window);
  reused.setConfig(config);
  const out = {
    kb: svgs.reduce((n, s) => n + s.length, 0) / 1024,
    'with its configuration each call': time((s) => perCall.sanitize(s, config)),
    'configuration set once': time((s) => reused.sanitize(s)),
    'DOMParser alone': time((s) => new DOMParser().parseFromString(s, 'text/html')),
    'template parse alone': time((s) => { const t = document.createElement('template'); t.innerHTML = s; }),
    'template parse + importNode': time((s) => { const t = document.createElement('template'); t.innerHTML = s; document.importNode(t.content, true); }),
  };
  return out;`;
const purifySource = () => fs.readFileSync(path.join(root, 'node_modules/dompurify/dist/purify.js'), 'utf8');

// Where a process tree's PSS lies, by kind of mapping: the malloc heap, anonymous memory (the
// script engine's heap and other allocators' arenas), stacks, shared memory, the program and its
// libraries, other files (fonts, caches). One line a process, MB.
function pssByMapping(pid) {
  const tree = processTree(pid);
  const lines = [];
  lines.ownMb = 0;
  for (const p of tree) {
    let text;
    try {
      text = fs.readFileSync(`/proc/${p}/smaps`, 'utf8');
    } catch {
      continue;
    }
    const kb = {};
    const anon = [];
    let kind = 'other';
    let range = '';
    for (const l of text.split('\n')) {
      const head = l.match(/^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/);
      if (head) {
        kind = kindOf(head[3]);
        range = (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1048576;
        continue;
      }
      const pss = l.match(/^Pss:\s+(\d+) kB/);
      if (pss) {
        kb[kind] = (kb[kind] ?? 0) + Number(pss[1]);
        if (kind === 'anon') anon.push([Number(pss[1]) / 1024, range]);
      }
    }
    const total = Object.values(kb).reduce((a, b) => a + b, 0);
    lines.ownMb += (total - (kb.code ?? 0) - (kb.files ?? 0)) / 1024;
    const name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    const big = anon
      .sort((a, b) => b[0] - a[0])
      .slice(0, 4)
      .map(([m, r]) => `${m.toFixed(1)} of ${r.toFixed(0)}`)
      .join(', ');
    lines.push(
      `${name} ${(total / 1024).toFixed(1)} = ` +
        Object.entries(kb)
          .sort((a, b) => b[1] - a[1])
          .map(([k, v]) => `${k} ${(v / 1024).toFixed(1)}`)
          .join(', ') +
        ` (largest anonymous: ${big} MB mapped)`,
    );
  }
  return lines;
}

// The static page's memory; `alongside` (the app's pid) is measured again while the static page
// runs, so that the libraries both map are split between the two alike.
async function staticPagePss(html, width, height, alongside) {
  const file = path.join(state, 'final-page.html');
  fs.writeFileSync(file, html);
  const child = spawn(staticView, [`file://${file}`, String(width), String(height)], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const ended = new Promise((r) => child.once('exit', r));
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  try {
    await waitFor('the static page', async () => (out.includes('loaded') ? true : undefined), 30000, 20);
    await sleep(2000);
    const pages = treeMemory(child.pid);
    return { ...treePssMb(child.pid), byMapping: pssByMapping(child.pid), pages, alongside: treeMemory(alongside) };
  } finally {
    child.kill('SIGTERM');
    await ended;
  }
}

async function toDesignMode(session, modeKey) {
  for (let i = 0; i < 2; i++) {
    const mode = await session.runAsync(
      `const s = await window.__TINDREL__.invoke('read_settings', {}); return s.ui.mode;`,
    );
    if (mode.ok && mode.value === 'system-design') return;
    await modeKey.press();
    await sleep(800);
  }
}

async function diagramFigures(session, fake, solveKey, resetKey, modeKey) {
  // The renderer's chunk as the program under test embeds it (it may embed another build than
  // dist/), else as dist/ has it.
  const embedded = /mermaid\.core-[\w-]+\.js/.exec(fs.readFileSync(app, 'latin1'))?.[0];
  const chunk =
    embedded ?? fs.readdirSync(path.join(root, 'dist/assets')).find((f) => /^mermaid\.core-.*\.js$/.test(f));
  if (!chunk) throw new Error('no renderer chunk in the program or in dist/assets');
  const moduleUrl = await session.run(
    `return new URL(arguments[0], document.querySelector('script[type=module][src]').src).href`,
    chunk,
  );
  const design = JSON.stringify({
    problem_found: true,
    title: 'Global chat service',
    description: 'Design a chat service for 50M daily users.',
    constraints: [],
    examples: [],
    test_cases: [],
    missing_info: [],
    inferred_parts: [],
  });
  const appPid = Number(fs.readFileSync(pidFile, 'utf8'));
  const out = {
    finalView: [],
    renders: [],
    themeSwitch: [],
    themeBack: [],
    floor: [],
    pss: null,
    pssParts: null,
    floorPss: null,
    floorParts: null,
    size: 0,
  };
  await toDesignMode(session, modeKey);
  await sleep(2000);
  note(`PSS on the home screen before the first answer by kind of mapping (MB): ${pssByMapping(appPid).join('; ')}`);
  // Wrapped before the first answer (the page fetched the renderer at idle by now), so that each
  // solve's sources are kept.
  const wrapped = await session.runAsync(WRAP_RENDERER, moduleUrl);
  if (!wrapped.ok) throw new Error(`wrapping the renderer: ${wrapped.value}`);
  for (let run = 0; run < diagramRuns; run++) {
    await toHome(session, resetKey);
    await session.run('window.__diagrams.sources = []; return true;');
    const text = JSON.stringify(bigDesign(` r${run}`, { diagramsLast: true }), null, 2);
    out.size = text.length;
    const chunks = chunksOf(text, 100);
    const fast = (p) => pacedStream((p === ANTHROPIC_PATH ? anthropicEvents : openaiEvents)(chunks), 10);
    if ((await session.run(FINAL_VIEW_PROBE, 3)) !== true) throw new Error('final view probe');
    await solve(fake, solveKey, design, fast);
    const probe = await waitFor(
      'the final view drawn',
      async () => {
        const st = await pageState(session);
        if (st.dialog) throw new Error(`the design solve failed: ${st.dialog}`);
        const p = await session.run('return window.__finalView');
        return p.drawn ? p : undefined;
      },
      180000,
      250,
    );
    out.finalView.push(probe.drawn - probe.end);
    out.renders.push(probe.renders);
    const finalTimeline = probe.events
      .filter(([, t]) => t >= probe.end)
      .map(([w, t]) => `${w}@${(t - probe.end).toFixed(0)}`)
      .join(' ');
    if (process.env.FIGURES_MEMORY_EACH) {
      // Whether the memory after an answer grows from answer to answer.
      await sleep(2000);
      const each = treeMemory(appPid);
      note(
        `after design answer ${run + 1}: pages counted once ${each.residentMb.toFixed(0)} MB (files ${each.residentFilesMb.toFixed(0)})`,
      );
    }
    if (run === 0) {
      await sleep(2000);
      const pss = treePssMb(appPid);
      out.pss = pss.mb;
      out.pssParts = pss.parts;
      const kinds = pssByMapping(appPid);
      out.ownMb = kinds.ownMb;
      note(
        `PSS after the design answer, before the static page runs: ${out.pss.toFixed(0)} MB; by kind of mapping (MB): ${kinds.join('; ')}`,
      );
      const pages = treeMemory(appPid);
      if (process.env.FIGURES_MEMORY_DUMP) {
        // Every process's smaps, to read mapping by mapping.
        for (const p of processTree(appPid)) {
          try {
            const name = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
            fs.writeFileSync(
              path.join(process.env.FIGURES_MEMORY_DUMP, `smaps-${name}-${p}`),
              fs.readFileSync(`/proc/${p}/smaps`),
            );
          } catch {
            /* ended meanwhile */
          }
        }
      }
      if (process.env.FIGURES_MEMORY_HOLD) {
        // Time to read the processes from outside (their memory, or gdb), the app's pid named.
        const held = path.join(process.env.FIGURES_MEMORY_DUMP ?? state, 'holding');
        fs.writeFileSync(held, String(appPid));
        note(`held ${process.env.FIGURES_MEMORY_HOLD} ms after the design answer; the app's pid is in ${held}`);
        await sleep(Number(process.env.FIGURES_MEMORY_HOLD));
      }
      const copy = await session.run(STATIC_COPY);
      const floor = await staticPagePss(copy.html, copy.width, copy.height, appPid);
      out.floorPss = floor.mb;
      out.floorParts = floor.parts;
      out.floorOwnMb = floor.byMapping.ownMb;
      note(`static page PSS by kind of mapping (MB): ${floor.byMapping.join('; ')}`);
      out.pages = { app: pages, floor: floor.pages, appAlongside: floor.alongside };
      note(
        `after the design answer, by process: PSS by kind (resident) MB: app ${describeProcesses(pages).join('; ')}; ` +
          `static page ${describeProcesses(floor.pages).join('; ')}`,
      );
      note(
        `after the design answer, pages resident in the tree counted once${pages.framesKnown ? '' : ' (frame numbers unreadable: not root?)'}: ` +
          `app ${pages.residentMb.toFixed(0)} MB (files ${pages.residentFilesMb.toFixed(0)}), static page ${floor.pages.residentMb.toFixed(0)} MB ` +
          `(files ${floor.pages.residentFilesMb.toFixed(0)}); PSS with both running: app ${floor.alongside.pssMb.toFixed(0)} MB ` +
          `(files ${floor.alongside.pssFilesMb.toFixed(0)}), static page ${floor.pages.pssMb.toFixed(0)} MB (files ${floor.pages.pssFilesMb.toFixed(0)})`,
      );
      note(
        `after the design answer, the largest differences, by file or kind, pages counted once [PSS] MB, app vs static page: ` +
          describeLabels(pages, floor.pages).join('; '),
      );
      if (process.env.FIGURES_MEMORY_LATER) {
        // And the CPU the idle processes spend meanwhile (the web process's memory checks).
        const cpuMs = () =>
          Object.fromEntries(
            fs
              .readdirSync('/proc')
              .filter((d) => /^\d+$/.test(d))
              .flatMap((d) => {
                try {
                  const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
                  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
                  if (Number(d) !== appPid && Number(f[1]) !== appPid) return [];
                  return [
                    [stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), (Number(f[11]) + Number(f[12])) * 10],
                  ];
                } catch {
                  return [];
                }
              }),
          );
        for (const at of [5000, 15000, 30000]) {
          const cpu0 = cpuMs();
          await sleep(Math.max(0, probe.drawn + at - nowMs()));
          const cpu1 = cpuMs();
          const later = treeMemory(appPid);
          note(
            `PSS ${((nowMs() - probe.drawn) / 1000).toFixed(0)} s after the final view: ${treePssMb(appPid).parts.join(', ')}; ` +
              `${pssByMapping(appPid).join('; ')}; pages counted once ${later.residentMb.toFixed(0)} MB (files ${later.residentFilesMb.toFixed(0)}), ` +
              `largest changes since ${describeLabels(later, pages, 6).join('; ')}; ` +
              `CPU meanwhile: ${Object.keys(cpu1)
                .map((k) => `${k} ${cpu1[k] - (cpu0[k] ?? 0)} ms`)
                .join(', ')}`,
          );
        }
      }
    }
    // The final view's sources as the solve drew them: a theme switch may recolour its pictures
    // without laying them out, so the floor lays these out in the new theme's configuration.
    // Answers only: the theme switches and floors below render diagrams of their own.
    if (process.env.FIGURES_MEMORY_EACH === 'answers') continue;
    const solveSources = (await session.run('return window.__diagrams.sources')).slice(-3);
    await session.run(
      'Object.assign(window.__diagrams, { sources: [], renderMs: 0, initializeMs: 0, initializations: 0, ms: {} }); return true;',
    );
    const sw = await session.runAsync(THEME_SWITCH, 3);
    if (!sw.ok) throw new Error(`theme switch: ${sw.value}`);
    out.themeSwitch.push(sw.value.ms);
    const drawnWith = await session.run('return window.__diagrams');
    const floor = await session.runAsync(RENDERER_ALONE, moduleUrl, {
      sources: solveSources,
      config: drawnWith.config,
    });
    if (!floor.ok) throw new Error(`renderer alone: ${floor.value}`);
    out.floor.push(median(floor.value.times));
    if (process.env.FIGURES_SANITISER && run === 0) {
      // The library's UMD build defines a DOMPurify global when run as a plain script.
      const cost = await session.run(
        `const module = undefined, exports = undefined, define = undefined;\n${purifySource()}\n;${SANITISER_COST}`,
      );
      note(
        `sanitising the ${cost.kb.toFixed(0)} KB of the 3 pictures in this window (ms for all 3): ` +
          Object.entries(cost)
            .filter(([k]) => k !== 'kb')
            .map(([k, v]) => `${k} ${v.toFixed(1)}`)
            .join(', '),
      );
    }
    // Back to the theme before: its pictures are kept, so this is the switch without the renders.
    const back = await session.runAsync(THEME_SWITCH, 3);
    if (!back.ok) throw new Error(`theme switch back: ${back.value}`);
    out.themeBack.push(back.value.ms);
    note(
      `diagrams run ${run + 1}: final view ${out.finalView.at(-1).toFixed(0)} ms after the typewriter's end, ${probe.renders} renders in the solve; ` +
        `theme ${sw.value.from} -> ${sw.value.to} ${sw.value.ms.toFixed(0)} ms (${drawnWith.sources.length} renders taking ${drawnWith.renderMs.toFixed(0)} ms, ` +
        `${drawnWith.initializations} configurations ${drawnWith.initializeMs.toFixed(0)} ms; ` +
        `${Object.entries(drawnWith.ms)
          .map(([k, v]) => `${k} ${v.toFixed(0)} ms`)
          .join(', ')}); renderer alone ${floor.value.times.map((v) => v.toFixed(0)).join(', ')} ms, ` +
        `with a style element in and out around each render ${floor.value.withStyle.map((v) => v.toFixed(0)).join(', ')} ms, ` +
        `in the page's layout sandbox ${floor.value.inSandbox.map((v) => v.toFixed(0)).join(', ')} ms; ` +
        `switch back with the pictures kept ${back.value.ms.toFixed(0)} ms; switch timeline (ms): ${sw.value.timeline}; final view timeline (ms): ${finalTimeline}`,
    );
  }
  note(
    `PSS after the design answer by process (MB): ${out.pssParts.join(', ')}; static page: ${out.floorParts.join(', ')}`,
  );
  // The libraries' and files' share moves with whatever else maps them on the machine (even
  // their private pages do, as no other program maps them); the memory of the processes' own does not.
  note(
    `after the design answer, the PSS not backed by files (heap, anonymous, stacks, shared memory): ` +
      `${out.ownMb.toFixed(0)} MB, static page ${out.floorOwnMb.toFixed(0)} MB (${(out.ownMb / out.floorOwnMb).toFixed(2)}x)`,
  );
  return out;
}

// ---------------------------------------------------------------------------------------------
// Google Benchmark's JSON, which writes NaN where an aggregate has none (the spread of a counter
// that stayed 0, say): read as null.
const benchmarkJson = (text) => JSON.parse(text.replace(/:\s*-?nan\b/gi, ': null'));

// The capture command's CPU (all its threads) beside its floor, from bench/capture_bench on its
// own Xvfb of each size: a memcpy of the RGBA and ISA-L's level 1 of it, the command's own
// compressor at its level, on one thread.
function captureFigures() {
  const bench = path.join(tree, 'bench/capture_bench');
  const out = execFileSync(
    bench,
    ['--benchmark_filter=^(Floor|CaptureFullscreenCommand|GrabSharedMemory|EncodePng)/', '--benchmark_format=json'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 26 },
  );
  const runs = benchmarkJson(out).benchmarks;
  const cpu = (name, w, h) => {
    const mine = runs.filter(
      (b) => b.run_name.startsWith(`${name}/${w}/${h}/`) && (b.aggregate_name ?? 'median') === 'median',
    );
    return mine.length ? mine[0].cpu_time : NaN;
  };
  return [
    [1920, 1080],
    [3840, 2160],
  ].map(([w, h]) => ({
    size: `${w}x${h}`,
    command: cpu('CaptureFullscreenCommand', w, h),
    floor: cpu('Floor', w, h),
    grab: cpu('GrabSharedMemory', w, h),
    encode: cpu('EncodePng', w, h),
  }));
}

// capture_fullscreen as the page calls it, with the overlay over a busy screen (each call hides
// it and waits for the screen beneath): the app process's CPU over all its threads, user + system,
// per call (its /proc figures, as getrusage counts them, over PAGE_CAPTURE_CALLS calls after two
// that warm it), beside the floor of the very pixels it sent: bench/capture_bench's memcpy + ISA-L
// level 1 on one thread of the PNG the page got back, decoded.
const PAGE_CAPTURE_CALLS = Number(process.env.PAGE_CAPTURE_CALLS || 40);
function processCpuMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(f[11]) + Number(f[12])) * 1000) / clockTicks;
}
const minorFaults = (pid) => Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[7]);
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

async function pageCaptureFigures(session) {
  const busy = await showBusyScreen();
  try {
    const appPid = Number(fs.readFileSync(pidFile, 'utf8'));
    const warm = await session.runAsync(`
      let r;
      for (let i = 0; i < 2; i++) r = await window.__TINDREL__.invoke('capture_fullscreen', {});
      return { data: r.data, width: r.width, height: r.height };`);
    if (!warm.ok) throw new Error(`capture_fullscreen: ${warm.value}`);
    const file = path.join(state, 'page-capture.png');
    fs.writeFileSync(file, Buffer.from(warm.value.data, 'base64'));
    // FIGURES_CAPTURE_PERF=file records the app process with perf over the measured calls.
    let perf;
    if (process.env.FIGURES_CAPTURE_PERF) {
      perf = spawn('perf', ['record', '-g', '-o', process.env.FIGURES_CAPTURE_PERF, '-p', String(appPid)], {
        stdio: 'ignore',
      });
      await sleep(500);
    }
    const web0 = treeCpuMs(appPid);
    const cpu0 = processCpuMs(appPid);
    const faults0 = minorFaults(appPid);
    const r = await session.runAsync(`
      const times = [];
      for (let i = 0; i < ${PAGE_CAPTURE_CALLS}; i++) {
        const t = performance.now();
        const c = await window.__TINDREL__.invoke('capture_fullscreen', {});
        if (!c.data) throw new Error('no picture');
        times.push(performance.now() - t);
      }
      return times;`);
    if (!r.ok) throw new Error(`capture_fullscreen: ${r.value}`);
    const app = (processCpuMs(appPid) - cpu0) / PAGE_CAPTURE_CALLS;
    const faults = (minorFaults(appPid) - faults0) / PAGE_CAPTURE_CALLS;
    const web1 = treeCpuMs(appPid);
    if (perf) {
      perf.kill('SIGINT');
      await new Promise((done) => perf.once('exit', done));
    }
    const others = Object.keys(web1)
      .filter((k) => k !== 'tindrel_app')
      .map((k) => [k, (web1[k] - (web0[k] ?? 0)) / PAGE_CAPTURE_CALLS])
      .filter(([, v]) => v > 0);
    const out = execFileSync(
      path.join(tree, 'bench/capture_bench'),
      ['--benchmark_filter=^FloorOfPicture/', '--benchmark_repetitions=7', '--benchmark_format=json'],
      {
        encoding: 'utf8',
        env: { ...process.env, CAPTURE_FLOOR_PNG: file },
        stdio: ['ignore', 'pipe', 'ignore'],
        maxBuffer: 1 << 26,
      },
    );
    const floors = benchmarkJson(out)
      .benchmarks.filter((b) => b.run_type === 'iteration')
      .map((b) => b.cpu_time);
    return {
      size: `${warm.value.width}x${warm.value.height}`,
      app,
      floor: median(floors),
      wall: median(r.value),
      faults,
      others,
      base64Mb: warm.value.data.length / 1e6,
    };
  } finally {
    busy.kill('SIGTERM');
    await sleep(300);
  }
}

// ---------------------------------------------------------------------------------------------
const fmt = (v, unit = 'ms', digits = 1) => `${v.toFixed(digits)} ${unit}`;
const rows = [];
const row = (figure, measured, floor, goal, met) =>
  rows.push({ figure, measured, floor, goal, met: met ? 'yes' : 'NO' });

let affinity = os.cpus().length;
try {
  affinity = execFileSync('nproc', { encoding: 'utf8' }).trim();
} catch {
  /* keep the machine's count */
}
const load = os
  .loadavg()
  .map((l) => l.toFixed(1))
  .join(' ');
console.error(`# ${os.cpus().length} cores on the machine, ${affinity} for this run; load average ${load}`);

const only = new Set((process.env.FIGURES || 'startup,capture,hotkey,delta,step-coding,step,diagrams').split(','));
if (only.has('startup')) {
  const { appRuns, floorRuns } = await startupAndMemory();
  const reveal = median(appRuns.map((r) => r.reveal));
  const floorReveal = median(floorRuns.map((r) => r.reveal));
  row(
    `cold start: exec -> window shown with its page painted (median of ${startupRuns})`,
    fmt(reveal, 'ms', 0),
    `minimal WebKitGTK window ${fmt(floorReveal, 'ms', 0)} (${(reveal / floorReveal).toFixed(2)}x)`,
    '<= 1.1x floor',
    reveal <= 1.1 * floorReveal,
  );
  const pss = median(appRuns.map((r) => r.pss.mb));
  row(
    'memory: PSS of app + web processes after load',
    fmt(pss, 'MB', 0),
    `minimal window ${fmt(median(floorRuns.map((r) => r.pss.mb)), 'MB', 0)}`,
    '<= 220 MB',
    pss <= 220,
  );
}

if (only.has('capture')) {
  // The command alone, in a process of its own on a private screen of each size: its stages.
  for (const c of captureFigures()) {
    note(
      `capture ${c.size} in bench/capture_bench (median of 20): the command ${fmt(c.command)} CPU beside its floor ${fmt(c.floor)} ` +
        `(${(c.command / c.floor).toFixed(2)}x); the grab with its conversion alone ${fmt(c.grab)} CPU, the PNG of a picture in memory ${fmt(c.encode)} CPU`,
    );
  }
}

const pattern = spawn(patternProgram, ['0', '0', String(screen.w), String(screen.h), '7', 'Problem'], {
  stdio: ['pipe', 'pipe', 'ignore'],
});
const fake = await startProviders({});
const driver = await Driver.start();
const solveKey = new Presser(CTRL_ALT, KEY.f);
const resetKey = new Presser(CTRL_ALT, KEY.r);
const modeKey = new Presser(CTRL_ALT, KEY.m);
try {
  // The page's calls and the capture's records, stamped in the program's log (hotkey row).
  fs.writeFileSync(
    path.join(state, 'app.env'),
    'SPDLOG_LEVEL=tindrel_app_lib::desktop=trace,tindrel_app_lib::capture=debug\n',
  );
  const session = await launch(driver);
  await session.timeouts({ script: 120000 });
  for (const [name, apiKey] of [
    ['save_claude_api_key', 'sk-ant-e2e-figures-0000000000000000'],
    ['save_api_key', 'sk-e2e-figures-0000000000000000'],
  ]) {
    const saved = await session.invoke(name, { apiKey });
    if (!saved.ok) throw new Error(`${name}: ${saved.value}`);
  }
  const reg = await session.invoke('register_all_hotkeys', {});
  if (!reg.ok) throw new Error(`registration: ${JSON.stringify(reg.value)}`);
  await waitFor(
    'the home screen',
    async () => ((await pageState(session)).workflow === 'Capture' ? true : undefined),
    30000,
  );

  if (only.has('capture')) {
    const c = await pageCaptureFigures(session);
    row(
      `capture_fullscreen called by the page over a busy ${c.size} screen, the app process's CPU (user + system, all threads) per call (${PAGE_CAPTURE_CALLS} calls)`,
      fmt(c.app),
      `memcpy + ISA-L level 1, one thread, of the same pixels ${fmt(c.floor)} (${(c.app / c.floor).toFixed(2)}x)`,
      '<= 1.5x floor',
      c.app <= 1.5 * c.floor,
    );
    note(
      `capture by the page ${c.size}: ${c.base64Mb.toFixed(2)} MB of Base64, median ${fmt(c.wall)} wall and ${c.faults.toFixed(0)} minor page faults of the app process a call; the other processes' CPU per call: ${c.others.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') || 'none'}`,
    );
  }

  if (only.has('hotkey')) {
    const hk = await hotkeyToRequest(session, fake, solveKey, resetKey);
    const hkMedian = median(hk.total);
    const hkFloor = median(hk.floor);
    row(
      `hotkey -> extraction request on the wire, ${screenName} (median of ${hotkeyRuns})`,
      fmt(hkMedian),
      `curl, same body ${fmt(hkFloor)} (${(hkMedian / hkFloor).toFixed(2)}x)`,
      '<= 1.5x floor',
      hkMedian <= 1.5 * hkFloor,
    );
  }

  if (only.has('delta')) {
    // A model's usual pace, and a fast one; the typewriter shows a step every 50 ms.
    for (const spacing of (process.env.DELTA_SPACINGS || '250,30').split(',').map(Number)) {
      const dp = await deltaToPage(session, fake, solveKey, resetKey, spacing);
      const dpMedian = median(dp.page);
      const goal = spacing >= 100 ? 67 : 100;
      row(
        `delta leaves the fake -> the frame that shows it drawn into the window (XDamage), ${spacing} ms apart (${dp.page.length} deltas)`,
        `median ${fmt(dpMedian)}, p99 ${fmt(pct(dp.page, 0.99))}`,
        `curl median ${fmt(median(dp.floor), 'ms', 2)}, p99 ${fmt(pct(dp.floor, 0.99), 'ms', 2)}`,
        spacing >= 100 ? '<= 67 ms median (a typewriter step + a frame)' : '<= 100 ms median (2 typewriter steps)',
        dpMedian <= goal,
      );
    }
  }
  if (only.has('frames')) await frameCauses(session, fake, solveKey, resetKey);
  for (const [key, kind, what] of [
    ['step-coding', 'coding', 'coding answer of 300 code lines'],
    ['step', 'design', 'design answer'],
  ]) {
    if (!only.has(key)) continue;
    const sc = await stepCost(session, fake, solveKey, resetKey, modeKey, kind);
    const stepMedian = median(sc.steps);
    row(
      `one typewriter step at the end of a ${(sc.size / 1024).toFixed(0)} KB ${what} (last ${sc.steps.length})`,
      `median ${fmt(stepMedian)}, mean ${fmt(mean(sc.steps), 'ms', 2)}, p90 ${fmt(pct(sc.steps, 0.9))}`,
      `JSON.parse ${fmt(mean(sc.floor), 'ms', 2)}`,
      '<= 4 ms',
      stepMedian <= 4,
    );
  }
  if (only.has('diagrams')) {
    const d = await diagramFigures(session, fake, solveKey, resetKey, modeKey);
    const floorMs = median(d.floor);
    const fv = median(d.finalView.slice(1));
    row(
      `${(d.size / 1024).toFixed(0)} KB design answer ending in 3 diagrams: typewriter's end -> final view drawn (median of ${diagramRuns - 1})`,
      fmt(fv, 'ms', 0),
      `renderer alone, same 3 diagrams and config ${fmt(floorMs, 'ms', 0)}`,
      '<= 1.1x floor',
      fv <= 1.1 * floorMs,
    );
    const ts = median(d.themeSwitch);
    row(
      `theme switch with 3 diagrams -> drawn again (median of ${diagramRuns})`,
      fmt(ts, 'ms', 0),
      `renderer alone ${fmt(floorMs, 'ms', 0)}`,
      '<= 1.1x floor',
      ts <= 1.1 * floorMs,
    );
    // Both read while both run: the libraries they share are split between them alike.
    const appPss = d.pages.appAlongside.pssMb;
    row(
      'memory: PSS of app + web processes after the design answer',
      fmt(appPss, 'MB', 0),
      `the final page shown statically ${fmt(d.floorPss, 'MB', 0)}`,
      '<= 1.5x floor',
      appPss <= 1.5 * d.floorPss,
    );
    if (d.pages.app.framesKnown) {
      const [a, f] = [d.pages.app.residentMb, d.pages.floor.residentMb];
      row(
        'the same, each page resident in the processes counted once (as if alone on the machine)',
        fmt(a, 'MB', 0),
        `the static page ${fmt(f, 'MB', 0)}`,
        '<= 1.5x floor',
        a <= 1.5 * f,
      );
    }
  }
  await session.close();
} finally {
  solveKey.stop();
  resetKey.stop();
  modeKey.stop();
  driver.stop();
  await fake.stop();
  pattern.stdin.end();
}

const widths = ['figure', 'measured', 'floor', 'goal', 'met'].map((k) =>
  Math.max(k.length, ...rows.map((r) => r[k].length)),
);
const line = (r) => ['figure', 'measured', 'floor', 'goal', 'met'].map((k, i) => r[k].padEnd(widths[i])).join(' | ');
console.log(
  `System figures — ${os.cpus().length} cores on the machine, ${affinity} used (load average at start ${load})`,
);
console.log(line({ figure: 'figure', measured: 'measured', floor: 'floor', goal: 'goal', met: 'met' }));
console.log(widths.map((w) => '-'.repeat(w)).join('-|-'));
for (const r of rows) console.log(line(r));
for (const n of notes) console.log(`  ${n}`);
console.log(
  `  load average at the end ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(' ')}`,
);
