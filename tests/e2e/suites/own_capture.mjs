// The program's own full-screen captures leave the overlay out in each set-up a user may run:
// a window manager, a window manager with a compositing manager (which draws the screen in
// its own time), and no manager at all, with only the root window's background beneath.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, test, waitFor } from '../harness.mjs';
import { readPng } from '../png.mjs';
import { settingsLoaded, startDesktop } from '../scenario-helpers.mjs';
import { windowNamed } from '../x-windows.mjs';
import { startPattern } from './capture.mjs';

const testClient = path.resolve(path.dirname(process.env.TINDREL_E2E_APP), '../tests/x11_test_client/x11_test_client');
const x = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8' });
const ROOT = [0x33, 0x66, 0x99];

// The page's script: the opaque background colour painted at a point, as rrggbb, or null.
const PAINTED_AT = `
  const channels = (text) => {
    let m = /^rgba?\\((\\d+), (\\d+), (\\d+)(?:, ([\\d.]+))?\\)$/.exec(text);
    if (m) return { rgb: m.slice(1, 4).map(Number), alpha: m[4] === undefined ? 1 : Number(m[4]) };
    m = /^color\\(srgb ([\\d.]+) ([\\d.]+) ([\\d.]+)(?: \\/ ([\\d.]+))?\\)$/.exec(text);
    if (m) return { rgb: m.slice(1, 4).map((v) => Math.round(Number(v) * 255)), alpha: m[4] === undefined ? 1 : Number(m[4]) };
    return null;
  };
  for (let e = document.elementFromPoint(arguments[0], arguments[1]); e; e = e.parentElement) {
    const c = channels(getComputedStyle(e).backgroundColor);
    if (!c || c.alpha === 0) continue;
    return c.alpha === 1 ? c.rgb.map((v) => v.toString(16).padStart(2, '0')).join('') : null;
  }
  return null;`;

function geometry(id) {
  const info = x('xwininfo', '-id', String(id));
  const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: n('Absolute upper-left X'), y: n('Absolute upper-left Y'), width: n('Width'), height: n('Height') };
}

// How many pixels of the area differ from `want(px, py)` (the area's own coordinates), and the first.
function mismatches(img, area, want) {
  let count = 0;
  let first;
  for (let y = 0; y < area.height; y++) {
    for (let xx = 0; xx < area.width; xx++) {
      const o = ((area.y + y) * img.width + area.x + xx) * 4;
      const got = [img.pixels[o], img.pixels[o + 1], img.pixels[o + 2]];
      const w = want(xx, y);
      if (got[0] !== w[0] || got[1] !== w[1] || got[2] !== w[2]) {
        count++;
        first ??= `(${xx}, ${y}) is ${got} instead of ${w}`;
      }
    }
  }
  return count ? `${count} of ${area.width * area.height} pixels differ; ${first}` : true;
}

const setups = [
  { name: 'under openbox', desktop: {}, beneath: 'window' },
  { name: 'under openbox with xcompmgr', desktop: { compositor: true }, beneath: 'window' },
  { name: 'with no window manager, over the bare root', desktop: null, beneath: 'root' },
];

export default async function ownCapture(driver) {
  // A client for the whole suite: the server resets the root's background when its last client goes.
  const keeper = await startPattern([0, 0, 10, 10, 0, 'Keeps the server', '--unmapped']);
  try {
    await eachSetup(driver);
  } finally {
    await keeper.stop();
  }
}

async function eachSetup(driver) {
  for (const setup of setups) {
    await test(`the program's own full-screen captures leave the overlay out ${setup.name}`, async () => {
      x(testClient, 'root', '336699');
      const desktop = setup.desktop ? await startDesktop(setup.desktop) : undefined;
      let session;
      let beneath;
      try {
        session = await launch(driver);
        await settingsLoaded(session);
        await waitFor('the overlay shown', async () =>
          (await session.invoke('plugin:window|is_visible', {})).value === true ? true : undefined,
        );
        const mainId = await windowNamed('the overlay on screen', '^Tindrel$');
        const overlay = geometry(mainId);
        // A point of the overlay clear of the pattern: it must look the same after the captures.
        const mark = [overlay.x + Math.floor(overlay.width / 2), overlay.y + 60];
        // A compositing manager draws the window in its own time, first without the page's
        // colours: the mark is read once the screen shows there the colour the page paints.
        const shown = await session.run(PAINTED_AT, mark[0] - overlay.x, mark[1] - overlay.y);
        assert.match(String(shown), /^[0-9a-f]{6}$/, 'the page paints an opaque colour at the mark');
        await waitFor('the overlay drawn', async () =>
          x(testClient, 'pixel', ...mark.map(String)).trim() === shown ? true : undefined,
        );
        let area;
        let want;
        if (setup.beneath === 'window') {
          beneath = await startPattern([overlay.x + 40, overlay.y + 120, 300, 200, 21, 'Beneath the overlay']);
          await waitFor('the pattern shown', async () =>
            /IsViewable/.test(x('xwininfo', '-id', String(beneath.id))) ? true : undefined,
          );
          area = { ...geometry(beneath.id) };
          want = (px, py) => [px & 255, py & 255, 21];
          // The pattern is drawn (the manager frames it first): the overlay is still above it.
          assert.ok(
            area.x >= overlay.x && area.x + area.width <= overlay.x + overlay.width,
            'the pattern lies under the overlay',
          );
        } else {
          area = overlay;
          want = () => ROOT;
        }
        // Every capture on its own, the first one included: no retries.
        for (let i = 0; i < 3; i++) {
          const r = await session.invoke('capture_fullscreen', {});
          assert.equal(r.ok, true, r.value);
          const img = readPng(r.value.data);
          assert.deepEqual([img.width, img.height], [1920, 1080]);
          assert.equal(mismatches(img, area, want), true, `capture ${i + 1}`);
        }
        assert.match(x('xwininfo', '-id', String(mainId)), /IsViewable/, 'the overlay is shown again');
        await waitFor('the overlay drawn again', async () =>
          x(testClient, 'pixel', ...mark.map(String)).trim() === shown ? true : undefined,
        );
        const log = fs.readFileSync(path.join(process.env.TINDREL_E2E_STATE, 'app.log'), 'utf8');
        assert.doesNotMatch(log, /overlay may show in this capture/);
      } finally {
        if (beneath) await beneath.stop();
        if (session) await session.close();
        if (desktop) await desktop.stop();
      }
    });
  }
}
