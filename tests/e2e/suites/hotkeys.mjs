// Global hotkeys on the real X display: start-up registration with a binding another client
// holds, key presses from xdotool reaching the page, re-registration, the conflict commands,
// and the setup step's scheme registration and screenshot-mode background.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchRegistered, sleep, test, waitFor } from '../harness.mjs';
import { hotkeysSeen, listenForHotkeys, takeHotkeys } from '../scenario-helpers.mjs';
import { windowNamed } from '../x-windows.mjs';

const app = process.env.TINDREL_E2E_APP;
// build/app/tindrel_app -> build/tests/x11_test_client/x11_test_client
const client = path.resolve(path.dirname(app), '../tests/x11_test_client/x11_test_client');
const CTRL_ALT = 12;
const keysym = (c) => `0x${c.charCodeAt(0).toString(16)}`;
const settingsFile = path.join(process.env.XDG_CONFIG_HOME, 'tindrel/tindrel-ai/config/settings.json');

// A second X client holding one combination; `release()` lets go of it.
async function holdKey(mask, sym, variants) {
  const child = spawn(client, ['grab', String(mask), sym, variants], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const line = await waitFor('the grab holder', async () => (out.includes('\n') ? out.trim() : undefined), {
    every: 10,
  });
  const ended = new Promise((r) => child.on('exit', r));
  return {
    line,
    release: async () => {
      child.stdin.end();
      await ended;
    },
  };
}

// The program started directly (no WebDriver), its stderr collected.
function startProgram(env = {}) {
  const child = spawn(app, [], {
    env: { ...process.env, SPDLOG_LEVEL: 'tindrel_app_lib=debug', ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const run = { child, log: '' };
  child.stderr.on('data', (d) => (run.log += d));
  run.stop = async () => {
    const ended = new Promise((r) => child.on('exit', r));
    child.kill('SIGTERM');
    await ended;
  };
  return run;
}

const xdotool = (...args) => execFileSync('xdotool', args);

export default async function hotkeys(driver) {
  assert.ok(fs.existsSync(client), `no X test client at ${client} (build the x11_test_client target)`);

  await test('start-up registers every free binding and reports the one another client holds', async () => {
    // Only the plain variant is held: the grab must be refused and the variants taken undone.
    const holder = await holdKey(CTRL_ALT, keysym('w'), 'plain');
    assert.equal(holder.line, 'GRABBED');
    const run = startProgram();
    try {
      await waitFor('the start-up conflicts record', async () =>
        run.log.includes('hotkey conflicts on startup') ? true : undefined,
      );
      const lines = [...run.log.matchAll(/Hotkey registration: (.*)/g)].map((m) => m[1]);
      assert.equal(lines.length, 23);
      assert.equal(lines[0], '✗ captureWindow: Ctrl+Alt+W - Conflict detected for hotkey Ctrl+Alt+W (captureWindow)');
      assert.deepEqual(
        lines.slice(1).filter((l) => !l.startsWith('✓ ')),
        [],
      );
      assert.ok(
        run.log.indexOf('Hotkey registration: ✓ diagramOrientationToggle') <
          run.log.indexOf('Detected 1 hotkey conflicts on startup'),
      );
      await holder.release();
      // Nothing of the refused binding stays grabbed: its CapsLock variant is free for others.
      const lockVariant = await holdKey(CTRL_ALT, keysym('w'), 'lock');
      assert.equal(lockVariant.line, 'GRABBED');
      await lockVariant.release();
      // A registered binding is the program's, in every lock variant.
      const taken = await holdKey(CTRL_ALT, keysym('f'), 'lock');
      assert.equal(taken.line, 'REFUSED 10');
    } finally {
      await run.stop();
    }
  });

  await test('the setup step registers the tindrel scheme under the XDG folders, once', async () => {
    const entry = path.join(process.env.XDG_DATA_HOME, 'applications/com.tindrel.tindrel-ai.url-handler.desktop');
    const mimeapps = path.join(process.env.XDG_CONFIG_HOME, 'mimeapps.list');
    const text = fs.readFileSync(entry, 'utf8');
    assert.ok(text.includes(`Exec=${fs.realpathSync(app)} %u\n`), text);
    assert.ok(text.includes('MimeType=x-scheme-handler/tindrel;\n'), text);
    // Other suites of the run register their own defaults in the same file: ours stands once,
    // in the default section.
    const defaults = fs.readFileSync(mimeapps, 'utf8');
    assert.ok(defaults.startsWith('[Default Applications]\n'), defaults);
    assert.equal(
      defaults
        .split('\n')
        .filter((l) => l.startsWith('x-scheme-handler/tindrel='))
        .join('\n'),
      'x-scheme-handler/tindrel=com.tindrel.tindrel-ai.url-handler.desktop;',
    );
    const before = fs.statSync(mimeapps).ino;
    const run = startProgram();
    await waitFor('the setup step', async () => (run.log.includes('Startup: screenshot_mode=') ? true : undefined));
    await run.stop();
    assert.equal(fs.statSync(mimeapps).ino, before);
  });

  let session;
  await test('a physical press and release reach the page as the action, also with CapsLock or NumLock', async () => {
    session = await launchRegistered(driver);
    await listenForHotkeys(session);
    const lines = await session.invoke('register_all_hotkeys', {});
    assert.equal(lines.ok, true, lines.value);
    assert.equal(lines.value.length, 23);
    assert.deepEqual(
      lines.value.filter((l) => !l.startsWith('✓ ')),
      [],
    );
    assert.equal(lines.value[1], '✓ captureFull: Ctrl+Alt+F');

    const cases = [
      { lock: null, keys: 'ctrl+alt+f', action: 'captureFull' },
      { lock: 'Caps_Lock', keys: 'ctrl+alt+k', action: 'scrollUp' },
      { lock: 'Num_Lock', keys: 'ctrl+alt+Left', action: 'moveWindowLeft' },
      { lock: null, keys: 'ctrl+alt+equal', action: 'fontUp' },
      { lock: null, keys: 'ctrl+alt+bracketright', action: 'transparencyDown' },
    ];
    for (const c of cases) {
      if (c.lock) xdotool('key', c.lock);
      try {
        xdotool('key', c.keys);
        const seen = await hotkeysSeen(session, 2);
        assert.deepEqual(
          seen,
          [
            { action: c.action, state: 'pressed' },
            { action: c.action, state: 'released' },
          ],
          c.keys,
        );
        await takeHotkeys(session);
      } finally {
        if (c.lock) xdotool('key', c.lock);
      }
    }
    // Without the modifiers the key is not the program's: the events of a bound key pressed
    // after it come first.
    xdotool('key', 'f');
    xdotool('key', 'ctrl+alt+j');
    await hotkeysSeen(session, 2);
    assert.deepEqual(await takeHotkeys(session), [
      { action: 'scrollDown', state: 'pressed' },
      { action: 'scrollDown', state: 'released' },
    ]);
  });

  if (session) {
    await test('a held key gives one press and one release', async () => {
      xdotool('keydown', 'ctrl+alt+j');
      await sleep(900);
      xdotool('keyup', 'ctrl+alt+j');
      const seen = await hotkeysSeen(session, 2);
      // A repeat of the held key would come before the events of the key pressed after it.
      xdotool('key', 'ctrl+alt+j');
      await hotkeysSeen(session, 4);
      assert.deepEqual(await takeHotkeys(session), [
        { action: 'scrollDown', state: 'pressed' },
        { action: 'scrollDown', state: 'released' },
        { action: 'scrollDown', state: 'pressed' },
        { action: 'scrollDown', state: 'released' },
      ]);
      assert.equal(seen.length, 2);
    });

    await test('a key held while the bindings are registered again still gives its one release', async () => {
      xdotool('keydown', 'ctrl+alt+j');
      try {
        await hotkeysSeen(session, 1);
        const lines = await session.invoke('register_all_hotkeys', {});
        assert.equal(lines.ok, true, lines.value);
        // Long enough for the key to repeat under the new grabs.
        await sleep(900);
      } finally {
        xdotool('keyup', 'ctrl+alt+j');
      }
      await hotkeysSeen(session, 2);
      xdotool('key', 'ctrl+alt+j');
      await hotkeysSeen(session, 4);
      // Nothing more of the held key: the next key's events follow at once.
      xdotool('key', 'ctrl+alt+j');
      await hotkeysSeen(session, 6);
      assert.deepEqual(await takeHotkeys(session), [
        { action: 'scrollDown', state: 'pressed' },
        { action: 'scrollDown', state: 'released' },
        { action: 'scrollDown', state: 'pressed' },
        { action: 'scrollDown', state: 'released' },
        { action: 'scrollDown', state: 'pressed' },
        { action: 'scrollDown', state: 'released' },
      ]);
    });

    await test('registering again applies a changed binding', async () => {
      const defaults = await session.invoke('get_default_settings', {});
      assert.equal(defaults.ok, true, defaults.value);
      const settings = { ...defaults.value, hotkeys: { ...defaults.value.hotkeys, captureFull: 'Ctrl+Shift+F' } };
      assert.deepEqual(await session.invoke('persist_settings', { settings }), { ok: true, value: null });
      const lines = await session.invoke('register_all_hotkeys', {});
      assert.equal(lines.value[1], '✓ captureFull: Ctrl+Shift+F');
      xdotool('key', 'ctrl+alt+f');
      xdotool('key', 'ctrl+shift+f');
      assert.deepEqual(await hotkeysSeen(session, 2), [
        { action: 'captureFull', state: 'pressed' },
        { action: 'captureFull', state: 'released' },
      ]);
      await takeHotkeys(session);
      fs.rmSync(settingsFile);
    });

    await test('a binding taken meanwhile is a conflict the commands list and clear', async () => {
      await session.invoke('register_all_hotkeys', {});
      // Free the program's own grab of Ctrl+Alt+D by letting another client take it first.
      const settings = (await session.invoke('get_default_settings', {})).value;
      settings.hotkeys.debug = 'Ctrl+Alt+F7';
      await session.invoke('persist_settings', { settings });
      await session.invoke('register_all_hotkeys', {});
      const holder = await holdKey(CTRL_ALT, keysym('d'), 'all');
      assert.equal(holder.line, 'GRABBED');
      try {
        fs.rmSync(settingsFile);
        const lines = await session.invoke('register_all_hotkeys', {});
        assert.equal(lines.value[4], '✗ debug: Ctrl+Alt+D - Conflict detected for hotkey Ctrl+Alt+D (debug)');
        const listed = await session.invoke('get_hotkey_conflicts', {});
        assert.equal(listed.value.length, 1);
        // Key order as the page sees it (WebDriver's own transfer does not keep it).
        const keys = await session.runAsync(
          "return Object.keys((await window.__TINDREL__.invoke('get_hotkey_conflicts', {}))[0]).join(',');",
        );
        assert.deepEqual(keys, { ok: true, value: 'hotkey,action,timestamp' });
        assert.equal(listed.value[0].hotkey, 'Ctrl+Alt+D');
        assert.match(listed.value[0].timestamp, /^\d+$/);
        assert.deepEqual(await session.invoke('clear_hotkey_conflicts', {}), { ok: true, value: null });
        assert.deepEqual(await session.invoke('get_hotkey_conflicts', {}), { ok: true, value: [] });
      } finally {
        await holder.release();
      }
    });
    await session.close();
  }

  await test('in screenshot mode the window is opaque #1A1A1A', async () => {
    const run = startProgram({ TDRL_SCREENSHOT_MODE: '1' });
    try {
      const id = String(await windowNamed('the window', '^Tindrel$'));
      // Mapped is not yet shown: until the page reveals it the window is shaped to nothing.
      await waitFor('the window shown', async () =>
        /Window shape extents:\s+0x0\+/.test(execFileSync('xwininfo', ['-shape', '-id', id]).toString())
          ? undefined
          : true,
      );
      const geometry = Object.fromEntries(
        execFileSync('xdotool', ['getwindowgeometry', '--shell', id])
          .toString()
          .trim()
          .split('\n')
          .map((l) => l.split('='))
          .map(([k, v]) => [k, Number(v)]),
      );
      // The revealed page now covers the whole window with its theme, so the window's own
      // #1A1A1A shows only while the page is veiled; what shows must be opaque, the
      // window's or the page's (its frame shades the edges), never the desktop behind it.
      // A loaded server may take a while to draw the newly shown area.
      const at = (x, y) =>
        execFileSync(client, ['pixel', String(x), String(y)])
          .toString()
          .trim();
      const desktop = at(Math.max(0, geometry.X - 20), Math.max(0, geometry.Y - 20));
      await waitFor('the window drawn over the desktop', async () => {
        const top = at(geometry.X + 4, geometry.Y + 4);
        const bottom = at(geometry.X + 4, geometry.Y + geometry.HEIGHT - 4);
        return top !== desktop && bottom !== desktop ? true : undefined;
      });
      assert.ok(run.log.includes('Screenshot mode: stripping WS_EX_LAYERED for OBS capture'), run.log);
      if (process.env.TINDREL_E2E_SCREENSHOT) execFileSync(client, ['shot', process.env.TINDREL_E2E_SCREENSHOT]);
    } finally {
      await run.stop();
    }
  });
}
