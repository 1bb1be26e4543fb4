// Measures the page in the running program; see page_figures_webkit.sh.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import { launch, pidFile, sleep, waitFor } from '../tests/e2e/harness.mjs';
import { Driver } from '../tests/e2e/webdriver.mjs';
import { WATCH_HANDOVER } from './handover_watch.mjs';
import { kindOf, processTree } from './tree_memory.mjs';

const answers = Number(process.env.ANSWERS || 20);
const extraReadings = (process.env.READ_AT || '').split(',').filter(Boolean).map(Number);
const readAt = new Set([1, 2, 5, 10, 20, answers, ...extraReadings]);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The page's own notes: the timer task that showed the final view, the final view's arrival and
// the first frame after it (a message posted from that frame runs once it is painted).
const INSTRUMENT = `
  const w = window;
  if (w.__hand) return true;
  const h = { timerStart: 0, handStart: 0, solutionAt: 0, painted: 0 };
  w.__hand = h;
  const plain = w.setTimeout.bind(w);
  w.setTimeout = (fn, ...rest) => plain(typeof fn === 'function' ? (...a) => { h.timerStart = performance.now(); return fn(...a); } : fn, ...rest);
  // A reader who follows the stream at its bottom: the line at the middle of the view, and
  // where it stood, at the last step.
  const follow = () => {
    const c = document.querySelector('.processing-panel .solution-container');
    if (!c) return;
    c.scrollTop = c.scrollHeight;
    const box = c.getBoundingClientRect();
    // A line of text: the point at mid-view may fall between two sections.
    let el = null;
    for (let dy = 0; dy < 120 && !el?.closest('[data-section]'); dy = dy <= 0 ? 8 - dy : -dy) {
      el = document.elementFromPoint(box.left + box.width / 2, box.top + c.clientHeight / 2 + dy);
    }
    if (el && c.contains(el) && el.closest('[data-section]')) Object.assign(h, { reading: el, readingText: el.textContent, readingTop: el.getBoundingClientRect().top });
  };
  // Each frame while the answer streams, as a reader sees them; nothing runs between answers,
  // so the page's script engine sees a quiet page and collects as it would.
  const frame = () => {
    if (h.solutionAt) return;
    follow();
    requestAnimationFrame(frame);
  };
  w.__follow = () => requestAnimationFrame(frame);
${WATCH_HANDOVER}
  return true;`;

// The web process's PSS by mapping kind (anon, heap, shm, code, files …), in MB.
function pssByKind(pid) {
  const out = {};
  let kind = null;
  for (const l of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = l.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) kind = kindOf(head[1]);
    const v = l.match(/^Pss:\s+(\d+) kB/);
    if (v && kind) out[kind] = (out[kind] ?? 0) + Number(v[1]) / 1024;
  }
  return Object.entries(out)
    .sort((a, b) => b[1] - a[1])
    .map(([k, v]) => `${k} ${v.toFixed(0)}`)
    .join(', ');
}

// The web process's PSS, its private memory (what it holds alone: PSS also moves with the
// other programs on the machine that map the same libraries, 40 MB and more of WebKit's code)
// and its memory not backed by files (heap, anonymous, stacks), in MB.
function webProcessMemory(appPid) {
  for (const pid of processTree(appPid)) {
    try {
      const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (!/WebKitWebProces/.test(comm)) continue;
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kb = (k) => Number(rollup.match(new RegExp(`^${k}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
      return {
        pss: kb('Pss') / 1024,
        own: (kb('Private_Clean') + kb('Private_Dirty')) / 1024,
        anon: kb('Anonymous') / 1024,
        kinds: pssByKind(pid),
      };
    } catch {
      /* ended meanwhile */
    }
  }
  return { pss: NaN, own: NaN, anon: NaN };
}

const state = (session) =>
  session.run(`return {
  workflow: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') ?? null,
  mode: document.documentElement.getAttribute('data-mode'),
  status: document.querySelector('.status-text')?.textContent ?? '' };`);

const driver = await Driver.start();
const rows = [];
try {
  const session = await launch(driver);
  await session.timeouts({ script: 60000 });
  await waitFor(
    'the home screen',
    async () => ((await state(session)).workflow === 'Capture' ? true : undefined),
    60000,
    200,
  );
  if ((await state(session)).mode !== 'system-design') {
    await session.run("document.querySelector('.embossed-btn-primary').click(); return true;");
    await waitFor(
      'system-design mode',
      async () => ((await state(session)).mode === 'system-design' ? true : undefined),
      10000,
      200,
    );
  }
  await session.run(INSTRUMENT);
  const appPid = Number(fs.readFileSync(pidFile, 'utf8').trim());
  const hand = [];
  const moved = [];
  const memory = [];
  await sleep(3000);
  const atStart = webProcessMemory(appPid);
  for (let i = 1; i <= answers; i++) {
    await session.run(`Math.random = () => ${(i % 2) * 0.6 + 0.2}; Object.assign(window.__hand, { solutionAt: 0, painted: 0, handStart: 0, reading: null, readingText: '', readingTop: 0, streaming: false });
      document.querySelector('button[aria-label="Demo mode"]').click(); window.__follow(); return true;`);
    await waitFor(
      'the demo answer',
      async () => ((await state(session)).status === 'Demo loaded!' ? true : undefined),
      120000,
      250,
    );
    await waitFor(
      'the hand-over painted',
      async () => ((await session.run('return window.__hand.painted > 0')) ? true : undefined),
      30000,
      250,
    );
    const h = await session.run(`const h = window.__hand;
      for (const a of document.getAnimations()) a.finish();
      const c = document.querySelector('.solution-container');
      const line = h.reading?.isConnected ? h.reading : [...c.querySelectorAll('*')].find((e) => e.textContent === h.readingText && e.children.length === 0);
      return { hand: h.painted - h.handStart, moved: line ? line.getBoundingClientRect().top - h.readingTop : null };`);
    if (h.moved !== null) moved.push(Math.abs(h.moved));
    hand.push(h.hand);
    // Diagrams drawn, then a quiet moment for the script engine's collection.
    await waitFor(
      'the diagrams',
      async () =>
        (await session.run(
          "return !document.querySelector('.diagram-view') || document.querySelectorAll('.diagram-svg svg').length > 0",
        ))
          ? true
          : undefined,
      60000,
      250,
    );
    // The engine collects about half a second after the page stops allocating; a busy machine
    // delays that, so a reading waits longer.
    // A reading is the lowest over that wait, once a collection has run: between two collections
    // the process also holds what the engine has not collected yet, 20-30 MB of it.
    let rest = null;
    if (readAt.has(i)) {
      for (const until = Date.now() + Number(process.env.SETTLE_MS || 15000); Date.now() < until;) {
        await sleep(1000);
        const m = webProcessMemory(appPid);
        if (!rest || m.anon < rest.anon) rest = m;
      }
    } else await sleep(1500);
    // PAGE_SHOT=file.png: the screen after the first answer, to look at.
    if (i === 1 && process.env.PAGE_SHOT) execFileSync('import', ['-window', 'root', process.env.PAGE_SHOT]);
    if (readAt.has(i)) {
      memory.push([i, rest]);
      console.error(
        `# after ${i}: web process PSS ${memory.at(-1)[1].pss.toFixed(0)} MB (${memory.at(-1)[1].kinds}), private ${memory.at(-1)[1].own.toFixed(0)} MB, not backed by files ${memory.at(-1)[1].anon.toFixed(0)} MB; hand-over ${h.hand.toFixed(1)} ms; reader moved ${h.moved?.toFixed(1)} px`,
      );
    } else console.error(`# answer ${i}: hand-over ${h.hand.toFixed(1)} ms; reader moved ${h.moved?.toFixed(1)} px`);
    await session.run(
      "[...document.querySelectorAll('button')].find((b) => /^Reset/.test(b.textContent.trim()))?.click(); return true;",
    );
    await waitFor(
      'the home screen',
      async () => ((await state(session)).workflow === 'Capture' ? true : undefined),
      10000,
      200,
    );
  }
  rows.push([
    'hand-over in the real window: last typewriter step -> final view painted (median, max)',
    `${median(hand).toFixed(1)} ms, max ${Math.max(...hand).toFixed(1)} ms over ${hand.length} design answers`,
    'goal: 1 frame + 50 ms',
  ]);
  rows.push([
    'a reader following the stream at its bottom: the line at mid-view moved at the hand-over by (median, max)',
    moved.length
      ? `${median(moved).toFixed(1)} px, max ${Math.max(...moved).toFixed(1)} px over ${moved.length}`
      : 'not found',
    'goal: 0 px',
  ]);
  const second = memory.find(([n]) => n === 2)?.[1];
  const last = memory.at(-1)[1];
  for (const [key, what] of [
    ['pss', 'PSS'],
    ['own', 'private memory'],
    ['anon', 'memory not backed by files'],
  ]) {
    rows.push([
      `web process ${what} after design answers (home screen before: ${atStart[key].toFixed(0)} MB)`,
      memory.map(([n, v]) => `${n}: ${v[key].toFixed(0)} MB`).join(', '),
      second ? `last / after 2: ${(last[key] / second[key]).toFixed(3)} (goal <= 1.10)` : '',
    ]);
  }
  await session.close();
} finally {
  driver.stop();
}
console.log(
  `Page figures, real window, ${os.availableParallelism()} CPUs, load ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(' ')}`,
);
for (const r of rows) console.log(r.join(' | '));
