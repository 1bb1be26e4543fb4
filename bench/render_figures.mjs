// Render time of a 30 KB system-design answer with three diagrams in Chromium (not a test):
// the first render of a fresh page, which includes the lazy load of the diagram renderer, then a
// theme switch that draws the diagrams again, then a fresh mount of the same answer (the final view
// taking over from the streamed one: the pictures are kept). Floors: the same answer with its
// diagrams as plain text; the first render's floor, the least the same work can cost on a fresh
// page (the plain answer drawn, the renderer's module imported cold, configured once and drawing
// the same three sources once, shown in the page); and the renderer alone, warm, drawing the same
// three diagrams with the same configuration.
// Usage: node bench/render_figures.mjs   (after `npm run build`; RENDER_RUNS=5 by default)
import fs from 'node:fs';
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
        const done = () =>
          document.querySelectorAll('.diagram-svg svg').length >= svgs && document.querySelectorAll('h2').length > 10;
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
        const done = () =>
          document.querySelectorAll('.diagram-svg svg').length >= svgs && document.querySelectorAll('h2').length > 10;
        let frames = 0;
        const tick = () => {
          if (frames++ < 2) mark('frame');
          if (!done()) return requestAnimationFrame(tick);
          const ms = performance.now() - t0;
          observer.disconnect();
          const modules = performance
            .getEntriesByType('resource')
            .filter((e) => e.startTime >= t0 && /\.js$/.test(e.name))
            .map(
              (e) =>
                `${e.name
                  .split('/')
                  .pop()
                  .replace(/-[\w-]{8}\.js$/, '')} ${(e.startTime - t0).toFixed(0)}-${(e.responseEnd - t0).toFixed(0)}`,
            );
          resolve({
            ms,
            timeline: events.map(([w, t]) => `${w}@${t.toFixed(0)}`).join(' '),
            modules: modules.join(', '),
          });
        };
        window.__render(request);
        requestAnimationFrame(tick);
      }),
    { request, svgs },
  );
}

// The first render's work done by the least program that does it, on a page in the state the
// row's page is in before its first render (the plain answer drawn once): the plain answer drawn,
// the modules imported as soon as it is in, and the renderer, once in, configured with the page's
// configuration, drawing the page's three sources one after the other in a contained element, the
// pictures then put in the page together under the style nonce (as the page's policy needs).
async function coldFloor(browser, origin, rendererUrl, moduleUrls) {
  const context = await browser.newContext({ viewport: { width: 500, height: 900 } });
  try {
    const page = await context.newPage();
    await page.addInitScript(installMockCore, { replies: {} });
    await page.goto(`${origin}/pages/render.html`);
    await page.waitForFunction(() => typeof window.__render === 'function');
    await timed(page, { solution: plain, themeKey: 'GitHubDark' }, 0);
    await page.evaluate(() => window.__render({ content: 'empty' }));
    const jobs = await page.evaluate(
      (codes) => codes.map((c) => window.__diagrams.job(c)),
      [FLOW(4), FLOW(6), FLOW(3)],
    );
    return await page.evaluate(
      ({ url, urls, request, jobs }) =>
        new Promise((resolve, reject) => {
          const t0 = performance.now();
          const steps = {};
          let shown = 0;
          window.__render(request);
          // The import starts once the answer is in the page: started with it, the modules' set-up
          // and the answer's render only took turns, and the whole measured slower.
          const answerIn = new Promise((r) => {
            const check = () => (document.querySelectorAll('h2').length > 10 ? r() : setTimeout(check, 0));
            check();
          });
          const loading = answerIn
            .then(() => Promise.all([import(url), ...urls.map((u) => import(u))]))
            .then(([m]) => m);
          const isRenderer = (v) => v && typeof v.render === 'function' && typeof v.initialize === 'function';
          loading
            .then(async (mod) => {
              steps.loaded = performance.now() - t0;
              let m = null;
              for (const v of Object.values(mod)) m ??= isRenderer(v) ? v : isRenderer(v?.default) ? v.default : null;
              m.initialize(jobs[0].config);
              const nonce = document.querySelector('style[nonce]')?.nonce ?? '';
              const style = document.createElement('style');
              style.nonce = nonce;
              style.textContent = jobs[0].layoutRules;
              document.head.append(style);
              const sandbox = document.createElement('div');
              Object.assign(sandbox.style, {
                position: 'fixed',
                left: '0',
                top: '0',
                width: '100vw',
                height: '100vh',
                overflow: 'hidden',
                contain: 'strict',
                visibility: 'hidden',
              });
              document.body.append(sandbox);
              steps.configured = performance.now() - t0;
              steps.renders = [];
              const svgs = [];
              for (const [i, job] of jobs.entries()) {
                const t = performance.now();
                svgs.push((await m.render(`mermaid-floor-${i}`, job.source, sandbox)).svg);
                steps.renders.push(performance.now() - t);
              }
              // All at once: a picture put in the page before the next render would have that
              // render lay the page out again.
              const t = performance.now();
              for (const svg of svgs) {
                const template = document.createElement('template');
                template.innerHTML = svg;
                for (const s of template.content.querySelectorAll('style')) s.nonce = nonce;
                const host = document.createElement('div');
                host.className = 'floor-svg';
                host.append(template.content);
                document.getElementById('root').append(host);
              }
              steps.shown = performance.now() - t;
              shown = svgs.length;
            })
            .catch(reject);
          const done = () => shown >= 3 && document.querySelectorAll('h2').length > 10;
          const tick = () => (done() ? resolve({ ms: performance.now() - t0, ...steps }) : requestAnimationFrame(tick));
          requestAnimationFrame(tick);
        }),
      { url: rendererUrl, urls: moduleUrls, request: { solution: plain, themeKey: 'GitHubDark' }, jobs },
    );
  } finally {
    await context.close();
  }
}

await build({ configFile: path.join(root, 'tests/browser/pages/vite.config.mjs') });
const server = await startServer(path.join(root, 'dist'), { '/pages/': path.join(root, 'build-browser-pages') });
const browser = await chromium.launch({
  executablePath: process.env.TINDREL_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
// The renderer's module and the flowchart's own (the diagram and its layout), each with every
// module they import: the floor asks for all of them at once, so that none waits for another.
const assets = path.join(root, 'build-browser-pages/assets');
const files = fs.readdirSync(assets);
const rendererFile = files.find((f) => /^mermaid\.core-[^/]*\.js$/.test(f));
function withImports(file, seen = new Set()) {
  if (seen.has(file)) return seen;
  seen.add(file);
  for (const [, dep] of fs
    .readFileSync(path.join(assets, file), 'utf8')
    .matchAll(/(?:from|import)\s*"\.\/([^"]+\.js)"/g))
    withImports(dep, seen);
  return seen;
}
const floorModules = [rendererFile, ...files.filter((f) => /^(?:flowDiagram|dagre)-[^/]*\.js$/.test(f))].reduce(
  (seen, f) => withImports(f, seen),
  new Set(),
);
const figures = {
  first: [],
  themeSwitch: [],
  remount: [],
  floor: [],
  alone: [],
  cold: [],
  coldLoaded: [],
  coldRenders: [],
};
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
    if (process.env.RENDER_TIMELINE)
      console.log(`first render ${first.ms.toFixed(0)} ms: ${first.timeline}; modules fetched: ${first.modules}`);
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'Paper'));
    // The theme switch first clears the pictures, then draws them again.
    const switched = page.evaluate(
      () =>
        new Promise((r) => {
          const t0 = performance.now();
          let cleared = false;
          const tick = () => {
            const n = document.querySelectorAll('.diagram-svg svg').length;
            if (n === 0) cleared = true;
            if (cleared && n >= 3) r(performance.now() - t0);
            else requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        }),
    );
    await page.evaluate((s) => window.__render({ solution: s, themeKey: 'Paper' }), design);
    figures.themeSwitch.push(await switched);
    await page.evaluate(() => window.__render({ content: 'empty' }));
    figures.remount.push(await timed(page, { solution: design, themeKey: 'Paper' }, 3));
    // Floor: the renderer alone (the module the page loaded), configured once and drawing the
    // three sources the page gave it in one more theme, with the page's configuration.
    const wrapped = page.evaluate(async () => {
      const url = performance
        .getEntriesByType('resource')
        .map((e) => e.name)
        .find((n) => /\/mermaid\.core-[^/]*\.js$/.test(n));
      const isRenderer = (v) => v && typeof v.render === 'function' && typeof v.initialize === 'function';
      const mod = await import(url);
      let m = null;
      for (const v of Object.values(mod)) m ??= isRenderer(v) ? v : isRenderer(v?.default) ? v.default : null;
      const render = m.render.bind(m);
      const initialize = m.initialize.bind(m);
      window.__alone = { m, render, sources: [], config: null };
      m.render = (id, source, ...rest) => {
        window.__alone.sources.push(source);
        return render(id, source, ...rest);
      };
      m.initialize = (config) => {
        window.__alone.config = config;
        return initialize(config);
      };
    });
    await wrapped;
    // Nothing kept, so that the page lays the three diagrams out in full instead of recolouring them.
    await page.evaluate(() => window.__diagrams.forget());
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'Nord'));
    await page.evaluate((s) => window.__render({ solution: s, themeKey: 'Nord' }), design);
    await page.waitForFunction(
      () => window.__alone.sources.length >= 3 && document.querySelectorAll('.diagram-svg svg').length >= 3,
    );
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
    const url = (f) => `${server.origin}/pages/assets/${f}`;
    const cold = await coldFloor(browser, server.origin, url(rendererFile), [...floorModules].map(url));
    figures.cold.push(cold.ms);
    figures.coldLoaded.push(cold.loaded);
    figures.coldRenders.push(cold.renders);
    if (process.env.RENDER_TIMELINE)
      console.log(
        `first render's floor ${cold.ms.toFixed(0)} ms: module in@${cold.loaded.toFixed(0)}, configured@${cold.configured.toFixed(0)}, renders ${cold.renders.map((r) => r.toFixed(0)).join(' + ')}, shown in ${cold.shown.toFixed(0)}`,
      );
  }
} finally {
  await browser.close();
  await server.close();
}

const size = JSON.stringify(design).length;
console.log(`design answer: ${size} characters of JSON, 3 diagrams; ${runs} fresh pages; median (min–max) ms`);
for (const [name, label] of [
  ['floor', 'floor: same answer, diagrams as plain text'],
  ['alone', 'floor: the renderer alone, warm, same 3 diagrams and config'],
  ['cold', "first render's floor: plain answer + renderer cold, 3 renders"],
  ['first', 'first render incl. lazy load of the renderer'],
  ['themeSwitch', 'theme switch: the 3 diagrams drawn again'],
  ['remount', 'fresh mount of the same answer'],
]) {
  const xs = figures[name];
  console.log(
    `  ${label.padEnd(62)} ${median(xs).toFixed(0).padStart(6)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`,
  );
}
const renders = [0, 1, 2].map((i) => median(figures.coldRenders.map((r) => r[i])).toFixed(0)).join(' + ');
console.log(
  `  (first render's floor: modules in after ${median(figures.coldLoaded).toFixed(0)}, then renders ${renders}, then shown)`,
);
const first = median(figures.first);
console.log(
  `  first render against its floor ${(first / median(figures.cold)).toFixed(2)}x, against the warm renderer alone ${(first / median(figures.alone)).toFixed(2)}x`,
);
