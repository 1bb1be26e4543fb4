// Render time of a 30 KB system-design answer with three diagrams in Chromium (not a test):
// the first render of a fresh page, which includes the lazy load of the diagram renderer, then a
// theme switch that draws the diagrams again, then a fresh mount of the same answer (the final view
// taking over from the streamed one: the pictures are kept). Floor: the same answer with its
// diagrams as plain text.
// Usage: node bench/render_figures.mjs   (after `npm run build`; RENDER_RUNS=5 by default)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startServer } from '../tests/browser/server.mjs';
import { installMockCore } from '../tests/browser/mock-core.mjs';
import { designAnswer } from '../tests/browser/render-answers.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

const runs = Number(process.env.RENDER_RUNS || 5);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const FLOW = (n) =>
  ['flowchart LR', ...Array.from({ length: n }, (_, i) => `  S${i}[Service ${i}] --> DB${i}[Orders DB ${i}]\n  S${i} --> Q${i}[Kafka Events ${i}]\n  C${i}[Web Client ${i}] --> S${i}`)].join('\n');

// A design the size of a long real answer: about 30,000 characters, three diagrams.
function bigDesign() {
  const para = (i) => `Point ${i}: the **service** keeps \`state\` in a partitioned store and replays the log on restart; reads are served from a cache in front of it.`;
  const list = (n, from) => Array.from({ length: n }, (_, i) => para(from + i));
  const design = {
    ...designAnswer,
    problem_statement: list(6, 0).join('\n\n'),
    functional_requirements: list(16, 10),
    non_functional_requirements: list(16, 30),
    out_of_scope: list(4, 50),
    capacity_estimation: list(14, 60),
    assumptions: list(8, 80),
    high_level_diagram: '```mermaid\n' + FLOW(4) + '\n```',
    architecture_walkthrough: list(24, 100),
    deep_dives: Array.from({ length: 8 }, (_, i) => ({
      title: `Deep dive ${i}`,
      bottleneck: para(200 + i),
      options: Array.from({ length: 3 }, (_, j) => ({ name: `Option ${j}`, description: para(300 + j), tradeoff: 'latency against cost' })),
      chosen: para(400 + i),
      residual_risk: para(500 + i),
    })),
    detailed_diagram: '```mermaid\n' + FLOW(6) + '\n```\n\nThe write path:\n\n```mermaid\n' + FLOW(3) + '\n```',
    reliability_operations: Array.from({ length: 10 }, (_, i) => ({ component: `Component ${i}`, sli: 'p99 latency', slo: '< 200 ms', mitigation: para(600 + i) })),
    evolution_scaling: Array.from({ length: 10 }, (_, i) => ({ inflection_point: `${i + 1}0k rps`, current_limitation: para(700 + i), evolution: para(800 + i) })),
  };
  return design;
}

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

await build({ configFile: path.join(root, 'tests/browser/pages/vite.config.mjs') });
const server = await startServer(path.join(root, 'dist'), { '/pages/': path.join(root, 'build-browser-pages') });
const browser = await chromium.launch({ executablePath: process.env.TINDREL_CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const figures = { first: [], themeSwitch: [], remount: [], floor: [] };
try {
  for (let run = 0; run < runs; run++) {
    const context = await browser.newContext({ viewport: { width: 500, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript(installMockCore, { replies: {} });
    await page.goto(`${server.origin}/pages/render.html`);
    await page.waitForFunction(() => typeof window.__render === 'function');
    figures.floor.push(await timed(page, { solution: plain, themeKey: 'GitHubDark' }, 0));
    await page.evaluate(() => window.__render({ content: 'empty' }));
    figures.first.push(await timed(page, { solution: design, themeKey: 'GitHubDark' }, 3));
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
  ['first', 'first render incl. lazy load of the renderer'],
  ['themeSwitch', 'theme switch: the 3 diagrams drawn again'],
  ['remount', 'fresh mount of the same answer'],
]) {
  const xs = figures[name];
  console.log(`  ${label.padEnd(48)} ${median(xs).toFixed(0).padStart(6)} (${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)})`);
}
