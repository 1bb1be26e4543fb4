// The overlay in a Wayland session: a headless sway with XWayland and the Screenshot portal,
// run by a user of its own (sway refuses root). By default the overlay runs through XWayland
// and says so; its full-screen capture comes from the portal and shows the native Wayland
// window beneath it, not itself, and the rest of the screen as the portal's own picture does;
// with the setting on, the native Wayland backend starts instead.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HANG_GUARD_MS, entry, test, waitFor } from '../harness.mjs';
import { readPng } from '../png.mjs';
import { Driver, freePort } from '../webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const sessionScript = path.resolve(here, '../wayland-session');
const build = () => process.env.TINDREL_E2E_BUILD || path.resolve(path.dirname(process.env.TINDREL_E2E_APP), '..');
const NATIVE_TAG = 90;
const XWAYLAND_TAG = 21;

const SWAY_CONFIG = `xwayland enable
output HEADLESS-1 mode 1920x1080 position 0 0 bg #336699 solid_color
default_border none
default_floating_border none
focus_on_window_activation focus
for_window [title=".*"] floating enable
`;

// The session's files, its user and its processes; everything goes when it stops.
class WaylandSession {
  static async start() {
    const dir = fs.mkdtempSync('/var/tmp/tindrel-wayland-');
    const user = `tdrl-wl-${process.pid}`;
    execFileSync('useradd', ['--no-create-home', '--home-dir', `${dir}/home`, '--shell', '/bin/false', user]);
    for (const d of ['home', 'runtime', 'tmp', 'bin']) fs.mkdirSync(path.join(dir, d));
    fs.chmodSync(path.join(dir, 'runtime'), 0o700);
    fs.chmodSync(path.join(dir, 'tmp'), 0o1777);
    fs.chmodSync(dir, 0o755);
    fs.writeFileSync(path.join(dir, 'sway.conf'), SWAY_CONFIG);
    // The user may not be able to read the build tree: the programs it runs are copied.
    const programs = {
      app: process.env.TINDREL_E2E_APP,
      native: path.join(build(), 'tests/wayland_pattern/tindrel_wayland_pattern'),
      x11: path.join(build(), 'tests/x11_pattern/tindrel_x11_pattern'),
      portal: path.join(build(), 'tests/wayland_pattern/tindrel_portal_screenshot'),
    };
    for (const [name, from] of Object.entries(programs)) {
      fs.copyFileSync(from, path.join(dir, 'bin', name));
      fs.chmodSync(path.join(dir, 'bin', name), 0o755);
    }
    execFileSync('chown', ['-R', `${user}:`, dir]);
    const child = spawn(sessionScript, ['start', dir, user], {
      stdio: ['ignore', 'inherit', 'inherit'],
      detached: true,
    });
    const session = new WaylandSession(dir, user, child);
    await waitFor('the sway session', async () => {
      if (child.exitCode !== null)
        throw new Error(`the session ended with ${child.exitCode}: ${session.log('sway.log')}`);
      return fs.existsSync(path.join(dir, 'session.env')) || undefined;
    });
    return session;
  }

  constructor(dir, user, child) {
    Object.assign(this, { dir, user, child, children: [] });
  }

  log(name) {
    try {
      return fs.readFileSync(path.join(this.dir, name), 'utf8');
    } catch {
      return '';
    }
  }

  bin(name) {
    return path.join(this.dir, 'bin', name);
  }

  // A command of the session, as its user, to its end.
  run(...command) {
    return execFileSync(sessionScript, ['exec', this.dir, ...command], { encoding: 'utf8', timeout: HANG_GUARD_MS });
  }

  // A program of the session that runs on; its output lines go to `onLine`.
  spawn(command, onLine = () => {}) {
    const child = spawn(sessionScript, ['exec', this.dir, ...command], { stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const lines = out.split('\n');
      out = lines.pop();
      lines.forEach(onLine);
    });
    this.children.push(child);
    return child;
  }

  // Sway's views that belong to a program: name, shell ("xdg_shell" or "xwayland") and place.
  views() {
    const tree = JSON.parse(this.run('swaymsg', '-t', 'get_tree'));
    const out = [];
    const walk = (n) => {
      for (const k of [...(n.nodes || []), ...(n.floating_nodes || [])]) {
        if (k.pid) out.push({ name: k.name, shell: k.shell, rect: k.rect, pid: k.pid });
        walk(k);
      }
    };
    walk(tree);
    return out;
  }

  // The portal's own picture of the screen, asked for as any program of the session would.
  portalPicture() {
    const file = this.run(this.bin('portal')).trim();
    // The session's /tmp is the folder's own.
    const outside = path.join(this.dir, 'tmp', path.relative('/tmp', file));
    const picture = readPng(fs.readFileSync(outside).toString('base64'));
    fs.rmSync(outside);
    return picture;
  }

  async stop() {
    for (const c of this.children) if (c.exitCode === null) c.stdin.end();
    try {
      process.kill(-this.child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    if (this.child.exitCode === null) await new Promise((r) => this.child.once('exit', r));
    // What the session started and left behind (activated services) is the user's.
    try {
      execFileSync('pkill', ['-KILL', '-u', this.user]);
    } catch {
      // none left
    }
    await waitFor('the session user to have no processes', async () => {
      try {
        execFileSync('pgrep', ['-u', this.user]);
        return undefined;
      } catch {
        return true;
      }
    });
    execFileSync('userdel', [this.user]);
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// WebKitWebDriver of the session, and the program started through it with its page loaded.
async function launchInSession(session) {
  const port = await freePort();
  const child = session.spawn(['WebKitWebDriver', `--port=${port}`, '--host=127.0.0.1']);
  const driver = new Driver(port, child);
  await waitFor('WebKitWebDriver', async () => {
    try {
      return (await driver.request('GET', '/status')).ready ? true : undefined;
    } catch {
      return undefined;
    }
  });
  const program = await driver.newSession(session.bin('app'), ['--automation']);
  await program.timeouts({ script: HANG_GUARD_MS, pageLoad: HANG_GUARD_MS });
  await program.navigate(entry);
  await waitFor(
    'the page to start',
    async () =>
      (await program.run(
        "return document.readyState === 'complete' && (document.getElementById('root')?.childElementCount ?? 0) > 0",
      )) || undefined,
  );
  const ok = async (name, args = {}) => {
    const r = await program.invoke(name, args);
    assert.equal(r.ok, true, `${name}: ${r.value}`);
    return r.value;
  };
  return {
    ok,
    async close() {
      await program.close();
      child.kill('SIGTERM');
    },
  };
}

// The overlay's X window on XWayland once it is shown (named only then), with its place.
function overlayOnXwayland(session) {
  return waitFor('the overlay on XWayland', async () => {
    const found = session.run('sh', '-c', "xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null || true");
    const id = Number(found.trim().split('\n')[0]);
    if (!(id > 0)) return undefined;
    const info = session.run('xwininfo', '-id', String(id));
    const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    return { id, x: n('Absolute upper-left X'), y: n('Absolute upper-left Y'), width: n('Width'), height: n('Height') };
  });
}

// The native window's picture, over the whole screen.
const pattern = (x, y) => [x & 0xff, y & 0xff, NATIVE_TAG];

const rgbAt = (img, x, y) => {
  const o = (y * img.width + x) * img.channels;
  return [img.pixels[o], img.pixels[o + 1], img.pixels[o + 2]];
};

// The pixels of `img` inside (or outside) `box` that differ from `want(x, y)`: how many, and the first.
function differences(img, box, inside, want) {
  let count = 0;
  let first;
  for (let y = 0; y < img.height; y++) {
    for (let x = 0; x < img.width; x++) {
      const within = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
      if (within !== inside) continue;
      const got = rgbAt(img, x, y);
      const w = want(x, y);
      if (got[0] !== w[0] || got[1] !== w[1] || got[2] !== w[2]) {
        count++;
        first ??= `(${x}, ${y}) is ${got} instead of ${w}`;
      }
    }
  }
  return { count, first };
}

export default async function waylandSession() {
  if (process.getuid() !== 0) {
    // Making the session's user and its private /tmp needs root, as CI runs the suites.
    console.log('skip wayland_session: needs root');
    return;
  }
  const session = await WaylandSession.start();
  try {
    // A native Wayland window over the whole screen (floating at the origin), beneath all else.
    await new Promise((resolve, reject) => {
      const native = session.spawn(
        [session.bin('native'), '1920', '1080', String(NATIVE_TAG), 'native pattern'],
        (line) => line === 'shown' && resolve(),
      );
      native.on('exit', (code) => reject(new Error(`the native pattern window ended with ${code}`)));
    });
    await waitFor('the native window at the origin', async () => {
      const v = session.views().find((w) => w.name === 'native pattern');
      return v && v.rect.x === 0 && v.rect.y === 0 && v.rect.width === 1920 ? v : undefined;
    });
    // The first portal call starts the portal and its backends: slow once, then quick.
    session.portalPicture();

    let program = await launchInSession(session);
    try {
      const overlay = await overlayOnXwayland(session);

      await test('in a Wayland session the overlay runs through XWayland and says so', async () => {
        const view = await waitFor('the overlay as a view of sway', async () =>
          session.views().find((v) => v.name === 'Tindrel'),
        );
        assert.equal(view.shell, 'xwayland');
        const caps = await program.ok('get_platform_capabilities');
        assert.deepEqual(caps, {
          supportsAlwaysOnTop: false,
          displayServer: 'wayland',
          desktop: 'sway',
          alwaysOnTopWorkaround: 'Make the window floating: floating windows stay above tiled ones',
          waylandAvailable: true,
          currentBackend: 'xwayland',
        });
      });

      await test('the full-screen capture shows the native window beneath the overlay, as the portal does', async () => {
        // The overlay covers part of the native window: the portal's own picture shows the overlay there.
        // Once the page has painted, the portal shows the overlay over most of its place.
        const portal = await waitFor('the overlay drawn in the portal picture', async () => {
          const p = session.portalPicture();
          return differences(p, overlay, true, pattern).count > (overlay.width * overlay.height) / 2 ? p : undefined;
        });
        assert.deepEqual([portal.width, portal.height], [1920, 1080]);

        const reply = await program.ok('capture_fullscreen');
        assert.equal(reply.method, 'fullscreen');
        const own = readPng(reply.data);
        assert.deepEqual([own.width, own.height], [1920, 1080]);
        const beneath = differences(own, overlay, true, pattern);
        assert.equal(beneath.count, 0, `where the overlay is: ${beneath.first}`);
        const elsewhere = differences(own, overlay, false, (x, y) => rgbAt(portal, x, y));
        assert.equal(elsewhere.count, 0, `outside the overlay: ${elsewhere.first}`);
        // Shown again once the picture is taken (where, the compositor decides: sway places
        // a window that comes back anew).
        assert.equal((await overlayOnXwayland(session)).id, overlay.id);
        // The portal's picture is the program's to remove.
        assert.deepEqual(
          fs.readdirSync(path.join(session.dir, 'tmp')).filter((f) => f.endsWith('.png')),
          [],
        );
      });

      await test("XWayland's windows are listed and captured, the native ones are not listed", async () => {
        const x11 = session.spawn([
          session.bin('x11'),
          '300',
          '200',
          '320',
          '200',
          String(XWAYLAND_TAG),
          'xwayland pattern',
        ]);
        const listed = await waitFor('the XWayland window in the list', async () => {
          const windows = await program.ok('list_windows');
          return windows.some((w) => w.title === 'xwayland pattern') ? windows : undefined;
        });
        assert.deepEqual(
          listed.map((w) => w.title),
          ['xwayland pattern'],
        );
        const shot = readPng((await program.ok('capture_window', { windowId: listed[0].id })).data);
        assert.deepEqual([shot.width, shot.height], [320, 200]);
        const off = differences(shot, { x: 0, y: 0, width: 320, height: 200 }, true, (x, y) => [
          x & 0xff,
          y & 0xff,
          XWAYLAND_TAG,
        ]);
        assert.equal(off.count, 0, off.first);
        x11.stdin.end();
        await waitFor('the XWayland window to go', async () =>
          session.views().some((v) => v.name === 'xwayland pattern') ? undefined : true,
        );
      });

      await test('the native Wayland backend starts when the setting is on', async () => {
        const settings = await program.ok('read_settings');
        settings.ui.useNativeWayland = true;
        await program.ok('persist_settings', { settings });
        // The next start must not find this one still running (it would hand over to it).
        const { pid } = session.views().find((v) => v.name === 'Tindrel');
        await program.close();
        await waitFor('the first program to end', async () => !fs.existsSync(`/proc/${pid}`) || undefined);
        program = await launchInSession(session);
        const caps = await program.ok('get_platform_capabilities');
        assert.equal(caps.currentBackend, 'wayland');
        assert.equal(caps.displayServer, 'wayland');
        assert.equal(caps.supportsAlwaysOnTop, false);
        const view = await waitFor('the overlay as a native view of sway', async () =>
          session.views().find((v) => v.name === 'Tindrel' && v.shell === 'xdg_shell'),
        );
        assert.equal(
          session.views().filter((v) => v.name === 'Tindrel' && v.shell === 'xwayland').length,
          0,
          'no XWayland window of the overlay',
        );
        // Its own captures leave it out too: taken off the screen for the portal's picture.
        await waitFor('the native overlay drawn', async () => {
          const portal = session.portalPicture();
          return differences(portal, view.rect, true, pattern).count > (view.rect.width * view.rect.height) / 2
            ? true
            : undefined;
        });
        const own = readPng((await program.ok('capture_fullscreen')).data);
        const beneath = differences(own, view.rect, true, pattern);
        assert.equal(beneath.count, 0, `where the overlay is: ${beneath.first}`);
      });
    } finally {
      await program.close();
    }
  } finally {
    await session.stop();
  }
}
