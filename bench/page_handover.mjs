// The page while design answers stream and hand over (not a test), in Debian's Chromium against
// the built page and the mock core, each figure beside its floor measured in the same run:
//   handover  the demo replay of real design answers: the last typewriter step -> the final view
//             painted, and the longest task in between (floor: one frame of the page);
//   steps     one typewriter step of the streamed view at the end of 10-200 KB answers (floor: a
//             bare <pre> set to the same text and laid out);
//   input     a 200 KB answer replayed at the typewriter's pace: clicks every 500 ms, from the
//             input event to its handler and to the next frame; the replay's length against the
//             pace (1,000 characters a second);
//   memory    the page's script heap and DOM after 1, 2, 5 and 20 design answers in a row, each
//             shown and then reset (garbage collected before each reading).
// Usage: node bench/page_handover.mjs   (after `npm run build`)
//   PAGE_FIGURES picks parts (default handover,steps,input,memory); BENCH_DIST serves another
//   build; HANDOVER_RUNS (5), MEMORY_ANSWERS (20). For 2 cores: taskset -c 6,7 node bench/...
import os from 'node:os';
import path from 'node:path';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { installMockCore } from '../tests/browser/mock-core.mjs';
import { defaultReplies, settingsWith } from '../tests/browser/harness.mjs';
import { startServer } from '../tests/browser/server.mjs';
import { sized } from './design_answer.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = process.env.BENCH_DIST ? path.resolve(process.env.BENCH_DIST) : path.join(root, 'dist');
const parts = new Set((process.env.PAGE_FIGURES || 'handover,steps,input,memory').split(','));
const handoverRuns = Number(process.env.HANDOVER_RUNS || 5);
const memoryAnswers = Number(process.env.MEMORY_ANSWERS || 20);

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (v, d = 1) => `${v.toFixed(d)} ms`;
const mb = (v) => `${(v / 1048576).toFixed(1)} MB`;

const designDir = path.join(root, 'public/demo/system-design');
const manifest = JSON.parse(fs.readFileSync(path.join(designDir, 'manifest.json'), 'utf8'));
const settings = settingsWith({ ui: { mode: 'system-design' } });

// Watches the page: frames, the streamed view's last change, the final view's arrival and the
// frame after it, long tasks, and clicks from the input event to the handler and the next frame.
function instrument() {
  const w = window;
  const h = {
    frames: [],
    lastStream: 0,
    solutionAt: 0,
    painted: 0,
    longTasks: [],
    clicks: [],
    timerStart: 0,
    handStart: 0,
  };
  w.__hand = h;
  // The typewriter's steps are timer tasks: the one that shows the final view starts the hand-over.
  const plain = w.setTimeout.bind(w);
  w.setTimeout = (fn, ...rest) =>
    plain(
      typeof fn === 'function'
        ? (...a) => {
            h.timerStart = performance.now();
            return fn(...a);
          }
        : fn,
      ...rest,
    );
  const keep = (list, v, n = 400) => {
    list.push(v);
    if (list.length > n) list.shift();
  };
  const tick = () => {
    const now = performance.now();
    keep(h.frames, now);
    if (h.solutionAt && !h.painted) {
      h.firstFrame = now;
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        h.painted = performance.now();
      };
      ch.port2.postMessage(0);
      h.painted = -1;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  new MutationObserver(() => {
    const now = performance.now();
    if (document.querySelector('.solution-panel')) {
      if (!h.solutionAt) {
        h.solutionAt = now;
        h.handStart = h.timerStart;
      }
    } else if (document.querySelector('.processing-panel .solution-container')) h.lastStream = now;
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) keep(h.longTasks, [e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    /* no long-task timing */
  }
  w.addEventListener(
    'click',
    (e) => {
      const handled = performance.now();
      requestAnimationFrame(() => keep(h.clicks, [handled - e.timeStamp, performance.now() - e.timeStamp], 10000));
    },
    true,
  );
}

const browser = await chromium.launch({
  executablePath: process.env.TINDREL_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--js-flags=--expose-gc',
  ],
});
if (parts.has('steps'))
  await build({ configFile: path.join(root, 'tests/browser/pages/vite.config.mjs'), logLevel: 'warn' });
const server = await startServer(dist, { '/pages/': path.join(root, 'build-browser-pages') });
const rows = [];
const row = (figure, measured, floor) => {
  rows.push([figure, measured, floor]);
  console.error(`# ${figure}: ${measured} | ${floor}`);
};

// The overlay in system-design mode, at 480x756 as the window opens; `demo` answers the demo's
// reads: a manifest of the one given file and the file itself.
async function openOverlay() {
  const context = await browser.newContext({ viewport: { width: 480, height: 756 } });
  const page = await context.newPage();
  const replies = { ...defaultReplies(), read_settings: { kind: 'value', value: settings } };
  await page.addInitScript(installMockCore, { replies });
  await page.addInitScript(instrument);
  let served = null;
  await page.route('**/demo/system-design/**', async (route) => {
    const p = new URL(route.request().url()).pathname;
    if (p.endsWith('/manifest.json')) {
      const demos = [
        {
          id: 'x',
          file: 'bench.json',
          title: 'bench',
          description: '',
          verbosity: settings.llm.designVerbosity,
          level: settings.llm.designLevel,
        },
      ];
      return route.fulfill({
        status: 200,
        contentType: 'application/json',
        body: JSON.stringify({ generated_with: {}, demos }),
      });
    }
    return route.fulfill({ status: 200, contentType: 'application/json', body: served });
  });
  await page.goto(`${server.origin}/index.html`);
  await page.getByText('Settings loaded successfully').waitFor({ timeout: 60000 });
  const cdp = await context.newCDPSession(page);
  return {
    page,
    cdp,
    context,
    serve(text) {
      served = text;
    },
  };
}

// One demo replay to its final view (diagrams drawn), then what the page noted.
async function replay(o, text, timeout = 600000) {
  o.serve(text);
  await o.page.evaluate(() =>
    Object.assign(window.__hand, { lastStream: 0, solutionAt: 0, painted: 0, handStart: 0, clicks: [] }),
  );
  const t0 = Date.now();
  await o.page.getByRole('button', { name: 'Demo mode' }).click();
  // A cheap poll: a locator's text search walks the whole page every frame, on the page's thread.
  await o.page.waitForFunction(() => document.querySelector('.status-text')?.textContent === 'Demo loaded!', null, {
    timeout,
    polling: 250,
  });
  const wall = Date.now() - t0;
  await o.page.waitForFunction(() => window.__hand.painted > 0, null, { timeout: 30000, polling: 250 });
  await o.page
    .waitForFunction(
      () =>
        !document.querySelector('.diagram-view') ||
        document.querySelectorAll('.diagram-svg svg, [role="alert"]').length > 0,
      null,
      { timeout: 60000, polling: 250 },
    )
    .catch(() => {});
  await o.page.waitForTimeout(1500);
  const h = await o.page.evaluate(() => {
    const x = window.__hand;
    const gaps = x.frames.slice(1).map((f, i) => f - x.frames[i]);
    const during = x.longTasks.filter(([s, d]) => s + d >= x.handStart - 1 && s <= x.painted).map(([, d]) => d);
    return {
      handStart: x.handStart,
      lastStream: x.lastStream,
      solutionAt: x.solutionAt,
      painted: x.painted,
      firstFrame: x.firstFrame,
      frame: gaps.sort((a, b) => a - b)[Math.floor(gaps.length / 2)] ?? 16.7,
      longest: Math.max(0, ...during),
      clicks: x.clicks,
    };
  });
  return { ...h, wall };
}

async function reset(o) {
  await o.page
    .getByRole('button', { name: /^Reset/ })
    .first()
    .click();
  await o.page.waitForFunction(
    () => document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') === 'Capture',
    null,
    { polling: 100 },
  );
}

const designText = (file) => JSON.stringify(JSON.parse(fs.readFileSync(path.join(designDir, file), 'utf8')), null, 2);

try {
  console.error(
    `# ${os.availableParallelism()} CPUs seen, load ${os
      .loadavg()
      .map((l) => l.toFixed(1))
      .join(' ')}, dist ${path.relative(root, dist)}`,
  );

  if (parts.has('handover')) {
    const o = await openOverlay();
    // The 10-18 KB answers, largest first.
    const files = manifest.demos
      .map((d) => d.file)
      .map((f) => [f, designText(f)])
      .filter(([, t]) => t.length >= 9000)
      .sort((a, b) => b[1].length - a[1].length)
      .slice(0, handoverRuns);
    const hand = [];
    const longest = [];
    const frames = [];
    for (const [file, text] of files) {
      const r = await replay(o, text);
      hand.push(r.painted - r.handStart);
      longest.push(r.longest);
      frames.push(r.frame);
      console.error(
        `#   ${file} (${(text.length / 1024).toFixed(1)} KB): last step -> painted ${ms(r.painted - r.handStart)} (-> final view in the page ${ms(r.solutionAt - r.handStart)}, -> its frame ${ms(r.firstFrame - r.handStart)}), longest task ${ms(r.longest)}`,
      );
      await reset(o);
    }
    row(
      `hand-over: last typewriter step -> final view painted, ${files.length} design answers 9-18 KB (median, max)`,
      `${ms(median(hand))}, max ${ms(Math.max(...hand))}; longest task ${ms(median(longest))}`,
      `one frame ${ms(median(frames))} (goal: 1 frame + 50 ms)`,
    );
    await o.context.close();
  }

  if (parts.has('steps')) {
    const context = await browser.newContext({ viewport: { width: 500, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript(installMockCore, { replies: {} });
    await page.goto(`${server.origin}/pages/views.html?view=bench&mode=system-design`);
    await page.waitForFunction(() => window.__bench);
    for (const kb of [10, 50, 100, 200]) {
      const text = sized(kb * 1024);
      const steps = 40;
      const start = text.length - steps * 50;
      await page.evaluate(() => window.__bench.show(''));
      await page.evaluate((t) => window.__bench.show(t), text.slice(0, start));
      await page.waitForTimeout(3000);
      const f = await page.evaluate(
        ({ text, start, steps }) => {
          const view = [];
          for (let i = 1; i <= steps; i++) view.push(window.__bench.show(text.slice(0, start + i * 50)));
          const pre = document.createElement('pre');
          pre.style.cssText = 'position:absolute;left:0;top:0;width:460px;white-space:pre-wrap;visibility:hidden';
          document.body.append(pre);
          const floor = [];
          for (let i = 1; i <= steps; i++) {
            const t0 = performance.now();
            pre.textContent = text.slice(0, start + i * 50);
            void pre.offsetHeight;
            floor.push(performance.now() - t0);
          }
          pre.remove();
          return { view, floor };
        },
        { text, start, steps },
      );
      row(
        `typewriter step of the streamed view at ${(text.length / 1024).toFixed(0)} KB (median, p90 of ${steps})`,
        `${ms(median(f.view), 2)}, p90 ${ms(pct(f.view, 0.9), 2)}`,
        `bare <pre> ${ms(median(f.floor), 2)}, p90 ${ms(pct(f.floor, 0.9), 2)}`,
      );
    }
    await context.close();
  }

  if (parts.has('input')) {
    const o = await openOverlay();
    const text = sized(200 * 1024);
    let clicking = true;
    const box = { x: 240, y: 300 };
    const clicks = (async () => {
      await o.page.waitForFunction(() => document.querySelector('.processing-panel .solution-container'), null, {
        timeout: 60000,
        polling: 250,
      });
      while (clicking) {
        // Inside the answer, on text: a click that changes nothing.
        await o.page.mouse.click(box.x, box.y).catch(() => {});
        await new Promise((r) => setTimeout(r, 500));
      }
    })();
    const r = await replay(o, text, 900000);
    clicking = false;
    await clicks;
    const handler = r.clicks.map((c) => c[0]);
    const framed = r.clicks.map((c) => c[1]);
    row(
      `input during a ${(text.length / 1024).toFixed(0)} KB answer (${handler.length} clicks): event -> handler; -> next frame`,
      `median ${ms(median(handler))}, max ${ms(Math.max(...handler))}; frame median ${ms(median(framed))}, max ${ms(Math.max(...framed))}`,
      'goal: within 100 ms',
    );
    row(
      `the same answer: replay start -> final view, and the hand-over`,
      `${(r.wall / 1000).toFixed(1)} s; hand-over ${ms(r.painted - r.handStart)}`,
      `the pace: ${(text.length / 1000).toFixed(1)} s`,
    );
    await o.context.close();
  }

  if (parts.has('memory')) {
    const o = await openOverlay();
    // Two answers in turn, as the demo picks them at the default level: the reading after each
    // answer then compares like with like.
    const files = ['ride-hailing.normal.senior.json', 'ticket-booking.normal.senior.json'];
    const read = async () => {
      for (let i = 0; i < 3; i++) await o.cdp.send('HeapProfiler.collectGarbage');
      await o.page.waitForTimeout(300);
      await o.cdp.send('Performance.enable');
      const { metrics } = await o.cdp.send('Performance.getMetrics');
      const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
      const extra = await o.page.evaluate(() => ({
        styles: document.querySelectorAll('style').length,
        sandbox: document.querySelector('.diagram-layout-sandbox')?.childElementCount ?? 0,
        ids: document.querySelectorAll('[id^="dmermaid-"], [id^="mermaid-"]').length,
      }));
      return { heap: m.JSHeapUsedSize, nodes: m.Nodes, listeners: m.JSEventListeners, ...extra };
    };
    const at = new Map();
    for (let i = 1; i <= memoryAnswers; i++) {
      await replay(o, designText(files[(i - 1) % files.length]));
      if ([1, 2, 5, 10, 20].includes(i) || i === memoryAnswers) {
        const m = await read();
        at.set(i, m);
        console.error(
          `#   after ${i}: heap ${mb(m.heap)}, ${m.nodes} nodes, ${m.listeners} listeners, ${m.styles} style elements, sandbox ${m.sandbox}, diagram ids ${m.ids}`,
        );
      }
      await reset(o);
    }
    const line = [...at].map(([n, m]) => `${n}: ${mb(m.heap)} / ${m.nodes} nodes`).join('; ');
    const [first2, last] = [at.get(2), at.get(memoryAnswers)];
    row(
      `script heap / DOM nodes after design answers (answer on screen, after GC)`,
      line,
      first2 ? `after 2: ${mb(first2.heap)}; last/2nd ${(last.heap / first2.heap).toFixed(2)}x (goal <= 1.10x)` : '',
    );
    await o.context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const widths = [0, 1, 2].map((k) => Math.max(...rows.map((r) => r[k].length), 6));
console.log(
  `Page figures, Chromium, ${os.availableParallelism()} CPUs, load ${os
    .loadavg()
    .map((l) => l.toFixed(1))
    .join(' ')}`,
);
for (const r of rows) console.log(r.map((c, k) => c.padEnd(widths[k])).join(' | '));
