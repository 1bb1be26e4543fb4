// Render time of a 30 KB system-design answer with three diagrams in Chromium (not a test):
// the first render of a fresh page, which includes the lazy load of the diagram renderer, then a
// theme switch that draws the diagrams again, then a fresh mount of the same answer (the final view
// taking over from the streamed one: the pictures are kept). Floors: the same answer with its
// diagrams as plain text, and the renderer alone drawing the same three diagrams with the same
// configuration.
// Usage: node bench/render_figures.mjs   (after `npm run build`; RENDER_RUNS=5 by default)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startServer } from '../tests/browser/server.mjs';
import { installMockCore } from '../tests/browser/mock-core.mjs';
import { FLOW, bigDesign } from './diagram_answer.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const runs = Number(process.env.RENDER_RUNS || 5);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const design = bigDesign();
const plain = { ...design, high_level_diagram: FLOW(4), detailed_diagram: FLOW(6) + '\n\n' + FLOW(3) };

// Draws the request and resolves with the milliseconds until `svgs` diagrams are in the page.
function timed(page, request, svgs) {
  return page.evaluate(
    ({ request, svgs }) =>
      new Promise((resolve) => {
        const t0 = performance.now();
        const done = () => document.querySelectorAll('.diagram-svg svg').length >= svgs && document.querySelectorAll('h2').length > 10;
        const tick = () => (done() ? resolve(performance.now() - t0) : requestAnimationFrame(tick));
        window.__render(request);
        requestAnimationFrame(tick);
      }),
    { request, svgs },
  );
}

// The first render's timeline (ms from the request): the answer's own frames, the modules
// fetched meanwhile (fetch start-end), each diagram's layout container in and out.
function timedWithTimeline(page, request, svgs) {
  return page.evaluate(
    ({ request, svgs }) =>
      new Promise((resolve) => {
        const t0 = performance.now();
        const events = [];
        const mark = (what) => events.push([what, performance.now() - t0]);
        const isLayout = (n) => n.nodeName === 'DIV' && /^dmermaid-/.test(n.id);
        const observer = new MutationObserver((records) => {
          for (const r of records) {
            for (const n of r.addedNodes) if (isLayout(n)) mark('in');
            for (const n of r.removedNodes) if (isLayout(n)) mark('out');
          }
        });
        observer.observe(document.body, { childList: true, subtree: true });
        const done = () => document.querySelectorAll('.diagram-svg svg').length >= svgs && document.querySelectorAll('h2').length > 10;
        let frames = 0;
        const tick = () => {
          if (frames++ < 2) mark('frame');
          if (!done()) return requestAnimationFrame(tick);
          const ms = performance.now() - t0;
          observer.disconnect();
          const modules = performance.getEntriesByType('resource').filter((e) => e.startTime >= t0 && /\.js$/.test(e.name))
            .map((e) => `${e.name.split('/').pop().replace(/-[\w-]{8}\.js$/, '')} ${(e.startTime - t0).toFixed(0)}-${(e.responseEnd - t0).toFixed(0)}`);
          resolve({ ms, timeline: events.map(([w, t]) => `${w}@${t.toFixed(0)}`).join(' '), modules: modules.join(', ') });
        };
        window.__render(request);
        requestAnimationFrame(tick);
      }),
    { request, svgs },
  );
}

await build({ configFile: path.join(root, 'tests/browser/pages/vite.config.mjs') });
const server = await startServer(path.join(root, 'dist'), { '/pages/': path.join(root, 'build-browser-pages') });
const browser = await chromium.launch({ executablePath: process.env.TINDREL_CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const figures = { first: [], themeSwitch: [], remount: [], floor: [], alone: [] };
try {
  for (let run = 0; run < runs; run++) {
    const context = await browser.newContext({ viewport: { width: 500, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript(installMockCore, { replies: {} });
    await page.goto(`${server.origin}/pages/render.html`);
    await page.waitForFunction(() => typeof window.__render === 'function');
    figures.floor.push(await timed(page, { solution: plain, themeKey: 'GitHubDark' }, 0));
    await page.evaluate(() => window.__render({ content: 'empty' }));
    const first = await timedWithTimeline(page, { solution: design, themeKey: 'GitHubDark' }, 3);
    figures.first.push(first.ms);
    if (process.env.RENDER_TIMELINE) console.log(`first render ${first.ms.toFixed(0)} ms: ${first.timeline}; modules fetched: ${first.modules}`);
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'Paper'));
    // The theme switch first clears the pictures, then draws them again.
    const switched = page.evaluate(() => new Promise((r) => {
      const t0 = performance.now();
      let cleared = false;
      const tick = () => {
        const n = document.querySelectorAll('.diagram-svg svg').length;
        if (n === 0) cleared = true;
        if (cleared && n >= 3) r(performance.now() - t0);
        else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    }));
    await page.evaluate((s) => window.__render({ solution: s, themeKey: 'Paper' }), design);
    figures.themeSwitch.push(await switched);
    await page.evaluate(() => window.__render({ content: 'empty' }));
    figures.remount.push(await timed(page, { solution: design, themeKey: 'Paper' }, 3));
    // Floor: the renderer alone (the module the page loaded), configured once and drawing the
    // three sources the page gave it in one more theme, with the page's configuration.
    const wrapped = page.evaluate(async () => {
      const url = performance.getEntriesByType('resource').map((e) => e.name).find((n) => /\/mermaid\.core-[^/]*\.js$/.test(n));
      const isRenderer = (v) => v && typeof v.render === 'function' && typeof v.initialize === 'function';
      const mod = await import(url);
      let m = null;
      for (const v of Object.values(mod)) m ??= isRenderer(v) ? v : isRenderer(v?.default) ? v.default : null;
      const render = m.render.bind(m);
      const initialize = m.initialize.bind(m);
      window.__alone = { m, render, sources: [], config: null };
      m.render = (id, source, ...rest) => { window.__alone.sources.push(source); return render(id, source, ...rest); };
      m.initialize = (config) => { window.__alone.config = config; return initialize(config); };
    });
    await wrapped;
    // Nothing kept, so that the page lays the three diagrams out in full instead of recolouring them.
    await page.evaluate(() => window.__diagrams.forget());
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'Nord'));
    await page.evaluate((s) => window.__render({ solution: s, themeKey: 'Nord' }), design);
    await page.waitForFunction(() => window.__alone.sources.length >= 3 && document.querySelectorAll('.diagram-svg svg').length >= 3);
    const alone = await page.evaluate(async () => {
      const { m, render, sources, config } = window.__alone;
      m.render = render;
      const times = [];
      for (let rep = 0; rep < 3; rep++) {
        const t0 = performance.now();
        m.initialize(config);
        for (const [i, source] of sources.slice(-3).entries()) await render(`alone-${rep}-${i}`, source);
        times.push(performance.now() - t0);
      }
      return times;
    });
    figures.alone.push(median(alone));
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}

const size = JSON.stringify(design).length;
console.log(`design answer: ${size} characters of JSON, 3 diagrams; ${runs} fresh pages; median (min–max) ms`);
for (const [name, label] of [
  ['floor', 'floor: same answer, diagrams as plain text'],
  ['alone', 'floor: the renderer alone, same 3 diagrams and config'],
  ['first', 'first render incl. lazy load of the renderer'],
  ['themeSwitch', 'theme switch: the 3 diagrams drawn again'],
  ['remount', 'fresh mount of the same answer'],
]) {
  const xs = figures[name];
  console.log(`  ${label.padEnd(48)} ${median(xs).toFixed(0).padStart(6)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`);
}
