// The window's start in the real program: the start-up hotkey conflicts reach the page that
// starts after them, a show of a shown window leaves focus and minimise alone, and before the
// page paints the window shows the colour the page will paint first.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { entry, launch, pidFile, readIfExists, test, waitFor, wrapper } from '../harness.mjs';
import { run, settingsLoaded, showProblemPicture, startDesktop, windowRegion } from '../scenario-helpers.mjs';
import { searchWindows, windowNamed } from '../x-windows.mjs';

const app = process.env.TINDREL_E2E_APP;
const client = path.resolve(path.dirname(app), '../tests/x11_test_client/x11_test_client');
const CTRL_ALT = 12;

// A second X client holding Ctrl+Alt+<key> from before the program starts.
async function holdKey(key) {
  const child = spawn(client, ['grab', String(CTRL_ALT), `0x${key.charCodeAt(0).toString(16)}`, 'plain'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const line = await waitFor('the grab holder', async () => (out.includes('\n') ? out.trim() : undefined), {
    every: 10,
  });
  assert.equal(line, 'GRABBED');
  const ended = new Promise((r) => child.on('exit', r));
  return async () => {
    child.stdin.end();
    await ended;
  };
}

const overlayId = () => windowNamed('the overlay window on screen', '^Tindrel$');

// Whether `pid` is `top` or runs below it.
function descendantOrSelf(top, pid) {
  for (let p = pid; p > 1; p = Number((readIfExists(`/proc/${p}/stat`) ?? ') x 0').split(') ')[1].split(' ')[1])) {
    if (p === top) return true;
  }
  return false;
}

const activeWindow = () => Number(run('xdotool', 'getactivewindow').trim());
const wmState = (id) => run('xprop', '-id', String(id), 'WM_STATE');

// A check that the window manager did nothing waits until it has acted on every request the
// program made so far. The position query is a round trip on the program's own X connection, so
// its requests have reached the server, and what they ask of the manager is queued there; the
// manager then moves `other` on the test's request, sent after them, and acts in order.
async function windowManagerCaughtUp(session, other) {
  assert.equal((await session.invoke('plugin:window|inner_position', {})).ok, true);
  const before = windowRegion(other.id);
  run('xdotool', 'windowmove', String(other.id), String(before.x + 1), String(before.y));
  await waitFor('the window manager to move the other window', async () =>
    windowRegion(other.id).x !== before.x ? true : undefined,
  );
}

function pixelAt(x, y) {
  const hex = execFileSync(client, ['pixel', String(x), String(y)], { encoding: 'utf8' }).trim();
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

function windowCentre(id) {
  const info = run('xwininfo', '-id', String(id));
  const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return [
    n('Absolute upper-left X') + Math.floor(n('Width') / 2),
    n('Absolute upper-left Y') + Math.floor(n('Height') / 2),
  ];
}

export default async function windowStart(driver) {
  await test('a binding held before the start shows the conflict toast in the page that starts later', async () => {
    const release = await holdKey('w');
    try {
      const session = await launch(driver);
      try {
        // The toast stays 10 s; the page subscribes well after the start-up registration sent it.
        const toast = await waitFor(
          'the conflict toast',
          async () =>
            (await session.run("return document.querySelector('.hotkey-conflict-toast')?.textContent ?? null")) ||
            undefined,
          { every: 50 },
        );
        assert.match(toast, /1 hotkey conflict\(s\)/);
        const conflicts = await session.invoke('get_hotkey_conflicts', {});
        assert.deepEqual(
          conflicts.value.map((c) => [c.hotkey, c.action]),
          [['Ctrl+Alt+W', 'captureWindow']],
        );
      } finally {
        await session.close();
      }
    } finally {
      await release();
    }
  });

  await test('showing the shown window leaves the focus elsewhere and a minimised window minimised', async () => {
    const desktop = await startDesktop();
    let other;
    const session = await launch(driver);
    try {
      await settingsLoaded(session);
      const overlay = await overlayId();
      other = await showProblemPicture('another application', { x: 700, y: 100, width: 300, title: 'Other' });
      run('xdotool', 'windowactivate', '--sync', String(other.id));
      assert.equal(activeWindow(), other.id);
      assert.deepEqual(await session.invoke('plugin:window|show', {}), { ok: true, value: null });
      await windowManagerCaughtUp(session, other);
      assert.equal(activeWindow(), other.id, 'the show took the focus');

      assert.deepEqual(await session.invoke('plugin:window|minimize', {}), { ok: true, value: null });
      await waitFor('the overlay minimised', async () => (/Iconic/.test(wmState(overlay)) ? true : undefined), {
        every: 50,
      });
      assert.deepEqual(await session.invoke('plugin:window|show', {}), { ok: true, value: null });
      await windowManagerCaughtUp(session, other);
      assert.match(wmState(overlay), /Iconic/, 'the show undid the minimise');
      // bring_to_focus still brings it back.
      assert.deepEqual(await session.invoke('bring_to_focus', {}), { ok: true, value: null });
      await waitFor('the overlay back', async () => (/Normal/.test(wmState(overlay)) ? true : undefined), {
        every: 50,
      });
    } finally {
      await session.close();
      if (other) await other.stop();
      await desktop.stop();
    }
  });

  // Until it is shown the window paints its page mapped but unseen: no taskbar, pager or window
  // list may find it. A session that never loads the page is shown by the safety net.
  await test('the hidden window is no client of the window manager and has no name until it is shown', async () => {
    const desktop = await startDesktop();
    let session;
    try {
      session = await driver.newSession(wrapper, ['--automation']);
      const program = Number(readIfExists(pidFile));
      const ours = (id) =>
        descendantOrSelf(program, Number(/= (\d+)/.exec(run('sh', '-c', `xprop -id ${id} _NET_WM_PID || true`))?.[1]));
      const viewable = () =>
        run('xwininfo', '-root', '-children')
          .split('\n')
          .map((l) => /^\s+(0x[0-9a-f]+)/.exec(l)?.[1])
          .filter(Boolean)
          .map(Number)
          .filter((id) => /IsViewable/.test(run('sh', '-c', `xwininfo -id ${id} || true`)));
      const veiled = await waitFor("the program's window mapped", async () => viewable().find(ours), 30000, 20);
      const listed = () => run('xprop', '-root', '_NET_CLIENT_LIST');
      const named = () => searchWindows('--onlyvisible', '--name', '^Tindrel$').join('\n');
      const overrideRedirect = () =>
        /Override Redirect State: yes/.test(run('xwininfo', '-all', '-id', String(veiled)));
      const [list, name] = [listed(), named()];
      // Read while it was still veiled: the show makes it an ordinary window.
      assert.ok(overrideRedirect(), 'the window was shown before it could be looked at');
      assert.ok(!list.includes(`0x${veiled.toString(16)}`), `listed: ${list}`);
      assert.equal(name, '');
      // Once shown (here by the safety net) it is listed and found by its name.
      const shown = Number(await waitFor('the shown window', async () => named() || undefined));
      assert.equal(shown, veiled);
      await waitFor('the window in the client list', async () =>
        listed().includes(`0x${shown.toString(16)}`) ? true : undefined,
      );
      assert.ok(!overrideRedirect());
    } finally {
      if (session) await session.close();
      await desktop.stop();
    }
  });

  // A session that never loads the page: the window the safety net shows holds only its own
  // background, the colour the page then starts with under the same preference.
  const gtkSettings = path.join(process.env.XDG_CONFIG_HOME, 'gtk-3.0', 'settings.ini');
  const cases = [
    { name: 'light', settings: null, colour: [0xfa, 0xfa, 0xfa], dark: false },
    {
      name: 'dark',
      settings: '[Settings]\ngtk-application-prefer-dark-theme=1\n',
      colour: [0x0d, 0x11, 0x17],
      dark: true,
    },
  ];
  for (const c of cases.flatMap((k) => [
    { ...k, compositor: false },
    { ...k, compositor: true },
  ])) {
    const where = c.compositor ? ', under openbox with xcompmgr' : '';
    await test(`before the page paints the window shows the page's first colour (${c.name} preference${where})`, async () => {
      if (c.settings) {
        fs.mkdirSync(path.dirname(gtkSettings), { recursive: true });
        fs.writeFileSync(gtkSettings, c.settings);
      }
      let session;
      const desktop = c.compositor ? await startDesktop({ compositor: true }) : undefined;
      try {
        session = await driver.newSession(wrapper, ['--automation']);
        const overlay = await overlayId();
        const [x, y] = windowCentre(overlay);
        await waitFor(
          `the window's ${c.name} background`,
          async () => (JSON.stringify(pixelAt(x, y)) === JSON.stringify(c.colour) ? true : undefined),
          { every: 50 },
        ).catch(() => assert.deepEqual(pixelAt(x, y), c.colour));
        // The same preference as the page sees it, which picks its first theme from it.
        await session.timeouts({ script: 30000, pageLoad: 60000 });
        await session.navigate(entry);
        assert.equal(await session.run("return matchMedia('(prefers-color-scheme: dark)').matches"), c.dark);
        assert.equal(await session.run("return matchMedia('(prefers-color-scheme: light)').matches"), !c.dark);
      } finally {
        if (session) await session.close();
        if (desktop) await desktop.stop();
        fs.rmSync(gtkSettings, { force: true });
      }
    });
  }
}
