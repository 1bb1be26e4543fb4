// The bound on every wait of the browser and end-to-end tests. It only ends a hang: a slow or
// busy machine never reaches it while the program is right. A test stopped by it says so in one
// line, apart from failed assertions; scripts/test names the phase in TINDREL_TEST_PHASE and
// collects these lines in the file TINDREL_TIMEOUTS.
import fs from 'node:fs';

export const HANG_GUARD_MS = 5 * 60_000;

export class TestTimeout extends Error {
  name = 'TestTimeout';
}

// Playwright's own time-outs are TimeoutError.
export const isTimeout = (e) => e instanceof TestTimeout || e?.name === 'TimeoutError';

export function reportTimeout(suite, test) {
  const phase = [process.env.TINDREL_TEST_PHASE, suite].filter(Boolean).join(', ');
  const line = `== TIME-OUT in ${phase}: ${test}: the test stopped waiting, no assertion failed (a hang, or a machine far slower than any the time-outs allow for)`;
  console.log(line);
  try {
    if (process.env.TINDREL_TIMEOUTS) fs.appendFileSync(process.env.TINDREL_TIMEOUTS, `${line}\n`);
  } catch {
    // The line above is the report; the list at the end is a convenience.
  }
}
