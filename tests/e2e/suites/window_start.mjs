// The window's start in the real program: the start-up hotkey conflicts reach the page that
// starts after them, a show of a shown window leaves focus and minimise alone, the window opens
// where it was saved and takes the focus, and before the page paints the window shows the colour
// the page will paint first.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { entry, exitCode, exitFile, launch, pidFile, readIfExists, test, waitFor, wrapper } from '../harness.mjs';
import { run, settingsLoaded, showProblemPicture, startDesktop, windowRegion } from '../scenario-helpers.mjs';
import { configDir, settingsFile, wipeProfile } from '../session-helpers.mjs';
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

const execFileAsync = promisify(execFile);
const setups = [
  { name: 'with no window manager', wm: false, compositor: false },
  { name: 'under openbox', wm: true, compositor: false },
  { name: 'under openbox with xcompmgr', wm: true, compositor: true },
];
const startSetup = (setup) => (setup.wm ? startDesktop({ compositor: setup.compositor }) : undefined);

// A settings document with only what a start needs, and `ui` in its interface part.
function saveSettings(ui) {
  fs.mkdirSync(configDir, { recursive: true });
  const doc = { hotkeys: { modeToggle: 'Ctrl+Alt+M', info: 'Ctrl+Alt+I' }, ui, llm: {}, privacy: {} };
  fs.writeFileSync(settingsFile, JSON.stringify(doc));
}

// Every colour the screen shows at (x, y), as rrggbb, each change once, until stopped.
function watchPixel(x, y) {
  const seen = [];
  let stopped = false;
  const done = (async () => {
    while (!stopped) {
      const { stdout } = await execFileAsync(client, ['pixel', String(x), String(y)], { encoding: 'utf8' });
      if (seen.at(-1) !== stdout.trim()) seen.push(stdout.trim());
    }
  })();
  return {
    seen,
    stop: async () => {
      stopped = true;
      await done;
    },
  };
}

const focusedWindow = () => Number(run('sh', '-c', 'xdotool getwindowfocus 2>/dev/null || echo 0').trim());

function frameOf(id) {
  const info = run('xwininfo', '-id', String(id));
  const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return [n('Absolute upper-left X'), n('Absolute upper-left Y'), n('Width'), n('Height')];
}

// The program's processes below `pid`, by their command names.
function descendants(pid) {
  const out = [];
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const t of tasks) {
    for (const c of (readIfExists(`/proc/${pid}/task/${t}/children`) ?? '').split(' ').filter(Boolean)) {
      out.push({ pid: Number(c), name: readIfExists(`/proc/${c}/comm`) ?? '' }, ...descendants(Number(c)));
    }
  }
  return out;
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
  // list may find it, and the screen shows nothing of it (under a compositing manager it is
  // drawn, fully transparent). A session that never loads the page is shown by the safety net.
  for (const compositor of [false, true]) {
    const where = compositor ? ' (under openbox with xcompmgr)' : '';
    await test(`the hidden window is unseen, no client of the window manager and has no name until it is shown${where}`, async () => {
      const desktop = await startDesktop({ compositor });
      let session;
      try {
        session = await driver.newSession(wrapper, ['--automation']);
        const program = Number(readIfExists(pidFile));
        const ours = (id) =>
          descendantOrSelf(
            program,
            Number(/= (\d+)/.exec(run('sh', '-c', `xprop -id ${id} _NET_WM_PID || true`))?.[1]),
          );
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
        const [cx, cy] = windowCentre(veiled);
        const [list, name, there, desktopColour] = [listed(), named(), pixelAt(cx, cy), pixelAt(2, 2)];
        // Read while it was still veiled: the show makes it an ordinary window.
        assert.ok(overrideRedirect(), 'the window was shown before it could be looked at');
        assert.deepEqual(there, desktopColour, 'the screen shows the hidden window');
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
  }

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

  // The saved place is applied before the first show and the show keeps it; without one the
  // window opens centred at its first-launch size. From its first frame on screen it shows its
  // page, never its bare background (#fafafa under the light preference, which the page's theme
  // here is not), and it has the keyboard focus.
  const places = [
    {
      name: 'at its saved place',
      ui: { windowX: 333, windowY: 77, windowWidth: 420, windowHeight: 600 },
      frame: [333, 77, 420, 600],
    },
    { name: 'centred at its first-launch size', ui: null, frame: [720, 162, 480, 756] },
  ];
  for (const setup of setups) {
    for (const place of places) {
      await test(`the window opens ${place.name}, focused, its page on screen from the first frame (${setup.name})`, async () => {
        wipeProfile();
        if (place.ui) saveSettings(place.ui);
        const desktop = await startSetup(setup);
        const [x, y, w, h] = place.frame;
        const watch = watchPixel(x + Math.floor(w / 2), y + Math.floor(h / 2));
        let session;
        try {
          const desktopColour = await waitFor('the screen read', async () => watch.seen[0], { every: 10 });
          session = await launch(driver);
          const overlay = await overlayId();
          if (setup.wm) {
            await waitFor('the window managed', async () =>
              run('xprop', '-root', '_NET_CLIENT_LIST').includes(`0x${overlay.toString(16)}`) ? true : undefined,
            );
          }
          assert.deepEqual(frameOf(overlay), place.frame);
          const pageShown = () => watch.seen.some((c) => c !== desktopColour && c !== 'fafafa');
          await waitFor('the page on screen', async () => (pageShown() ? true : undefined), { every: 10 });
          await watch.stop();
          assert.ok(!watch.seen.includes('fafafa'), `the screen showed ${watch.seen.join(' ')}`);
          assert.equal(focusedWindow(), overlay, 'the keyboard focus');
        } finally {
          await watch.stop();
          if (session) await session.close();
          if (desktop) await desktop.stop();
          wipeProfile();
        }
      });
    }
  }

  // A page whose process is stopped as it starts never paints: the safety net shows the window in
  // the colour the page paints first. The settings' theme is that first theme, so wherever the
  // page stopped it has painted nothing else.
  const firsts = [
    { name: 'light', settings: null, colour: 'fafafa', theme: 'Paper' },
    {
      name: 'dark',
      settings: '[Settings]\ngtk-application-prefer-dark-theme=1\n',
      colour: '0d1117',
      theme: 'GitHubDark',
    },
  ];
  const usePreference = (first) => {
    fs.rmSync(gtkSettings, { force: true });
    if (!first.settings) return;
    fs.mkdirSync(path.dirname(gtkSettings), { recursive: true });
    fs.writeFileSync(gtkSettings, first.settings);
  };
  const pixelHex = (x, y) => execFileSync(client, ['pixel', String(x), String(y)], { encoding: 'utf8' }).trim();
  for (const setup of setups) {
    for (const first of firsts) {
      await test(`the safety net shows a page stopped before it painted in its first colour (${first.name} preference, ${setup.name})`, async () => {
        wipeProfile();
        saveSettings({ codingTheme: first.theme, windowX: 333, windowY: 77, windowWidth: 420, windowHeight: 600 });
        usePreference(first);
        const desktop = await startSetup(setup);
        const logFile = path.join(process.env.TINDREL_E2E_STATE, 'app.log');
        const from = fs.existsSync(logFile) ? fs.statSync(logFile).size : 0;
        let pid;
        let page;
        try {
          // A stop that comes after the page showed the window itself is taken again.
          for (let attempt = 1; ; attempt++) {
            fs.rmSync(pidFile, { force: true });
            fs.rmSync(exitFile, { force: true });
            spawn(wrapper, [], { stdio: 'ignore' });
            pid = Number(await waitFor('the program', async () => readIfExists(pidFile) || undefined, { every: 1 }));
            page = await waitFor(
              'its page process',
              async () => descendants(pid).find((p) => p.name === 'WebKitWebProces')?.pid,
              { every: 1 },
            );
            process.kill(page, 'SIGSTOP');
            const shown = searchWindows('--onlyvisible', '--name', '^Tindrel$').length > 0;
            if (!shown || attempt === 3) break;
            process.kill(page, 'SIGCONT');
            process.kill(pid, 'SIGTERM');
            await exitCode();
          }
          const overlay = await overlayId();
          const log = () => fs.readFileSync(logFile).subarray(from).toString();
          await waitFor('the safety net', async () => (/Window safety net fired/.test(log()) ? true : undefined));
          const [x, y, w, h] = frameOf(overlay);
          const points = [
            [x + 5, y + 5],
            [x + Math.floor(w / 2), y + Math.floor(h / 2)],
            [x + w - 6, y + h - 6],
          ];
          await waitFor(`the window's ${first.name} colour`, async () =>
            points.every(([px, py]) => pixelHex(px, py) === first.colour) ? true : undefined,
          ).catch(() =>
            assert.deepEqual(
              points.map(([px, py]) => pixelHex(px, py)),
              points.map(() => first.colour),
            ),
          );
        } finally {
          if (page) process.kill(page, 'SIGCONT');
          if (pid) {
            process.kill(pid, 'SIGTERM');
            await exitCode();
          }
          if (desktop) await desktop.stop();
          fs.rmSync(gtkSettings, { force: true });
          wipeProfile();
        }
      });
    }
  }

  // Before its style sheet has loaded, and before its script has picked the first theme, the page
  // paints no background of its own: the window's, the first theme's colour, shows. (The page's
  // theme here is another one, so the page shows something else once it is back.)
  for (const first of firsts) {
    await test(`before its style sheet and before its first theme the page shows the first colour (${first.name} preference)`, async () => {
      wipeProfile();
      saveSettings({ codingTheme: 'Nord' });
      usePreference(first);
      const session = await launch(driver);
      try {
        await settingsLoaded(session);
        const overlay = await overlayId();
        const [x, y] = windowCentre(overlay);
        const themedPage = (what) => waitFor(what, async () => (pixelHex(x, y) !== first.colour ? true : undefined));
        await themedPage('the themed page on screen');
        const states = [
          [
            'before the style sheet',
            "for (const s of document.styleSheets) if (s.ownerNode.tagName === 'LINK') s.disabled = true;",
          ],
          ['before the first theme', "document.documentElement.removeAttribute('data-theme');"],
        ];
        for (const [what, script] of states) {
          await session.run(`document.documentElement.style.opacity = '0'; ${script}`);
          await waitFor(`the page ${what} on screen`, async () =>
            pixelHex(x, y) === first.colour ? true : undefined,
          ).catch(() => assert.equal(pixelHex(x, y), first.colour, what));
          await session.run(`
            for (const s of document.styleSheets) s.disabled = false;
            document.documentElement.setAttribute('data-theme', 'Nord');
            document.documentElement.style.opacity = '1';`);
          await themedPage('the themed page again');
        }
      } finally {
        await session.close();
        fs.rmSync(gtkSettings, { force: true });
        wipeProfile();
      }
    });
  }
}
