// End-to-end tests of the real tindrel_app, driven through WebKitWebDriver (--automation).
// Runs every suite under suites/ (in name order, or only those named on the command line) and
// prints one line per test and "e2e: N passed, M failed".
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { finish, pickSuites, runSuites } from '../suite-runner.mjs';
import { Driver } from './webdriver.mjs';
import { recorder } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const suitesDir = path.join(here, 'suites');
const suites = pickSuites(recorder, suitesDir, process.argv.slice(2));

const driver = await Driver.start();
try {
  await runSuites(recorder, suitesDir, suites, driver);
} finally {
  driver.stop();
}
finish(recorder);
