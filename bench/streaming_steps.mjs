// Per-step cost of the streamed answer (not a test): the streaming view in Debian's Chromium,
// fed the way the typewriter feeds it (50 more characters a step) at the end of a 30 KB and a
// 120 KB system-design answer and of a coding answer of 300 code lines. Prints, per answer, the
// median and p90 of one step's parse alone, of parse + render (React's commit), and of that plus
// the browser's layout, beside a floor: one JSON.parse of the same text.
// Usage: node bench/streaming_steps.mjs   (after `npm run build`; about a minute)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { installMockCore } from '../tests/browser/mock-core.mjs';
import { startServer } from '../tests/browser/server.mjs';
import { codingAnswer, sized } from './design_answer.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const STEPS = 150;
const CHUNK = 50;

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p90: at(0.9) };
};
const ms = (v) => `${v.toFixed(2)} ms`;

await build({ configFile: path.join(root, 'tests/browser/pages/vite.config.mjs') });
const server = await startServer(path.join(root, 'dist'), { '/pages/': path.join(root, 'build-browser-pages') });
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
  ],
});
try {
  for (const [mode, text] of [
    ['system-design', sized(30 * 1024)],
    ['system-design', sized(120 * 1024)],
    ['coding', codingAnswer(300)],
  ]) {
    const context = await browser.newContext({ viewport: { width: 500, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript(installMockCore, { replies: {} });
    await page.goto(`${server.origin}/pages/views.html?view=bench&mode=${mode}`);
    await page.waitForFunction(() => window.__bench);
    const start = text.length - STEPS * CHUNK;
    // Warm up on the answer so far and let its diagrams render before measuring.
    await page.evaluate((t) => window.__bench.show(t), text.slice(0, start));
    await page.waitForTimeout(4000);
    const figures = await page.evaluate(
      ({ text, start, steps, chunk }) => {
        const b = window.__bench;
        const render = [];
        const parse = [];
        for (let i = 1; i <= steps; i++) render.push(b.show(text.slice(0, start + i * chunk)));
        const noLayout = [];
        b.show(text.slice(0, start));
        for (let i = 1; i <= steps; i++) noLayout.push(b.show(text.slice(0, start + i * chunk), false));
        for (let i = 1; i <= steps; i++) parse.push(b.parse(text.slice(0, start + i * chunk)));
        const floor = [];
        for (let i = 0; i < steps; i++) floor.push(b.jsonParse(text));
        return { render, parse, floor, noLayout };
      },
      { text, start, steps: STEPS, chunk: CHUNK },
    );
    const r = stats(figures.render);
    const p = stats(figures.parse);
    const f = stats(figures.floor);
    const n = stats(figures.noLayout);
    console.log(
      `${(text.length / 1024).toFixed(0)} KB ${mode} answer, last ${STEPS} steps: parse ${ms(p.median)} (p90 ${ms(p.p90)}); ` +
        `parse + render ${ms(n.median)} (p90 ${ms(n.p90)}); with layout ${ms(r.median)} (p90 ${ms(r.p90)}); ` +
        `floor JSON.parse ${ms(f.median)}`,
    );
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
