// End-to-end tests of the real tindrel_app, driven through WebKitWebDriver (--automation).
// Runs every suite under suites/ (in name order, or only those named on the command line) and
// prints one line per test and "e2e: N passed, M failed".
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Driver } from './webdriver.mjs';
import { results } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const only = process.argv.slice(2);
const suites = fs
  .readdirSync(path.join(here, 'suites'))
  .filter((f) => f.endsWith('.mjs'))
  .filter((f) => only.length === 0 || only.includes(path.basename(f, '.mjs')))
  .sort();

const driver = await Driver.start();
try {
  for (const file of suites) {
    console.log(`-- ${path.basename(file, '.mjs')}`);
    try {
      const suite = await import(pathToFileURL(path.join(here, 'suites', file)).href);
      await suite.default(driver);
    } catch (e) {
      results.push(false);
      console.log(`FAIL ${file} setup\n     ${(e && e.stack) || e}`);
    }
  }
} finally {
  driver.stop();
}
const passed = results.filter(Boolean).length;
const failed = results.length - passed;
console.log(`e2e: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
