// One overlay per user session: later launches hand their links to the running one, which
// survives nothing but itself; and the utility commands against the real clipboard and disk.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  HANG_GUARD_MS,
  exitFile,
  launch,
  pidFile,
  readIfExists,
  rejectionOf,
  sleep,
  state,
  test,
  waitFor,
} from '../harness.mjs';
import { searchWindows } from '../x-windows.mjs';

const app = process.env.TINDREL_E2E_APP;

// Runs a later launch to its end: {code, log}.
function secondLaunch(args, env = process.env) {
  return new Promise((resolve, reject) => {
    const child = spawn(app, args, { stdio: ['ignore', 'ignore', 'pipe'], env });
    let log = '';
    child.stderr.on('data', (d) => (log += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`no exit; log:\n${log}`));
    }, HANG_GUARD_MS);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, log });
    });
  });
}

// The processes below `pid`, from their parents in /proc.
function descendants(pid) {
  const parents = new Map();
  for (const p of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    const stat = readIfExists(`/proc/${p}/stat`);
    if (stat) parents.set(Number(p), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  const below = (q) => {
    for (let up = parents.get(q); up !== undefined && up > 1; up = parents.get(up)) if (up === pid) return true;
    return false;
  };
  return [...parents.keys()].filter(below);
}

// The page records every "deep-link-received" payload in window.__links.
async function recordLinks(session) {
  const r = await session.runAsync(`
    window.__links = [];
    await window.__TINDREL__.listen('deep-link-received', (e) => window.__links.push(e.payload));
    return true;`);
  assert.equal(r.ok, true, r.value);
}
const links = (session) => session.run('return window.__links');

// An X11 selection owner other than the program, serving `bytes` as `type` until stopped.
async function externalOwner(session, type, bytes) {
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  owner.stdin.end(bytes);
  // Owned once the program no longer reads what it wrote itself.
  await waitFor(
    `xclip to own the clipboard (${type})`,
    async () => {
      const r = await session.invoke('read_clipboard', {});
      return r.ok && r.value === 'sentinel' ? undefined : true;
    },
    { every: 50 },
  );
  return () =>
    new Promise((r) => {
      owner.on('exit', r);
      owner.kill();
    });
}

function tinyPng() {
  const crc = (buf) => {
    let c = ~0;
    for (const b of buf) {
      c ^= b;
      for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.from([0, 255, 0, 0]))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export default async function singleInstance(driver) {
  let session = await launch(driver);

  await test('clipboard: nothing on it yet, then our own text round-trips exactly', async () => {
    assert.equal(
      await rejectionOf(session, 'read_clipboard', {}),
      'Clipboard has no text content (may contain an image or be empty)',
    );
    const text = '  Grüße ✓\r\nline two\t ';
    assert.deepEqual(await session.invoke('write_clipboard', { text }), { ok: true, value: null });
    assert.deepEqual(await session.invoke('read_clipboard', {}), { ok: true, value: text });
  });

  await test('clipboard: text, white space and a picture owned by another program', async () => {
    await session.invoke('write_clipboard', { text: 'sentinel' });
    const cases = [
      ['UTF8_STRING', Buffer.from(' a \u00e9 '), { ok: true, value: ' a \u00e9 ' }],
      ['UTF8_STRING', Buffer.from('line\r\nnext\r\n'), { ok: true, value: 'line\r\nnext\r\n' }],
      // An owner that offers only Latin-1.
      ['STRING', Buffer.from([0x63, 0x61, 0x66, 0xe9]), { ok: true, value: 'caf\u00e9' }],
      // A NUL character is text like any other, in either plain form.
      ['UTF8_STRING', Buffer.from('a\0b \u00e9\0'), { ok: true, value: 'a\u0000b \u00e9\u0000' }],
      ['STRING', Buffer.from([0x61, 0x00, 0xe9]), { ok: true, value: 'a\u0000\u00e9' }],
      [
        'UTF8_STRING',
        Buffer.from('  \n'),
        { ok: false, value: 'Clipboard contains no text (may have image or other content)' },
      ],
      [
        'image/png',
        tinyPng(),
        { ok: false, value: 'Clipboard has no text content (may contain an image or be empty)' },
      ],
    ];
    for (const [type, bytes, expected] of cases) {
      const stop = await externalOwner(session, type, bytes);
      try {
        assert.deepEqual(await session.invoke('read_clipboard', {}), expected, type);
      } finally {
        await stop();
      }
      await session.invoke('write_clipboard', { text: 'sentinel' });
    }
  });

  await test('clipboard: what the program wrote is seen by other programs, NUL characters included', async () => {
    for (const text of ['from tindrel ✓', 'before\0after ✓\0']) {
      assert.deepEqual(await session.invoke('write_clipboard', { text }), { ok: true, value: null });
      assert.deepEqual(await session.invoke('read_clipboard', {}), { ok: true, value: text });
      const out = await new Promise((resolve, reject) => {
        const p = spawn('xclip', ['-selection', 'clipboard', '-o', '-t', 'UTF8_STRING'], {
          stdio: ['ignore', 'pipe', 'inherit'],
        });
        const parts = [];
        p.stdout.on('data', (d) => parts.push(d));
        p.on('exit', (code) =>
          code === 0 ? resolve(Buffer.concat(parts).toString('utf8')) : reject(new Error(`xclip -o: ${code}`)),
        );
      });
      assert.equal(out, text);
    }
  });

  await test('write_file writes, and refuses a dangling link into the autostart folder', async () => {
    const target = path.join(state, 'written.txt');
    assert.deepEqual(await session.invoke('write_file', { path: target, contents: 'a\r\nb' }), {
      ok: true,
      value: null,
    });
    assert.equal(fs.readFileSync(target, 'utf8'), 'a\r\nb');
    const autostart = path.join(process.env.XDG_CONFIG_HOME, 'autostart');
    fs.mkdirSync(autostart, { recursive: true });
    const link = path.join(state, 'innocent.txt');
    fs.symlinkSync(path.join(autostart, 'evil.desktop'), link);
    assert.match(
      await rejectionOf(session, 'write_file', { path: link, contents: '[Desktop Entry]' }),
      /^Failed to write file: /,
    );
    assert.equal(
      await rejectionOf(session, 'write_file', { path: path.join(autostart, 'x.desktop'), contents: '' }),
      'Writing to Windows Startup folder is not allowed',
    );
    assert.deepEqual(fs.readdirSync(autostart), []);
    // Launchers run the desktop entries in the user's applications folder.
    const applications = path.join(process.env.XDG_DATA_HOME, 'applications');
    fs.mkdirSync(applications, { recursive: true });
    const before = fs.readdirSync(applications);
    assert.equal(
      await rejectionOf(session, 'write_file', {
        path: path.join(applications, 'evil.desktop'),
        contents: '[Desktop Entry]',
      }),
      'Writing to Windows Startup folder is not allowed',
    );
    assert.deepEqual(fs.readdirSync(applications), before);
  });

  await test('open_devtools opens nothing, not even under automation', async () => {
    const inspectors = () => searchWindows('--name', 'Web Inspector').join('\n');
    const pid = Number(readIfExists(pidFile));
    const webProcesses = () =>
      descendants(pid).filter((p) => /WebKitWebProces/.test(readIfExists(`/proc/${p}/comm`) ?? ''));
    const before = webProcesses();
    assert.deepEqual(await session.invoke('open_devtools', {}), { ok: true, value: null });
    // An inspector came 8 s after the call: watch well past that for a window or its web process.
    for (const until = Date.now() + 15000; Date.now() < until; await sleep(250)) {
      assert.equal(inspectors(), '', 'an inspector window opened');
      assert.deepEqual(
        webProcesses().filter((p) => !before.includes(p)),
        [],
        'a web process started',
      );
    }
  });

  await test('a later launch hands its first link over and exits 0 with the warning', async () => {
    await recordLinks(session);
    const r = await secondLaunch(['tindrel://x']);
    assert.equal(r.code, 0, r.log);
    assert.match(r.log, /WARN|warn/);
    assert.ok(r.log.includes('Another instance of tindrel-app is already running (PID '), r.log);
    await waitFor('the link in the page', async () => ((await links(session)).length ? true : undefined));
    assert.deepEqual(await links(session), ['tindrel://x']);
    assert.deepEqual(await session.invoke('consume_pending_deep_link', {}), { ok: true, value: null });
  });

  await test("xdg-open without a desktop environment delivers a link through the program's URL handler", async () => {
    await session.run('window.__links = []');
    const env = { ...process.env };
    for (const k of [
      'XDG_CURRENT_DESKTOP',
      'DESKTOP_SESSION',
      'KDE_FULL_SESSION',
      'GNOME_DESKTOP_SESSION_ID',
      'BROWSER',
    ])
      delete env[k];
    const r = spawnSync('xdg-open', ['tindrel://via-xdg-open?a=1'], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(r.status, 0, `${r.stdout}${r.stderr}`);
    await waitFor('the link in the page', async () => ((await links(session)).length ? true : undefined));
    assert.deepEqual(await links(session), ['tindrel://via-xdg-open?a=1']);
  });

  await test('only the first link of the scheme is sent; launches without one send nothing', async () => {
    await session.run('window.__links = []');
    for (const args of [
      ['--x', 'TINDREL://caps', 'tindrel://first', 'tindrel://second'],
      [],
      ['TINDREL://only-caps'],
    ]) {
      const r = await secondLaunch(args);
      assert.equal(r.code, 0, r.log);
    }
    // Links are handed over in the order of the launches: once a later one's has come, a link
    // of the launches above would have too.
    const r = await secondLaunch(['tindrel://after']);
    assert.equal(r.code, 0, r.log);
    const seen = await waitFor('the last link', async () => {
      const l = await links(session);
      return l.includes('tindrel://after') ? l : undefined;
    });
    assert.deepEqual(seen, ['tindrel://first', 'tindrel://after']);
  });

  await test('a later launch without a display hands over without opening one', async () => {
    await session.run('window.__links = []');
    const env = { ...process.env };
    delete env.DISPLAY;
    const r = await secondLaunch(['tindrel://no-display'], env);
    assert.equal(r.code, 0, r.log);
    assert.doesNotMatch(r.log, /shortcut|\berror\b/i);
    await waitFor('the link in the page', async () => ((await links(session)).length ? true : undefined));
    assert.deepEqual(await links(session), ['tindrel://no-display']);
  });

  await test('a launch that gave up on a frozen instance is not delivered when it wakes', async () => {
    await session.run('window.__links = []');
    const pid = Number(readIfExists(pidFile));
    assert.ok(pid > 0);
    process.kill(pid, 'SIGSTOP');
    let frozen;
    try {
      frozen = await secondLaunch(['tindrel://while-frozen']);
    } finally {
      process.kill(pid, 'SIGCONT');
    }
    assert.equal(frozen.code, 1, frozen.log);
    assert.ok(frozen.log.includes('did not confirm the launch in time'), frozen.log);
    // The woken instance takes launches in the order they came: a later one arrives alone.
    const later = await secondLaunch(['tindrel://after-wake']);
    assert.equal(later.code, 0, later.log);
    await waitFor('the later link in the page', async () => ((await links(session)).length ? true : undefined));
    assert.deepEqual(await links(session), ['tindrel://after-wake']);
  });

  await test('after the first is killed outright, a new launch starts normally and takes over', async () => {
    const pid = Number(readIfExists(pidFile));
    assert.ok(pid > 0);
    process.kill(pid, 'SIGKILL');
    await waitFor('the killed program to end', async () => readIfExists(exitFile));
    const sockets = fs.readdirSync(process.env.XDG_RUNTIME_DIR).filter((f) => f.endsWith('.instance'));
    assert.equal(sockets.length, 1, 'the killed copy leaves its socket behind');
    try {
      await session.close();
    } catch {
      /* its program is gone */
    }
    session = await launch(driver);
    await recordLinks(session);
    const r = await secondLaunch(['tindrel://after-crash']);
    assert.equal(r.code, 0, r.log);
    await waitFor('the link in the new page', async () => ((await links(session)).length ? true : undefined));
    assert.deepEqual(await links(session), ['tindrel://after-crash']);
  });

  await session.close();
}
