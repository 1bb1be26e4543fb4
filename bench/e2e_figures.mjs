// Measures the running program; see e2e_figures.sh.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, waitFor } from '../tests/e2e/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const app = process.env.TINDREL_E2E_APP;
const runs = Number(process.env.STARTUP_RUNS || 7);
const samples = Number(process.env.BRIDGE_SAMPLES || 200);
// The page's clock is coarse (1 ms), so each sample times a batch of sequential calls.
const batch = 10;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

// exec -> load-finished of the entry page, read from the program's own debug record.
async function startupMs() {
  const t0 = Date.now();
  const child = spawn(app, [], {
    env: { ...process.env, SPDLOG_LEVEL: 'tindrel_app_lib::desktop=debug' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const stamp = await waitFor(
    'the page load',
    async () => {
      const m = log.match(/\[(\S+) debug tindrel_app_lib::desktop\] Page loaded: app:/);
      return m ? m[1] : undefined;
    },
    60000,
    5,
  );
  const ended = new Promise((r) => child.on('exit', r));
  child.kill('SIGTERM');
  await ended;
  return Date.parse(stamp) - t0;
}

// A capture's Base64 travels to the page as a reply and back as an argument. Each way is timed
// beside the page's own JSON work on the same text, the least the wire format asks for:
//   to the core: invoke with {imageData: text} (the command ignores it) vs JSON.stringify of the
//     message; back: read_clipboard's reply of the text vs JSON.parse of its envelope.
const payloadSizes = (process.env.PAYLOAD_MB || '1,2,4').split(',').map(Number);
const payloadSamples = Number(process.env.PAYLOAD_SAMPLES || 15);
async function largePayloads(session, mb) {
  const r = await session.runAsync(
    `
    const [mb, samples] = args;
    const chars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    let seed = 7;
    const bytes = new Uint8Array(Math.round(mb * 1e6));
    for (let i = 0; i < bytes.length; i++) { seed = (seed * 1103515245 + 12345) >>> 0; bytes[i] = chars.charCodeAt(seed >>> 26); }
    const text = new TextDecoder().decode(bytes);
    const time = async (f) => { const t = performance.now(); await f(); return performance.now() - t; };
    const out = { toCore: [], toCoreFloor: [], toPage: [], toPageFloor: [] };
    await window.__TINDREL__.invoke('write_clipboard', { text });
    const back = await window.__TINDREL__.invoke('read_clipboard', {});
    if (back !== text) throw new Error('the clipboard did not give the text back');
    const envelope = JSON.stringify({ ok: true, value: text });
    for (let i = 0; i < samples; i++) {
      out.toCore.push(await time(() => window.__TINDREL__.invoke('get_screenshot_mode', { imageData: text })));
      out.toCoreFloor.push(await time(() => JSON.stringify({ token: 'x', cmd: 'get_screenshot_mode', args: { imageData: text } })));
      out.toPage.push(await time(() => window.__TINDREL__.invoke('read_clipboard', {})));
      out.toPageFloor.push(await time(() => JSON.parse(envelope).value.length));
    }
    return out;`,
    mb,
    payloadSamples,
  );
  if (!r.ok) throw new Error(r.value);
  return r.value;
}

async function bridgeRoundTrips() {
  const driver = await Driver.start();
  try {
    const session = await driver.newSession(path.join(root, 'tests/e2e/app-under-test'), ['--automation']);
    await session.timeouts({ script: 120000 });
    await session.navigate('app://localhost/index.html');
    await waitFor(
      'the page',
      async () =>
        await session.run("return document.getElementById('status')?.textContent?.startsWith('Ready') || undefined"),
    );
    const measure = async (name) => {
      const r = await session.runAsync(
        `
        const times = [];
        for (let i = 0; i < args[1]; i++) {
          const t = performance.now();
          for (let j = 0; j < args[2]; j++) await window.__TINDREL__.invoke(args[0], {});
          times.push((performance.now() - t) / args[2]);
        }
        return times;`,
        name,
        samples,
        batch,
      );
      if (!r.ok) throw new Error(r.value);
      return r.value;
    };
    const out = {};
    for (const name of ['get_screenshot_mode', 'plugin:app|version']) out[name] = await measure(name);
    const large = [];
    for (const mb of payloadSizes) large.push({ mb, ...(await largePayloads(session, mb)) });
    await session.close();
    return { trips: out, large };
  } finally {
    driver.stop();
  }
}

const startups = [];
for (let i = 0; i < runs; i++) startups.push(await startupMs());
console.log(
  `exec -> page load event: median ${median(startups)} ms, min ${Math.min(...startups)} ms, max ${Math.max(...startups)} ms (${runs} runs)`,
);
const { trips, large } = await bridgeRoundTrips();
for (const [name, times] of Object.entries(trips)) {
  console.log(
    `bridge round trip ${name}: median ${median(times).toFixed(3)} ms, p90 ${pct(times, 0.9).toFixed(3)} ms (${times.length} samples of ${batch} sequential calls)`,
  );
}
for (const l of large) {
  const f = (xs) => `${median(xs).toFixed(1)} ms`;
  console.log(
    `${l.mb} MB text: page -> core (get_screenshot_mode {imageData}) ${f(l.toCore)}, floor JSON.stringify ${f(l.toCoreFloor)}; ` +
      `core -> page (read_clipboard's reply) ${f(l.toPage)}, floor JSON.parse ${f(l.toPageFloor)} (medians of ${l.toCore.length})`,
  );
}
