// Measures the hand-over of a later launch; see second_launch.sh.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, waitFor } from '../tests/e2e/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const app = process.env.TINDREL_E2E_APP;
const runs = Number(process.env.LAUNCH_RUNS || 25);

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const now = () => performance.timeOrigin + performance.now();

function run(binary, args) {
  return new Promise((resolve, reject) => {
    const t0 = now();
    const child = spawn(binary, args, { stdio: 'ignore' });
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve({ t0, exitMs: now() - t0 }) : reject(new Error(`${binary} exited ${code}`)),
    );
  });
}

const driver = await Driver.start();
try {
  const session = await driver.newSession(path.join(root, 'tests/e2e/app-under-test'), ['--automation']);
  await session.timeouts({ script: 60000 });
  await session.navigate('app://localhost/index.html');
  await waitFor(
    'the page',
    async () => await session.run("return (document.getElementById('root')?.childElementCount ?? 0) > 0 || undefined"),
    90000,
  );
  const ok = await session.runAsync(`
    window.__seen = {};
    await window.__TINDREL__.listen('deep-link-received', (e) => { window.__seen[e.payload] = performance.timeOrigin + performance.now(); });
    return true;`);
  if (!ok.ok) throw new Error(ok.value);

  const floor = [];
  for (let i = 0; i < runs; i++) floor.push((await run('/bin/true', [])).exitMs);
  const toEvent = [];
  const toExit = [];
  for (let i = 0; i < runs; i++) {
    const url = `tindrel://bench/${i}`;
    const { t0, exitMs } = await run(app, [url]);
    const seenAt = await waitFor(
      'the event',
      async () => (await session.run('return window.__seen[arguments[0]]', url)) || undefined,
      10000,
      5,
    );
    toEvent.push(seenAt - t0);
    toExit.push(exitMs);
  }
  await session.close();
  const line = (name, xs) =>
    console.log(
      `${name.padEnd(34)} median ${median(xs).toFixed(1)} ms   p90 ${pct(xs, 0.9).toFixed(1)} ms   (n=${xs.length})`,
    );
  line('floor: exec of /bin/true to exit', floor);
  line('later launch exec -> page event', toEvent);
  line('later launch exec -> its exit', toExit);
} finally {
  driver.stop();
}
