// The app process's memory around one long streamed answer (bench/answer_memory.sh). Rest is
// read before the solve; the peak is the kernel's high-water mark of resident memory, reset
// just before the call (clear_refs), so no sample can miss it; "after" is read 5 s and 20 s
// after the command's reply reached the page.
import fs from 'node:fs';
import { launch, pidFile, readIfExists, sleep } from '../tests/e2e/harness.mjs';
import { OPENAI_PATH, chunksOf, openaiEvents, startProviders } from '../tests/e2e/provider-rig.mjs';
import { saveKeys, settingsLoaded } from '../tests/e2e/scenario-helpers.mjs';
import { extraction } from '../tests/e2e/session-helpers.mjs';
import { Driver } from '../tests/e2e/webdriver.mjs';
import { processTree } from './tree_memory.mjs';

const MiB = 1024 * 1024;
const answerBytes = Number(process.env.ANSWER_BYTES ?? 16 * MiB - 64 * 1024);
const deltaBytes = Number(process.env.DELTA_BYTES ?? 8000);
const answers = Number(process.env.ANSWERS ?? 1);

// A coding answer whose code fills the size (each line's line feed is two characters in the JSON).
function longAnswer(marker) {
  const head = {
    complexity: { time: 'O(n)', time_explanation: 'One pass.', space: 'O(n)', space_explanation: 'The map.' },
    explanation: ['Keep each value'],
    edge_cases: ['None'],
    assumptions: ['One answer'],
  };
  const shell = JSON.stringify({ code: '', ...head });
  const line = `    total += step  # ${marker} keeps the answer long\n`;
  const lineBytes = JSON.stringify(line).length - 2;
  const code = `def ${marker}():\n` + line.repeat(Math.floor((answerBytes - shell.length - 64) / lineBytes));
  return JSON.stringify({ code, ...head });
}

const status = (pid) => {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)[1]);
  return {
    rss: kb('VmRSS') * 1024,
    hwm: kb('VmHWM') * 1024,
    anon: kb('RssAnon') * 1024,
    shmem: kb('RssShmem') * 1024,
  };
};
const mb = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;

function appPid() {
  const root = Number(readIfExists(pidFile));
  for (const pid of processTree(root)) {
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'tindrel_app') return pid;
    } catch {
      /* ended meanwhile */
    }
  }
  throw new Error('no tindrel_app process under the launcher');
}

const fake = await startProviders({});
const driver = await Driver.start();
try {
  const session = await launch(driver);
  await settingsLoaded(session);
  await saveKeys(session);
  const pid = appPid();
  // A listener as the page's answer view has one: every chunk is evaluated in the page.
  const listening = await session.runAsync(`
    window.__chunks = { count: 0, bytes: 0 };
    await window.__TINDREL__.listen('generate:chunk', (e) => {
      window.__chunks.count += 1;
      window.__chunks.bytes += e.payload.content.length;
    });
    return true;`);
  if (!listening.ok) throw new Error(`no listener: ${listening.value}`);
  await sleep(5000);
  for (let n = 1; n <= answers; n++) {
    const marker = `long_${n}`;
    const text = longAnswer(marker);
    const deltas = chunksOf(text, deltaBytes);
    await fake.script({
      [OPENAI_PATH]: [
        { status: 200, headers: { 'Content-Type': 'text/event-stream' }, body: openaiEvents(deltas).join('') },
      ],
    });
    const rest = status(pid).rss;
    const smaps = (name) =>
      process.env.MEMORY_SMAPS &&
      fs.writeFileSync(`${process.env.MEMORY_SMAPS}/${name}-${n}`, fs.readFileSync(`/proc/${pid}/smaps`));
    smaps('rest');
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
    const started = Date.now();
    const series = [];
    const sampler = process.env.MEMORY_SERIES
      ? setInterval(() => {
          const now = status(pid);
          series.push([
            Date.now() - started,
            `${Math.round(now.rss / 1e6)}/${Math.round(now.anon / 1e6)}/${Math.round(now.shmem / 1e6)}`,
          ]);
        }, 5)
      : null;
    // The command itself, as the page's solve calls it: its reply is the moment the program is
    // done with the answer (the page's typewriter would take hours to show 16 MiB).
    const reply = await session.runAsync(
      `const answer = await window.__TINDREL__.invoke('generate_solution', args[0]);
       return typeof answer === 'object' && answer !== null ? answer.code.length : String(answer);`,
      {
        problem: JSON.parse(extraction(`Problem ${marker}`)),
        mode: 'coding',
        model: 'gpt-5.4',
        language: 'English',
        programmingLanguage: 'python',
        designLevel: 'senior',
        verbosity: 'normal',
      },
    );
    if (!reply.ok || typeof reply.value !== 'number') throw new Error(`the answer failed: ${JSON.stringify(reply)}`);
    const shownMs = Date.now() - started;
    if (sampler) {
      clearInterval(sampler);
      console.log(
        'ms:resident/anonymous/shared MB',
        series
          .filter((v, i) => i === 0 || v[1] !== series[i - 1][1])
          .map(([t, m]) => `${t}:${m}`)
          .join(' '),
      );
    }
    const chunks = await session.run('const c = window.__chunks; window.__chunks = { count: 0, bytes: 0 }; return c;');
    if (chunks.count < deltas.length) throw new Error(`only ${chunks.count} chunk events arrived`);
    const peak = status(pid).hwm;
    await sleep(5000);
    const after5 = status(pid).rss;
    await sleep(15000);
    const after20 = status(pid).rss;
    smaps('after');
    console.log(
      `answer ${n}: ${mb(text.length)} in ${deltas.length} deltas of ${deltaBytes} bytes, answered after ${(shownMs / 1000).toFixed(1)} s; ` +
        `app process rest ${mb(rest)}, peak ${mb(peak)} (+${mb(peak - rest)}, ${((peak - rest) / text.length).toFixed(2)}x the answer), ` +
        `5 s after ${mb(after5)} (+${mb(after5 - rest)}), 20 s after ${mb(after20)} (+${mb(after20 - rest)})`,
    );
    await sleep(2500); // generations are admitted one per 2 s
  }
  await session.close();
} finally {
  driver.stop();
  await fake.stop();
}
