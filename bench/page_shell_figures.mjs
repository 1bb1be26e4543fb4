// Figures of the page's shell in Chromium against the mock core (not a test): how long after
// navigation the window is asked to show, beside the floor of the same page's DOMContentLoaded,
// and how long the workflow itself adds between a command's reply and the next command of a
// screen solve (the user waits on the core; the page should add next to nothing).
// Usage: npm run build && node bench/page_shell_figures.mjs [runs]
import { chromium } from 'playwright-core';
import { startServer } from '../tests/browser/server.mjs';
import { open, value } from '../tests/browser/harness.mjs';

const runs = Number(process.argv[2] ?? 15);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.9)];

const PROBLEM = {
  problem_found: true,
  title: 'T',
  description: 'D',
  constraints: [],
  examples: [],
  test_cases: [],
  missing_info: [],
  inferred_parts: [],
};
const CODING = {
  type: 'coding',
  code: 'x',
  complexity: { time: 'O(1)', time_explanation: '', space: 'O(1)', space_explanation: '' },
  edge_cases: [],
  assumptions: [],
  explanation: [],
};

const server = await startServer(new URL('../dist', import.meta.url).pathname);
const browser = await chromium.launch({
  executablePath: process.env.TINDREL_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
const rig = { browser, origin: server.origin };
const reveal = [];
const floor = [];
const gaps = [];
try {
  for (let i = 0; i < runs; i++) {
    const app = await open(rig, {
      replies: {
        capture_fullscreen: value({ data: 'AAAA', width: 1, height: 1, method: 'fullscreen' }),
        extract_problem: value(PROBLEM),
        generate_solution: value(CODING),
      },
    });
    const [show] = await app.core.waitForCall('plugin:window|show');
    const t = await app.page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      return { start: performance.timeOrigin, dcl: nav.domContentLoadedEventEnd };
    });
    reveal.push(show.at - t.start);
    floor.push(t.dcl);
    await app.page.getByRole('button', { name: 'Fullscreen', exact: true }).click();
    await app.page.getByText('Solution Ready').waitFor();
    const calls = await app.core.calls();
    const at = (name) => calls.find((c) => c.name === name).at;
    // The mock answers at once, so these gaps are the page's own work between the commands.
    gaps.push(at('extract_problem') - at('capture_fullscreen'), at('generate_solution') - at('extract_problem'));
    await app.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const row = (name, xs) =>
  console.log(
    `${name.padEnd(52)} median ${median(xs).toFixed(1).padStart(7)} ms   p90 ${p90(xs).toFixed(1).padStart(7)} ms`,
  );
console.log(`page shell figures, ${runs} runs (Chromium headless, mock core)`);
row('navigation -> window show requested', reveal);
row('floor: navigation -> DOMContentLoaded', floor);
row('reply -> next command of a screen solve', gaps);
