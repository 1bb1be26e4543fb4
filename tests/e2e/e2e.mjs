// End-to-end tests of the real tindrel_app, driven through WebKitWebDriver (--automation).
// Needs DISPLAY (Xvfb), a session bus, TINDREL_E2E_APP (the program) and TINDREL_E2E_STATE
// (an empty directory). Prints one line per test and "e2e: N passed, M failed".
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, sleep, waitFor } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const wrapper = path.join(here, 'app-under-test');
const state = process.env.TINDREL_E2E_STATE;
const entry = 'app://localhost/index.html';

const pidFile = path.join(state, 'app.pid');
const exitFile = path.join(state, 'app.exit');

function readIfExists(file) {
  try {
    return fs.readFileSync(file, 'utf8').trim();
  } catch {
    return undefined;
  }
}

async function exitCode() {
  return Number(await waitFor('the program to end', async () => readIfExists(exitFile), 60000));
}

// A fresh program with its page loaded and started.
async function launch(driver) {
  fs.rmSync(pidFile, { force: true });
  fs.rmSync(exitFile, { force: true });
  const session = await driver.newSession(wrapper, ['--automation']);
  await session.timeouts({ script: 30000, pageLoad: 60000 });
  await session.navigate(entry);
  await waitFor('the page to start', async () => {
    const text = await session.run("return document.getElementById('status')?.textContent ?? null");
    return text && text.startsWith('Ready') ? text : undefined;
  }, 90000);
  return session;
}

// Runs `body` with a fresh program and ends its session afterwards.
async function withProgram(driver, body) {
  const session = await launch(driver);
  try {
    await body(session);
  } finally {
    await session.close();
  }
}

const results = [];
async function test(name, body) {
  try {
    await body();
    results.push(true);
    console.log(`ok   ${name}`);
  } catch (e) {
    results.push(false);
    console.log(`FAIL ${name}\n     ${String(e && e.stack || e).split('\n').join('\n     ')}`);
  }
}

async function rejectionOf(session, name, args) {
  const r = await session.invoke(name, args);
  assert.equal(r.ok, false, `${name} should be rejected, got ${JSON.stringify(r.value)}`);
  return r.value;
}

async function main() {
  const driver = await Driver.start();
  try {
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
      const builtin = await rejectionOf(session, 'plugin:window|set_size', { width: 400 });
      assert.match(builtin, /`height`/);
    });

    await test('window built-ins answer for the main window', async () => {
      assert.deepEqual(await session.invoke('plugin:app|version', {}), { ok: true, value: '1.4.1' });
      await waitFor('the page to show the window', async () =>
        (await session.invoke('plugin:window|is_visible', {})).value === true ? true : undefined);
      const size = await session.invoke('plugin:window|inner_size', {});
      assert.deepEqual(size, { ok: true, value: { width: 500, height: 900 } });
      const monitor = await session.invoke('plugin:window|primary_monitor', {});
      assert.equal(monitor.ok, true);
      assert.deepEqual(monitor.value.size, { width: 1920, height: 1080 });
      assert.deepEqual(await session.invoke('plugin:window|set_size', { width: 200, height: 200 }), { ok: true, value: null });
      // Below the minimum size the window stays at 300 x 400.
      const small = await waitFor('the resize', async () => {
        const s = (await session.invoke('plugin:window|inner_size', {})).value;
        return s.width !== 500 ? s : undefined;
      });
      assert.deepEqual(small, { width: 300, height: 400 });
    });

    await test('events reach listeners in order and stop after unlisten', async () => {
      const r = await session.runAsync(`
        const seen = [];
        const stop = await window.__TINDREL__.listen('e2e:ping', (e) => seen.push([e.event, e.payload.n]));
        for (let n = 0; n < 50; n++) window.__TINDREL__.invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n } });
        const deadline = Date.now() + 10000;
        while (seen.length < 50 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
        await stop();
        await window.__TINDREL__.invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n: 99 } });
        await new Promise((r) => setTimeout(r, 300));
        return seen;`);
      assert.equal(r.ok, true, r.value);
      assert.deepEqual(r.value, Array.from({ length: 50 }, (_, n) => ['e2e:ping', n]));
    });

    await test('the page cannot navigate away from the app scheme', async () => {
      for (const target of ['https://example.invalid/', 'file:///etc/hostname']) {
        await session.run('window.location.href = arguments[0]', target);
        await sleep(500);
        assert.equal(await session.url(), entry, target);
      }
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
        // The page goes away with the window, so the script may never report back.
        await s.runAsync("setTimeout(() => window.__TINDREL__.invoke('plugin:window|close', {}), 50); return null;");
        assert.equal(await exitCode(), 0);
      }));

    await test('ending the WebDriver session closes the program with exit code 0', async () => {
      const s = await launch(driver);
      await s.close();
      assert.equal(await exitCode(), 0);
    });
  } finally {
    driver.stop();
  }
}

try {
  await main();
} catch (e) {
  results.push(false);
  console.log(`FAIL setup\n     ${e && e.stack || e}`);
}
const passed = results.filter(Boolean).length;
const failed = results.length - passed;
console.log(`e2e: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
