// The program's foundation: page load, the command router, built-ins, events, the navigation
// lock and the ways the program ends.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  entry,
  exitCode,
  launch,
  pidFile,
  readIfExists,
  rejectionOf,
  revealedOverlayId,
  state,
  test,
  waitFor,
  watchLog,
  withProgram,
} from '../harness.mjs';

export default async function foundation(driver) {
  let session;
  await test('the embedded page loads and starts', async () => {
    session = await launch(driver);
    assert.equal(await session.url(), entry);
    const title = await session.run('return document.title');
    assert.equal(title, 'Tindrel');
    const keys = await session.run("return Object.keys(window).filter((k) => k.startsWith('__TINDREL'))");
    assert.deepEqual(keys, ['__TINDREL__']);
  });
  if (!session) throw new Error('no program to test');

  await test('commands round-trip through the router', async () => {
    assert.deepEqual(await session.invoke('get_screenshot_mode', {}), { ok: true, value: false });
    assert.deepEqual(await session.invoke('get_distribution_channel', {}), { ok: true, value: 'direct' });
    assert.deepEqual(await session.invoke('detect_recording', 'not an object'), { ok: true, value: false });
  });

  await test('a name outside the table is rejected naming it', async () => {
    for (const name of ['quit_App', 'quit_app ', 'plugin:window|explode']) {
      const message = await rejectionOf(session, name, {});
      assert.ok(message.includes(name), message);
    }
  });

  await test('argument errors name the key, also from async commands', async () => {
    const target = path.join(state, 'never-written.txt');
    const sync = await rejectionOf(session, 'write_file', { path: target });
    assert.equal(sync, 'command write_file missing required key contents');
    assert.equal(fs.existsSync(target), false);
    const async_ = await rejectionOf(session, 'set_window_transparency', { transparency: 256 });
    assert.match(async_, /`transparency`/);
    const builtin = await rejectionOf(session, 'plugin:window|set_position', { x: 400 });
    assert.match(builtin, /`y`/);
  });

  await test('window built-ins answer for the main window', async () => {
    assert.deepEqual(await session.invoke('plugin:app|version', {}), { ok: true, value: '1.4.1' });
    await waitFor('the page to show the window', async () =>
      (await session.invoke('plugin:window|is_visible', {})).value === true ? true : undefined,
    );
    // With no saved geometry the window starts at its first-launch size: a quarter of the
    // screen's width and 0.7 of its height.
    const size = await session.invoke('plugin:window|inner_size', {});
    assert.deepEqual(size, { ok: true, value: { width: 480, height: 756 } });
    const monitor = await session.invoke('plugin:window|primary_monitor', {});
    assert.equal(monitor.ok, true);
    assert.deepEqual(monitor.value.size, { width: 1920, height: 1080 });
    // The page may not resize the window; the minimum size goes to the window manager as a hint.
    assert.equal(
      await rejectionOf(session, 'plugin:window|set_size', { width: 200, height: 200 }),
      'Command plugin:window|set_size not allowed by ACL',
    );
    const id = String(await revealedOverlayId());
    const hints = execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' });
    assert.match(hints, /minimum size: 300 by 400/);
    // The built-in icon reaches the window manager in each of its sizes.
    const icon = execFileSync('xprop', ['-id', id, '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 1 << 24 });
    for (const size of [32, 64, 128]) assert.match(icon, new RegExp(`Icon \\(${size} x ${size}\\)`));
  });

  await test('events reach listeners in order and stop after unlisten', async () => {
    const r = await session.runAsync(`
      const seen = [];
      const stop = await window.__TINDREL__.listen('e2e:ping', (e) => seen.push([e.event, e.payload.n]));
      for (let n = 0; n < 50; n++) window.__TINDREL__.invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n } });
      const deadline = Date.now() + 120000;  // only ends a hang, inside the script's own time-out
      while (seen.length < 50 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      await stop();
      // Events arrive in order: once a marker sent after it has come, the one after unlisten would have.
      let marked = false;
      const unmark = await window.__TINDREL__.listen('e2e:marker', () => { marked = true; });
      await window.__TINDREL__.invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n: 99 } });
      await window.__TINDREL__.invoke('plugin:event|emit', { event: 'e2e:marker', payload: {} });
      while (!marked && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      await unmark();
      return marked ? seen : 'the marker never came';`);
    assert.equal(r.ok, true, r.value);
    assert.deepEqual(
      r.value,
      Array.from({ length: 50 }, (_, n) => ['e2e:ping', n]),
    );
  });

  await test('the page cannot navigate away from the app scheme', async () => {
    // A local file is refused by the engine itself as the address is set, before the program is
    // asked; any other address is the program's to refuse, which it logs.
    await session.run("window.location.href = 'file:///etc/hostname'");
    assert.equal(await session.url(), entry, 'file:///etc/hostname');
    const log = watchLog();
    await session.run("window.location.href = 'https://example.invalid/'");
    await log.line('the refusal', 'Refused navigation to https://example.invalid/');
    assert.equal(await session.url(), entry, 'https://example.invalid/');
    assert.deepEqual(await session.invoke('get_screenshot_mode', {}), { ok: true, value: false });
  });

  await test('quit_app ends the program with exit code 0', async () => {
    try {
      await session.runAsync("setTimeout(() => window.__TINDREL__.invoke('quit_app', {}), 50); return null;");
      assert.equal(await exitCode(), 0);
    } finally {
      await session.close();
    }
  });

  await test('SIGTERM ends the program with exit code 0', () =>
    withProgram(driver, async () => {
      process.kill(Number(readIfExists(pidFile)), 'SIGTERM');
      assert.equal(await exitCode(), 0);
    }));

  await test('closing the window ends the program with exit code 0', () =>
    withProgram(driver, async (s) => {
      // As a user does: the page has shown the window first.
      await waitFor('the page to show the window', async () =>
        (await s.invoke('plugin:window|is_visible', {})).value === true ? true : undefined,
      );
      // The page goes away with the window, so the script may never report back.
      await s.runAsync("setTimeout(() => window.__TINDREL__.invoke('plugin:window|close', {}), 50); return null;");
      assert.equal(await exitCode(), 0);
    }));

  await test('ending the WebDriver session closes the program with exit code 0', async () => {
    const s = await launch(driver);
    await s.close();
    assert.equal(await exitCode(), 0);
  });
}
