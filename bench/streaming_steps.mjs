// Per-step cost of the streamed answer (not a test): the streaming view in Debian's Chromium,
// fed the way the typewriter feeds it (50 more characters a step) at the end of a 30 KB and a
// 120 KB system-design answer. Prints, per size, the median and p90 of one step's parse alone,
// of parse + render (React's commit), and of that plus the browser's layout, beside a floor:
// one JSON.parse of the same text.
// Usage: node bench/streaming_steps.mjs   (after `npm run build`; about a minute)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { installMockCore } from '../tests/browser/mock-core.mjs';
import { startServer } from '../tests/browser/server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const STEPS = 150;
const CHUNK = 50;

// A design answer shaped like the model's: Markdown lists, fenced YAML/HTTP, two flowcharts,
// deep dives with options, reliability and scaling entries; `scale` repeats the lists.
function designAnswer(scale) {
  const items = (n, f) => Array.from({ length: n }, (_, i) => f(i + 1));
  const flow = (n) => '```mermaid\nflowchart TD\n' + items(n, (i) => `  N${i}[Service ${i}] --> N${i + 1}[Service ${i + 1}]`).join('\n') + '\n```';
  return {
    id: 'chat-service',
    title: 'Global chat service',
    problem_statement: 'Design a chat service for **50M** daily users with group rooms, presence and history.',
    functional_requirements: items(6 * scale, (i) => `Users can do thing ${i} with \`api_${i}\` and see **results** quickly`),
    non_functional_requirements: items(5 * scale, (i) => `p99 latency under ${i * 10} ms for *path* ${i}`),
    out_of_scope: items(2 * scale, (i) => `Feature ${i} — left out because of time`),
    capacity_estimation: items(4 * scale, (i) => `${i * 1000} QPS at peak; ${i * 3} TB a year of messages`),
    assumptions: items(2 * scale, (i) => `Assumption ${i}: clients reconnect within 30 s`),
    data_model: '```yaml\n' + items(8 * scale, (i) => `entity_${i}:\n  id: uuid\n  created_at: timestamp\n  owner: user_id`).join('\n') + '\n```',
    api_design: '```http\n' + items(6 * scale, (i) => `POST /v1/things/${i}\n{"text": "hello"}\n→ 201 {"id": "..."}`).join('\n\n') + '\n```',
    high_level_diagram: flow(8),
    architecture_walkthrough: items(6 * scale, (i) => `Step ${i}: the **gateway** forwards to shard ${i} through the queue`),
    deep_dives: items(2 * scale, (i) => ({
      title: `Deep dive ${i}`,
      bottleneck: `Hot partitions on room ${i} when a celebrity posts`,
      options: items(3, (j) => ({ name: `Option ${j}`, description: `Shard by key ${j} with a ring`, tradeoff: `more hops (${j})` })),
      chosen: 'Option 2, because it keeps writes local',
      residual_risk: 'A region outage still loses the last second of writes',
    })),
    detailed_diagram: flow(14),
    reliability_operations: items(3 * scale, (i) => ({
      component: `Component ${i}`, sli: 'p99 delivery latency', slo: '< 200 ms for 99.9 %', mitigation: 'shed load and page on-call',
    })),
    evolution_scaling: items(3 * scale, (i) => ({
      inflection_point: `${i * 10}M users`, current_limitation: 'one primary per region saturates', evolution: 'split rooms by hash into cells',
    })),
  };
}

function sized(target) {
  let scale = 1;
  while (JSON.stringify(designAnswer(scale + 1), null, 2).length <= target) scale++;
  return JSON.stringify(designAnswer(scale), null, 2);
}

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
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  for (const target of [30 * 1024, 120 * 1024]) {
    const text = sized(target);
    const context = await browser.newContext({ viewport: { width: 500, height: 900 } });
    const page = await context.newPage();
    await page.addInitScript(installMockCore, { replies: {} });
    await page.goto(`${server.origin}/pages/views.html?view=bench&mode=system-design`);
    await page.waitForFunction(() => window.__bench);
    const start = text.length - STEPS * CHUNK;
    // Warm up on the answer so far and let its diagrams render before measuring.
    await page.evaluate((t) => window.__bench.show(t), text.slice(0, start));
    await page.waitForTimeout(4000);
    const figures = await page.evaluate(({ text, start, steps, chunk }) => {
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
    }, { text, start, steps: STEPS, chunk: CHUNK });
    const r = stats(figures.render);
    const p = stats(figures.parse);
    const f = stats(figures.floor);
    const n = stats(figures.noLayout);
    console.log(
      `${(text.length / 1024).toFixed(0)} KB answer, last ${STEPS} steps: parse ${ms(p.median)} (p90 ${ms(p.p90)}); ` +
        `parse + render ${ms(n.median)} (p90 ${ms(n.p90)}); with layout ${ms(r.median)} (p90 ${ms(r.p90)}); ` +
        `floor JSON.parse ${ms(f.median)}`,
    );
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
