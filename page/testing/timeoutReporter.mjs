// A Vitest reporter beside the usual one: each test (or hook) that Vitest stopped at its own
// time-out gets one line saying so, apart from the failed assertions. scripts/test names the
// phase in TINDREL_TEST_PHASE and collects the lines in the file TINDREL_TIMEOUTS.
import fs from 'node:fs';
import path from 'node:path';

const timedOut = (errors) => (errors ?? []).some((e) => /^(Test|Hook) timed out in \d+ms/.test(e?.message ?? ''));

export default class TimeoutReporter {
  onTestRunEnd(testModules) {
    const stopped = [];
    for (const module of testModules) {
      const file = path.relative(process.cwd(), module.moduleId);
      if (timedOut(module.errors())) stopped.push(file);
      for (const suite of module.children.allSuites())
        if (timedOut(suite.errors())) stopped.push(`${file} > ${suite.fullName}`);
      for (const test of module.children.allTests())
        if (timedOut(test.result().errors)) stopped.push(`${file} > ${test.fullName}`);
    }
    // The line the dot reporter leaves open ends first.
    if (stopped.length) console.log();
    for (const name of stopped) report(name);
  }
}

function report(name) {
  const phase = [process.env.TINDREL_TEST_PHASE, 'vitest'].filter(Boolean).join(', ');
  const line = `== TIME-OUT in ${phase}: ${name}: the test stopped waiting, no assertion failed (a hang, or a machine far slower than any the time-outs allow for)`;
  console.log(line);
  if (process.env.TINDREL_TIMEOUTS) fs.appendFileSync(process.env.TINDREL_TIMEOUTS, `${line}\n`);
}
