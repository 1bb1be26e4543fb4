// The provider keys live in the program's memory: another process of the same user may read
// neither that memory nor the program's environment, and a crash leaves no core file. The
// program and the other process both run as an ordinary user (root may read any process), from
// a copy in a folder that user may enter; a copy of sleep, started alike, shows what the same
// checks find of an ordinary program.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test, waitFor } from '../harness.mjs';

const OTHER_UID = 65534;
const asOrdinaryUser =
  process.getuid() === 0 ? ['setpriv', `--reuid=${OTHER_UID}`, `--regid=${OTHER_UID}`, '--clear-groups'] : [];

// Runs `source` as the ordinary user from a copy in a fresh folder, which is also its working
// folder (where a core file would go), with core files allowed.
function start(source, args, env) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tindrel-e2e-private-'));
  fs.chmodSync(dir, 0o777);
  const exe = path.join(dir, path.basename(source));
  fs.copyFileSync(source, exe);
  fs.chmodSync(exe, 0o755);
  // prlimit and setpriv each exec the next: the child's pid is the program's.
  const child = spawn('prlimit', ['--core=unlimited', ...asOrdinaryUser, exe, ...args], {
    cwd: dir,
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { dir, child, ended, log: () => log };
}

// Whether another process of the ordinary user may open /proc/PID/FILE.
function mayOpen(pid, file) {
  const probe = [...asOrdinaryUser, 'head', '-c0', `/proc/${pid}/${file}`];
  return spawnSync(probe[0], probe.slice(1), { stdio: 'ignore' }).status === 0;
}

const coreFiles = (dir) => fs.readdirSync(dir).filter((f) => f.startsWith('core'));

async function crash(run) {
  run.child.kill('SIGSEGV');
  return run.ended;
}

export default async function memoryPrivacy() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tindrel-e2e-home-'));
  fs.chmodSync(home, 0o777);
  const runtime = path.join(home, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  if (process.getuid() === 0) fs.chownSync(runtime, OTHER_UID, OTHER_UID);
  const env = {
    DISPLAY: process.env.DISPLAY,
    PATH: process.env.PATH,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus',
    // Read at start: the key is in the program's memory from then on.
    OPENAI_API_KEY: 'sk-e2e-private-0123456789abcdef',
  };
  const app = start(process.env.TINDREL_E2E_APP, [], env);
  const plain = start('/bin/sleep', ['600'], env);
  try {
    // Past its start, where the program closes its memory, once it logs the channel.
    await waitFor('the program to start', async () => (app.log().includes('Distribution channel:') ? true : undefined));

    await test('another process of the same user may read neither its memory nor its environment', async () => {
      assert.deepEqual([mayOpen(app.child.pid, 'mem'), mayOpen(app.child.pid, 'environ')], [false, false]);
      if (!mayOpen(plain.child.pid, 'mem')) {
        console.log("     (a ptrace policy closes every process's memory here: the check shows nothing more)");
      } else {
        assert.equal(
          mayOpen(plain.child.pid, 'environ'),
          true,
          "an ordinary program is open to the user's other processes",
        );
      }
    });

    await test('a crash after the key reads writes its trace to standard error and no core file', async () => {
      assert.deepEqual(await crash(plain), { code: null, signal: 'SIGSEGV' });
      const writesCores = coreFiles(plain.dir).length > 0;
      assert.deepEqual(await crash(app), { code: null, signal: 'SIGSEGV' });
      assert.match(app.log(), /critical tindrel_app_lib::shell\] Fatal signal SIGSEGV \(11\); the stack:\n/);
      assert.deepEqual(coreFiles(app.dir), []);
      if (!writesCores)
        console.log('     (this system keeps core files elsewhere: the folder check shows nothing more)');
    });
  } finally {
    for (const run of [app, plain]) {
      run.child.kill('SIGKILL');
      await run.ended;
      fs.rmSync(run.dir, { recursive: true, force: true });
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
}
