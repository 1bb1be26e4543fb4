// Browser tests of the built page: builds the tests' pages, serves them and dist/ on 127.0.0.1, starts Debian's Chromium headless
// through playwright-core, runs every suite under suites/ (in name order, or those named on the
// command line) and prints one line per test and "browser: N passed, M failed".
// Usage: node tests/browser/run.mjs [suite...]   (after `npm run build`)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { HANG_GUARD_MS } from '../hang-guard.mjs';
import { finish, pickSuites, runSuites } from '../suite-runner.mjs';
import { recorder } from './harness.mjs';
import { startServer } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '../../dist');
if (!fs.existsSync(path.join(dist, 'index.html'))) {
  console.error('browser: dist/index.html is missing; run `npm run build` first');
  process.exit(2);
}
const suitesDir = path.join(here, 'suites');
const suites = pickSuites(recorder, suitesDir, process.argv.slice(2));

// The tests' own pages (single views wired to the mock core), served under /pages/.
const pages = path.resolve(here, '../../build-browser-pages');
await build({ configFile: path.join(here, 'pages/vite.config.mjs') });
const server = await startServer(dist, { '/pages/': pages });
// launch() gives every run a fresh temporary profile (--user-data-dir).
const browser = await chromium.launch({
  executablePath: process.env.TINDREL_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  timeout: HANG_GUARD_MS,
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
const rig = { browser, origin: server.origin, dist };
try {
  await runSuites(recorder, suitesDir, suites, rig);
} finally {
  await browser.close();
  await server.close();
}
finish(recorder);
