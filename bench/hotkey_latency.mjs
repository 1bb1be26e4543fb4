// Measures key press -> page event; see hotkey_latency.sh. The key is pressed through XTEST by
// tests/x11_test_client, which reports the wall-clock time it sent the press; the page stamps
// each event with its own wall clock (performance.timeOrigin + now()).
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Driver, waitFor } from '../tests/e2e/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const app = process.env.TINDREL_E2E_APP;
const client = path.resolve(path.dirname(app), '../tests/x11_test_client/x11_test_client');
const samples = Number(process.env.HOTKEY_SAMPLES || 300);
const gapMs = 25; // between presses, as a user's key strokes are spaced

const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

const driver = await Driver.start();
try {
  const session = await driver.newSession(path.join(root, 'tests/e2e/app-under-test'), ['--automation']);
  await session.timeouts({ script: 120000 });
  await session.navigate('app://localhost/index.html');
  await waitFor(
    'the page',
    async () => await session.run("return document.getElementById('root')?.childElementCount > 0 || undefined"),
    60000,
  );
  const lines = await session.invoke('register_all_hotkeys', {});
  if (!lines.ok || !String(lines.value[1]).startsWith('✓'))
    throw new Error(`registration: ${JSON.stringify(lines.value)}`);
  const r = await session.runAsync(`
    window.__stamps = [];
    await window.__TINDREL__.listen('hotkey-triggered', (e) => {
      if (e.payload.state === 'pressed') window.__stamps.push(performance.timeOrigin + performance.now());
    });
    return true;`);
  if (!r.ok) throw new Error(r.value);

  const presser = spawn(client, ['press', '12', '0x66'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const sent = readline.createInterface({ input: presser.stdout });
  const queue = [];
  sent.on('line', (l) => queue.push(Number(l)));
  const sentTimes = [];
  for (let i = 0; i < samples; i++) {
    presser.stdin.write('\n');
    await waitFor('the press', async () => (queue.length > sentTimes.length ? true : undefined), 5000, 1);
    sentTimes.push(queue[sentTimes.length]);
    await new Promise((res) => setTimeout(res, gapMs));
  }
  const stamps = await waitFor(
    'every event',
    async () => {
      const s = await session.run('return window.__stamps');
      return s.length >= samples ? s : undefined;
    },
    30000,
    50,
  );
  presser.stdin.end();
  const delays = stamps.slice(0, samples).map((t, i) => t - sentTimes[i]);
  console.log(
    `hotkey press -> page event over ${samples} presses (ms): median ${pct(delays, 0.5).toFixed(2)}, p99 ${pct(delays, 0.99).toFixed(2)}, min ${Math.min(...delays).toFixed(2)}, max ${Math.max(...delays).toFixed(2)}`,
  );
  await session.close();
} finally {
  driver.stop();
}
