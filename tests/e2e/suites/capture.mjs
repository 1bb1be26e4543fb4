// Screen and window capture and the overlay's window controls on X11, under openbox, against
// windows with a known picture drawn by tests/x11_pattern.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { rejectionOf, revealedOverlayId, test, waitFor, withProgram } from '../harness.mjs';
import { readPng } from '../png.mjs';
import { startDesktop } from '../scenario-helpers.mjs';

const patternProgram = path.resolve(
  path.dirname(process.env.TINDREL_E2E_APP),
  '../tests/x11_pattern/tindrel_x11_pattern',
);

function x(cmd, ...args) {
  return execFileSync(cmd, args, { encoding: 'utf8' });
}

// RGBA, 8 bits, not interlaced, no colour profile: what the capture commands write.
function decodePng(base64) {
  const img = readPng(base64);
  assert.equal(img.channels, 4, 'colour type RGBA');
  for (const type of ['iCCP', 'sRGB', 'eXIf']) assert.ok(!img.chunks.includes(type), `no ${type} chunk`);
  return img;
}

// Pixel (x, y) of a pattern window with tag t is (x mod 256, y mod 256, t).
function showsPattern(img, ix, iy, w, h, tag) {
  for (let y = 0; y < h; y += 7) {
    for (let xx = 0; xx < w; xx += 5) {
      const o = ((iy + y) * img.width + ix + xx) * 4;
      const got = [img.pixels[o], img.pixels[o + 1], img.pixels[o + 2], img.pixels[o + 3]];
      const want = [xx & 255, y & 255, tag, 255];
      if (got.join() !== want.join()) return `pixel (${xx}, ${y}) is ${got} instead of ${want}`;
    }
  }
  return true;
}

function absolutePosition(id) {
  const info = x('xwininfo', '-id', String(id));
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]),
  };
}

function netWmState(id) {
  return x('xprop', '-id', String(id), '_NET_WM_STATE');
}

// A window of tests/x11_pattern: its id, and `stop`, which resolves once it is gone.
export async function startPattern(args) {
  const child = spawn(patternProgram, args.map(String), { stdio: ['pipe', 'pipe', 'inherit'] });
  const id = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(Number(out.trim()));
    });
    child.on('exit', (code) => reject(new Error(`pattern program ended with ${code}`)));
  });
  const gone = new Promise((r) => child.once('exit', r));
  return {
    id,
    stop: () => {
      child.stdin.end();
      return gone;
    },
  };
}

export default async function capture(driver) {
  const desktop = await startDesktop();
  const patterns = [];
  try {
    const plain = await startPattern([200, 150, 320, 200, 11, 'Pattern — plain']);
    const scripts = await startPattern([260, 420, 300, 200, 12, 'Grüße 東京 مرحبا Ελληνικά 🎉']);
    const latin1 = await startPattern([1300, 100, 300, 200, 13, '', '--latin1', '436166e9206372e86d65']);
    const tiny = await startPattern([900, 600, 60, 60, 14, 'Tiny']);
    const edge = await startPattern([1750, 700, 300, 200, 15, 'Off the edge']);
    patterns.push(plain, scripts, latin1, tiny, edge);

    await withProgram(driver, async (session) => {
      // Key order as the page receives it (WebDriver's own serialisation does not keep it).
      const keysOf = async (name, pick = 'v') => {
        const r = await session.runAsync(
          `const v = await window.__TINDREL__.invoke(args[0], {});
          return JSON.stringify(Object.keys(${pick}));`,
          name,
        );
        assert.equal(r.ok, true, r.value);
        return JSON.parse(r.value);
      };
      const ok = async (name, args = {}) => {
        const r = await session.invoke(name, args);
        assert.equal(r.ok, true, `${name}: ${r.value}`);
        return r.value;
      };

      await test('list_screens names the one 1920x1080 display', async () => {
        const screens = await ok('list_screens');
        assert.equal(screens.length, 1);
        assert.deepEqual([screens[0].x, screens[0].y, screens[0].width, screens[0].height], [0, 0, 1920, 1080]);
        assert.deepEqual(await keysOf('list_screens', 'v[0]'), ['id', 'x', 'y', 'width', 'height', 'is_primary']);
      });

      await test('list_windows lists titled windows in every script and leaves out tiny ones', async () => {
        const list = await waitFor('the windows to be managed', async () => {
          const l = await ok('list_windows');
          return [plain, scripts, latin1, edge].every((p) => l.some((w) => w.id === p.id && w.height > 200))
            ? l
            : undefined;
        });
        const byId = new Map(list.map((w) => [w.id, w]));
        assert.equal(byId.get(plain.id).title, 'Pattern — plain');
        assert.equal(byId.get(scripts.id).title, 'Grüße 東京 مرحبا Ελληνικά 🎉');
        assert.equal(byId.get(latin1.id).title, 'Café crème');
        assert.equal(byId.get(plain.id).app_name, 'Pattern');
        assert.equal(byId.has(tiny.id), false);
        // The overlay itself is never offered as a capture target.
        const overlayId = await revealedOverlayId();
        assert.deepEqual(
          list.filter((w) => w.id === overlayId || w.title === 'Tindrel'),
          [],
        );
        assert.deepEqual(await keysOf('list_windows', 'v[0]'), [
          'id',
          'title',
          'app_name',
          'x',
          'y',
          'width',
          'height',
        ]);
      });

      await test("capture_window returns the window's exact picture", async () => {
        const r = await ok('capture_window', { windowId: plain.id });
        assert.equal(r.method, 'window');
        const img = decodePng(r.data);
        assert.deepEqual([img.width, img.height, r.width, r.height], [320, 200, 320, 200]);
        assert.equal(showsPattern(img, 0, 0, 320, 200, 11), true);
      });

      await test('capture_fullscreen shows the pattern where the window is', async () => {
        const r = await ok('capture_fullscreen');
        assert.equal(r.method, 'fullscreen');
        const img = decodePng(r.data);
        assert.deepEqual([img.width, img.height], [1920, 1080]);
        const at = absolutePosition(latin1.id);
        assert.equal(showsPattern(img, at.x, at.y, 300, 200, 13), true);
      });

      await test('a window that cannot be read directly is cut out of the display', async () => {
        const list = await ok('list_windows');
        const entry = list.find((w) => w.id === edge.id);
        const r = await ok('capture_window', { windowId: edge.id });
        assert.equal(r.method, 'window-fallback');
        assert.deepEqual([r.width, r.height], [1920 - entry.x, entry.height]);
        // A minimised window is not on the screen: its place shows another one.
        x('xdotool', 'windowminimize', String(scripts.id));
        await waitFor('the window to be iconified', async () =>
          /IsUnMapped/.test(x('xwininfo', '-id', String(scripts.id))) ? true : undefined,
        );
        assert.equal(
          (await ok('list_windows')).some((w) => w.id === scripts.id),
          false,
        );
        assert.equal(
          await rejectionOf(session, 'capture_window', { windowId: scripts.id }),
          `Window ${scripts.id} is not visible (minimised or on another workspace)`,
        );
        // A window closed after it was listed (until the manager lets go of it, the fallback
        // may still find it in the list and fail on its geometry).
        tiny.stop();
        const message = await waitFor('the closed window to go', async () => {
          const r = await session.invoke('capture_window', { windowId: tiny.id });
          return !r.ok && r.value.includes('not found') ? r.value : undefined;
        });
        assert.equal(message, `Window with ID ${tiny.id} not found`);
      });

      const mainId = await revealedOverlayId();

      await test("the program's own captures leave the overlay out while exclusion is on", async () => {
        const overlay = absolutePosition(mainId);
        const beneath = await startPattern([overlay.x + 40, overlay.y + 120, 300, 200, 16, 'Beneath the overlay']);
        patterns.push(beneath);
        await waitFor('the window to be shown', async () =>
          /IsViewable/.test(x('xwininfo', '-id', String(beneath.id))) ? true : undefined,
        );
        const at = absolutePosition(beneath.id);
        const shown = await waitFor('the pattern beneath the overlay in a capture', async () => {
          const img = decodePng((await ok('capture_fullscreen')).data);
          return showsPattern(img, at.x, at.y, 300, 200, 16) === true ? img : undefined;
        });
        assert.ok(shown);
        assert.match(x('xwininfo', '-id', String(mainId)), /IsViewable/, 'the overlay is shown again');
        // With exclusion off the overlay is in the picture, over the pattern.
        assert.equal(await ok('set_windows_anti_capture', { enabled: false }), null);
        const covered = decodePng((await ok('capture_fullscreen')).data);
        assert.notEqual(showsPattern(covered, at.x, at.y, 300, 200, 16), true);
        await rejectionOf(session, 'set_windows_anti_capture', { enabled: true });
        beneath.stop();
      });

      await test('always-on-top and focus show in _NET_WM_STATE', async () => {
        assert.equal(await ok('set_always_on_top', { alwaysOnTop: false }), null);
        await waitFor('ABOVE to go', async () =>
          !netWmState(mainId).includes('_NET_WM_STATE_ABOVE') ? true : undefined,
        );
        assert.equal(await ok('set_always_on_top', { alwaysOnTop: true }), null);
        await waitFor('ABOVE to come', async () =>
          netWmState(mainId).includes('_NET_WM_STATE_ABOVE') ? true : undefined,
        );
        x('xdotool', 'windowactivate', String(plain.id));
        assert.equal(await ok('bring_to_focus'), null);
        await waitFor('the overlay to be active', async () =>
          x('xprop', '-root', '_NET_ACTIVE_WINDOW').includes(`0x${mainId.toString(16)}`) ? true : undefined,
        );
        assert.ok(netWmState(mainId).includes('_NET_WM_STATE_ABOVE'));
      });

      await test('geometry is saved and applied; the reply carries the opacity', async () => {
        assert.equal(await ok('save_window_geometry', { x: 100, y: 80, width: 420, height: 640 }), null);
        const settings = await ok('read_settings');
        assert.deepEqual(
          [settings.ui.windowX, settings.ui.windowY, settings.ui.windowWidth, settings.ui.windowHeight],
          [100, 80, 420, 640],
        );
        assert.equal(await ok('save_window_geometry', { x: 0, y: 0, width: 100, height: 100 }), null);
        assert.equal((await ok('read_settings')).ui.windowWidth, 420);
        assert.deepEqual(await ok('apply_window_settings'), [true, 0.29999999999999993]);
        await waitFor('the window to take the size', async () => {
          const s = (await ok('plugin:window|inner_size')).width;
          return s === 420 ? true : undefined;
        });
      });

      await test('a move and a resize by the window manager are saved as the geometry', async () => {
        const id = String(mainId);
        x('xdotool', 'windowmove', id, '260', '140');
        x('xdotool', 'windowsize', id, '460', '600');
        const ui = await waitFor('the geometry in the settings', async () => {
          const s = (await ok('read_settings')).ui;
          return s.windowWidth === 460 && s.windowHeight === 600 && s.windowX !== 100 ? s : undefined;
        });
        // The outer position: the frame openbox draws sits above and left of the window itself.
        const frame = await ok('plugin:window|outer_position');
        assert.deepEqual([ui.windowX, ui.windowY], [frame.x, frame.y]);
      });

      await test('capabilities and capture exclusion are honest about X11', async () => {
        const caps = await ok('get_platform_capabilities');
        assert.equal(caps.displayServer, 'x11');
        assert.equal(caps.currentBackend, 'x11');
        assert.deepEqual(await keysOf('get_platform_capabilities'), [
          'supportsAlwaysOnTop',
          'displayServer',
          'desktop',
          'alwaysOnTopWorkaround',
          'waylandAvailable',
          'currentBackend',
        ]);
        assert.equal(
          await rejectionOf(session, 'set_windows_anti_capture', { enabled: true }),
          'capture exclusion is not supported on X11',
        );
        assert.equal(await ok('set_windows_anti_capture', { enabled: false }), null);
        assert.equal(await ok('set_window_transparency', { transparency: 6 }), 0.3999999999999999);
      });
    });
  } finally {
    // Later suites start from the default settings.
    fs.rmSync(path.join(process.env.XDG_CONFIG_HOME, 'tindrel', 'tindrel-ai', 'config', 'settings.json'), {
      force: true,
    });
    for (const p of patterns) p.stop();
    await desktop.stop();
  }
}
