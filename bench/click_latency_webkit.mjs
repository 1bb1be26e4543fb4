// Measures clicks while a large answer streams in the real window; see click_latency_webkit.sh.
// Each round starts the program, serves a ~200 KB system-design answer to the demo and, while
// it streams, clicks into the answer through XTEST (tests/x11_test_client), which reports the
// wall-clock time it sent each press; the page stamps the press's handler with its own wall
// clock. Then the hand-over: the last typewriter step to the final view's first frame.
import { spawn } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { buildTree, launch, sleep, waitFor } from '../tests/e2e/harness.mjs';
import { startDesktop } from '../tests/e2e/scenario-helpers.mjs';
import { Driver } from '../tests/e2e/webdriver.mjs';
import { sized } from './design_answer.mjs';

const kb = Number(process.env.ANSWER_KB || 200);
const gapMs = Number(process.env.CLICK_GAP_MS || 400);
const rounds = (process.env.ROUNDS || 'as built,shadows off').split(',');
// A desktop's compositing manager by default, as under a user's desktop: the window is then
// transparent and WebKit composites; COMPOSITOR=0 leaves the display bare (an opaque window).
const compositor = process.env.COMPOSITOR !== '0';
const client = path.join(buildTree(), 'tests/x11_test_client/x11_test_client');

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (v) => `${v.toFixed(0)} ms`;

// The answer served for the demo's manifest and its one file; presses and the hand-over noted.
const INSTRUMENT = (answer, shadowsOff) => `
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
  if (${shadowsOff}) {
    const s = document.createElement('style');
    s.nonce = document.querySelector('style[nonce]')?.nonce ?? '';
    s.textContent = '*, *::before, *::after { box-shadow: none !important; text-shadow: none !important; mask-image: none !important; -webkit-mask-image: none !important; } .workflow-border::before, .workflow-border::after { display: none !important; }';
    document.head.append(s);
  }
  const h = { presses: [], timerStart: 0, handStart: 0, solutionAt: 0, painted: 0, streaming: false };
  w.__bench = h;
  const plain = w.setTimeout.bind(w);
  w.setTimeout = (fn, ...rest) => plain(typeof fn === 'function' ? (...a) => { h.timerStart = performance.now(); return fn(...a); } : fn, ...rest);
  w.addEventListener('mousedown', () => h.presses.push(performance.timeOrigin + performance.now()), true);
  new MutationObserver(() => {
    if (!h.solutionAt && document.querySelector('.processing-panel .solution-container')) h.streaming = true;
    if (!h.solutionAt && h.streaming && document.querySelector('.solution-panel')) {
      h.solutionAt = performance.now();
      h.handStart = h.timerStart;
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => { h.painted = performance.now(); };
        ch.port2.postMessage(0);
      });
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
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
    await session.run(INSTRUMENT(JSON.stringify(JSON.parse(sized(kb * 1024)), null, 2), label === 'shadows off'));
    await sleep(1000);
    await session.run('document.querySelector(\'button[aria-label="Demo mode"]\').click(); return true;');
    await waitFor('the streamed view', async () => ((await workflow(session)).streaming ? true : undefined));
    // A point inside the answer, on the screen: a press there changes nothing.
    const at = await session.run(`const b = document.querySelector('.processing-panel').getBoundingClientRect();
      return { x: Math.round(window.screenX + b.left + b.width / 2), y: Math.round(window.screenY + b.top + b.height / 3) };`);
    const presser = spawn(client, ['click', String(at.x), String(at.y)], { stdio: ['pipe', 'pipe', 'inherit'] });
    const sent = [];
    readline.createInterface({ input: presser.stdout }).on('line', (l) => sent.push(Number(l)));
    for (;;) {
      const w = await workflow(session);
      if (w.done || !w.streaming) break;
      presser.stdin.write('\n');
      await sleep(gapMs);
    }
    presser.stdin.end();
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
      line: `${n} presses: median ${ms(pct(delays, 0.5))}, p90 ${ms(pct(delays, 0.9))}, max ${ms(Math.max(...delays))}; within 100 ms ${within(100)}/${n}, within 150 ms ${within(150)}/${n}; hand-over ${ms(h.painted - h.handStart)}`,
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
