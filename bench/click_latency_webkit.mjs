// Measures clicks while a large answer streams in the real window; see click_latency_webkit.sh.
// Each round starts the program, serves a ~200 KB system-design answer to the demo and, while
// it streams, clicks into the answer through XTEST (tests/x11_test_client), which reports the
// wall-clock time it sent each press; the page stamps the press's handler with its own wall
// clock. Then the hand-over: the last typewriter step to the final view's first frame.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { buildTree, launch, pidFile, sleep, waitFor } from '../tests/e2e/harness.mjs';
import { startDesktop } from '../tests/e2e/scenario-helpers.mjs';
import { Driver } from '../tests/e2e/webdriver.mjs';
import { sized } from './design_answer.mjs';
import { WATCH_HANDOVER } from './handover_watch.mjs';
import { processTree } from './tree_memory.mjs';

const kb = Number(process.env.ANSWER_KB || 200);
const gapMs = Number(process.env.CLICK_GAP_MS || 400);
const rounds = (process.env.ROUNDS || 'as built,shadows off').split(',');
// A desktop's compositing manager by default, as under a user's desktop: the window is then
// transparent and WebKit composites; COMPOSITOR=0 leaves the display bare (an opaque window).
const compositor = process.env.COMPOSITOR !== '0';
const client = path.join(buildTree(), 'tests/x11_test_client/x11_test_client');

// CPU seconds the web process's main thread (where the page runs and paints without a
// compositor) and the whole process have used: less swayed by the machine's load than delays.
function webProcessCpu() {
  const app = Number(fs.readFileSync(pidFile, 'utf8').trim());
  const ticks = (file) => {
    const f = fs.readFileSync(file, 'utf8');
    const v = f.slice(f.lastIndexOf(')') + 2).split(' ');
    return (Number(v[11]) + Number(v[12])) / 100;
  };
  for (const pid of processTree(app)) {
    try {
      if (!/WebKitWebProces/.test(fs.readFileSync(`/proc/${pid}/comm`, 'utf8'))) continue;
      return { main: ticks(`/proc/${pid}/task/${pid}/stat`), all: ticks(`/proc/${pid}/stat`) };
    } catch {
      /* ended meanwhile */
    }
  }
  return { main: NaN, all: NaN };
}

// What each round takes away, as a style sheet added to the page.
const FRAME_GLOW_OFF = '.workflow-border { box-shadow: none !important; background-image: none !important; }';
const PANEL_SHADOWS_OFF = '.workflow-border * { box-shadow: none !important; text-shadow: none !important; }';
const ROUND_CSS = {
  'as built': '',
  'frame glow off': FRAME_GLOW_OFF,
  'panel shadows off': PANEL_SHADOWS_OFF,
  'shadows off': `${FRAME_GLOW_OFF} ${PANEL_SHADOWS_OFF}`,
};
// TRY_CSS=file.css: a round "tried" with that style sheet added, to compare a way of painting.
if (process.env.TRY_CSS) ROUND_CSS.tried = fs.readFileSync(process.env.TRY_CSS, 'utf8');

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (v) => `${v.toFixed(0)} ms`;

// The answer served for the demo's manifest and its one file; presses and the hand-over noted.
const INSTRUMENT = (answer, css) => `
  const w = window;
  const answer = ${JSON.stringify(answer)};
  const plainFetch = w.fetch.bind(w);
  w.fetch = (url, init) => {
    const p = String(url);
    if (!p.includes('/demo/system-design/')) return plainFetch(url, init);
    const body = p.endsWith('/manifest.json')
      ? JSON.stringify({ generated_with: {}, demos: [{ id: 'x', file: 'bench.json', title: 'bench', description: '' }] })
      : answer;
    return Promise.resolve(new Response(body, { status: 200, headers: { 'Content-Type': 'application/json' } }));
  };
  const css = ${JSON.stringify(css)};
  if (css) {
    const s = document.createElement('style');
    s.nonce = document.querySelector('style[nonce]')?.nonce ?? '';
    s.textContent = css;
    document.head.append(s);
  }
  const h = { presses: [], timerStart: 0, handStart: 0, solutionAt: 0, painted: 0, streaming: false };
  w.__bench = h;
  const plain = w.setTimeout.bind(w);
  w.setTimeout = (fn, ...rest) => plain(typeof fn === 'function' ? (...a) => { h.timerStart = performance.now(); return fn(...a); } : fn, ...rest);
  w.addEventListener('mousedown', () => h.presses.push(performance.timeOrigin + performance.now()), true);
${WATCH_HANDOVER}
  return true;`;

const workflow = (session) =>
  session.run(`return { state: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') ?? null,
    mode: document.documentElement.getAttribute('data-mode'),
    streaming: !!document.querySelector('.processing-panel .solution-container'),
    done: document.querySelector('.status-text')?.textContent === 'Demo loaded!' };`);

async function round(driver, label) {
  const session = await launch(driver);
  try {
    await waitFor('the home screen', async () => ((await workflow(session)).state === 'Capture' ? true : undefined));
    if ((await workflow(session)).mode !== 'system-design') {
      await session.run("document.querySelector('.embossed-btn-primary').click(); return true;");
      await waitFor('system-design mode', async () =>
        (await workflow(session)).mode === 'system-design' ? true : undefined,
      );
    }
    await session.run(INSTRUMENT(JSON.stringify(JSON.parse(sized(kb * 1024)), null, 2), ROUND_CSS[label]));
    await sleep(1000);
    await session.run('document.querySelector(\'button[aria-label="Demo mode"]\').click(); return true;');
    await waitFor('the streamed view', async () => ((await workflow(session)).streaming ? true : undefined));
    // A point inside the answer, on the screen: a press there changes nothing.
    const at = await session.run(`const b = document.querySelector('.processing-panel').getBoundingClientRect();
      return { x: Math.round(window.screenX + b.left + b.width / 2), y: Math.round(window.screenY + b.top + b.height / 3) };`);
    const presser = spawn(client, ['click', String(at.x), String(at.y)], { stdio: ['pipe', 'pipe', 'inherit'] });
    const cpuFrom = webProcessCpu();
    const sent = [];
    readline.createInterface({ input: presser.stdout }).on('line', (l) => sent.push(Number(l)));
    for (;;) {
      const w = await workflow(session);
      if (w.done || !w.streaming) break;
      presser.stdin.write('\n');
      await sleep(gapMs);
    }
    presser.stdin.end();
    const cpu = webProcessCpu();
    await waitFor('the hand-over painted', async () =>
      (await session.run('return window.__bench.painted > 0')) ? true : undefined,
    );
    const h = await session.run('return window.__bench');
    // Presses sent after the stream ended may land on the final view: pair them in order.
    const n = Math.min(sent.length, h.presses.length);
    const delays = sent.slice(0, n).map((t, i) => h.presses[i] - t);
    const within = (limit) => delays.filter((d) => d <= limit).length;
    return {
      label,
      line: `${n} presses: median ${ms(pct(delays, 0.5))}, p90 ${ms(pct(delays, 0.9))}, max ${ms(Math.max(...delays))}; within 100 ms ${within(100)}/${n}, within 150 ms ${within(150)}/${n}; hand-over ${ms(h.painted - h.handStart)}; web process CPU while streaming ${(cpu.main - cpuFrom.main).toFixed(1)} s main thread, ${(cpu.all - cpuFrom.all).toFixed(1)} s all threads`,
    };
  } finally {
    await session.close();
  }
}

const desktop = await startDesktop({ compositor });
const driver = await Driver.start();
const out = [];
try {
  for (const label of rounds) {
    if (!(label in ROUND_CSS)) throw new Error(`unknown round ${label}: ${Object.keys(ROUND_CSS).join(', ')}`);
    const r = await round(driver, label);
    console.error(`# ${r.label}: ${r.line}`);
    out.push(r);
  }
} finally {
  driver.stop();
  await desktop.stop();
}
console.log(
  `Clicks during a ${kb} KB answer, real window${compositor ? ' under a compositing manager' : ', no compositing manager'}, ${os.availableParallelism()} CPUs, load ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(' ')}`,
);
for (const r of out) console.log(`${r.label} | ${r.line}`);
