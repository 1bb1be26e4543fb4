// The runner the browser and the end-to-end tests share: a run's suites are the modules of a
// suites/ folder, run one after another in name order (or only those named), each test said in
// one line, and the run closed by "<kind>: N passed, M failed".
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { isTimeout, reportTimeout } from './hang-guard.mjs';

// The outcome of every test of one run, and the `test` the suites record them with.
export function createRecorder(kind) {
  const results = [];
  async function test(name, body) {
    try {
      await body();
      results.push(true);
      console.log(`ok   ${name}`);
    } catch (e) {
      results.push(false);
      console.log(
        `FAIL ${name}\n     ${String((e && e.stack) || e)
          .split('\n')
          .join('\n     ')}`,
      );
      if (isTimeout(e)) reportTimeout(kind, name);
    }
  }
  return { kind, results, test };
}

// The suite files under `dir`: every one, or those named in `only`. A name without a file ends
// the run (status 2) before anything starts.
export function pickSuites({ kind }, dir, only) {
  const suites = fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.mjs'))
    .filter((f) => only.length === 0 || only.includes(path.basename(f, '.mjs')))
    .sort();
  if (only.length && suites.length !== only.length) {
    console.error(`${kind}: unknown suite among ${only.join(', ')}`);
    process.exit(2);
  }
  return suites;
}

// Runs each suite's default export with `rig`; a suite that throws outside its tests counts as
// one failure and the next suite still runs.
export async function runSuites({ results }, dir, suites, rig) {
  for (const file of suites) {
    console.log(`-- ${path.basename(file, '.mjs')}`);
    try {
      const suite = await import(pathToFileURL(path.join(dir, file)).href);
      await suite.default(rig);
    } catch (e) {
      results.push(false);
      console.log(`FAIL ${file} setup\n     ${(e && e.stack) || e}`);
    }
  }
}

// The closing line, and the run's status: 1 when a test failed.
export function finish({ kind, results }) {
  const passed = results.filter(Boolean).length;
  const failed = results.length - passed;
  console.log(`${kind}: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
