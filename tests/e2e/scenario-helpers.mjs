// Pieces shared by the solve scenarios: a light desktop (window manager, compositor), a problem
// shown as a picture in its own X window, the X clipboard, the user's keys, the page's visible
// state, and pictures of the real screen read back as pixels.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { buildTree, state } from './harness.mjs';
import { readPng } from './png.mjs';
import { HANG_GUARD_MS, TestTimeout } from '../hang-guard.mjs';
import { sleep, waitFor } from './webdriver.mjs';
import { searchWindows, visibleWindows, windowNamed } from './x-windows.mjs';

export const artefacts = process.env.TINDREL_E2E_ARTEFACTS || path.resolve('build-e2e-shots');
const testClient = () => path.join(buildTree(), 'tests/x11_test_client/x11_test_client');
const font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

export const run = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8' });

// A child that ends with the scenario; `stop` waits for it to be gone.
function child(cmd, args) {
  const p = spawn(cmd, args, { stdio: ['pipe', 'ignore', 'pipe'] });
  let said = '';
  p.stderr.on('data', (d) => {
    said = (said + d).slice(-4000);
  });
  const gone = new Promise((r) => p.once('exit', r));
  // 'close' comes after the last of its output, which can follow 'exit'.
  let closed = false;
  p.once('close', () => (closed = true));
  return {
    process: p,
    // Once it has ended: why, with what it said (openbox also writes to its log file).
    ended() {
      if (!closed) return undefined;
      const log = path.join(process.env.XDG_CACHE_HOME || '', cmd, `${cmd}.log`);
      const logged = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim() : '';
      return `${cmd} ended (${p.exitCode ?? p.signalCode}): ${[said.trim(), logged].filter(Boolean).join('\n') || 'it said nothing'}`;
    },
    async stop() {
      if (p.exitCode === null && p.signalCode === null) p.kill('SIGTERM');
      await gone;
    },
  };
}

// What the display's server wrote (tests/e2e/with-display keeps its log in the state folder), to
// tell a server that ended from a client that could not reach it.
function xServerSaid() {
  const log = path.join(state, 'xvfb.log');
  const said = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim() : '';
  return `the X server ${run('sh', '-c', 'xdpyinfo >/dev/null 2>&1 && echo answers || echo does not answer').trim()}; it said: ${said || 'nothing'}`;
}

// openbox, and xcompmgr when the picture's transparency matters.
export async function startDesktop({ compositor = false } = {}) {
  const wm = child('openbox', ['--sm-disable']);
  const parts = [wm];
  const up = await waitFor(
    'openbox',
    async () =>
      wm.ended() ?? (/window id # 0x/.test(run('xprop', '-root', '_NET_SUPPORTING_WM_CHECK')) ? true : undefined),
  );
  if (up !== true) throw new Error(`${up}\n${xServerSaid()}`);
  if (compositor) {
    // xcompmgr says nothing once it runs; it names the window that holds the compositor's
    // selection, and ends at once when another compositor holds the screen.
    const c = child('xcompmgr', []);
    parts.push(c);
    await waitFor('xcompmgr', async () =>
      c.process.exitCode !== null || searchWindows('--name', '^xcompmgr$').length > 0 ? true : undefined,
    );
    assert.equal(c.process.exitCode, null, 'xcompmgr ended at start');
  }
  await sleep(300);
  return { stop: () => Promise.all(parts.reverse().map((p) => p.stop())) };
}

// The problem's text drawn as a picture (black on white, like a problem page) and shown in an
// X window at (x, y). Returns the window's id and geometry.
export async function showProblemPicture(text, { x = 60, y = 80, width = 900, title = 'Problem' } = {}) {
  const file = path.join(state, `${title.replace(/\W+/g, '-')}.png`);
  execFileSync('convert', [
    '-size',
    `${width}x`,
    '-background',
    'white',
    '-fill',
    '#111111',
    '-font',
    font,
    '-pointsize',
    '22',
    `caption:${text}`,
    '-bordercolor',
    'white',
    '-border',
    '24',
    file,
  ]);
  const viewer = child('display', ['-title', title, '-geometry', `+${x}+${y}`, file]);
  const id = await windowNamed('the problem window', `^${title}$`);
  return { id, file, stop: viewer.stop };
}

// Owns the X clipboard with `text` until the returned function is called.
export function ownClipboard(text) {
  const p = spawn('xclip', ['-selection', 'clipboard', '-loops', '0', '-quiet'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  p.stdin.end(text);
  return () => p.kill('SIGTERM');
}

// Fake keys for both providers, saved the way the settings panel saves them.
export const KEYS = { claude: 'sk-ant-e2e-solve-0123456789', openai: 'sk-e2e-solve-0123456789abcdef' };
export async function saveKeys(session) {
  assert.deepEqual(await session.invoke('save_claude_api_key', { apiKey: KEYS.claude }), { ok: true, value: null });
  assert.deepEqual(await session.invoke('save_api_key', { apiKey: KEYS.openai }), { ok: true, value: null });
}
export async function forgetKeys(session) {
  await session.invoke('delete_claude_api_key', {});
  await session.invoke('delete_api_key', {});
}

// What the user sees of the flow: state, status line, dialog, answer sections.
const PAGE_STATE = `(() => {
  const dialog = document.querySelector('.error-dialog');
  const text = (sel) => document.querySelector(sel)?.textContent ?? null;
  return {
    workflow: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') ?? null,
    status: text('.status-text') ?? '',
    statusLevel: (document.querySelector('.status-bar')?.className.match(/status-(\\w+)$/) ?? [])[1] ?? null,
    figure: text('.status-figure'),
    dialog: dialog ? dialog.querySelector('.error-dialog-message')?.textContent ?? '' : null,
    ready: text('.badge-ready'),
    iterations: text('.badge-iterations'),
    sections: Array.from(document.querySelectorAll('.solution-panel [data-section]')).map((s) => s.getAttribute('data-section')),
  };
})()`;
export const pageState = (session) => session.run(`return ${PAGE_STATE};`);

// A status that lasts only while a reply is on its way may be over before a poll sees it: an
// observer installed before the action records the page as it last was while the status line
// read `status`, with the text (or an attribute) of more elements: { name: [selector, attribute?] }.
export async function recordAtStatus(session, status, more = {}) {
  const r = await session.runAsync(
    `
    const rec = window.__atStatus = { state: null, over: false };
    const look = () => {
      if (document.querySelector('.status-text')?.textContent !== args[0]) {
        if (rec.state) {
          rec.over = true;
          observer.disconnect();
        }
        return;
      }
      const state = ${PAGE_STATE};
      for (const [name, [selector, attribute]] of Object.entries(args[1])) {
        const e = document.querySelector(selector);
        state[name] = !e ? null : attribute ? e.getAttribute(attribute) : e.textContent;
      }
      rec.state = state;
    };
    const observer = new MutationObserver(look);
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });
    look();
    return true;`,
    status,
    more,
  );
  assert.equal(r.ok, true, r.value);
}
// The state recordAtStatus recorded, once the status has moved on; a dialog that opens
// meanwhile fails at once.
export const recordedAtStatus = (session, what) =>
  waitForPage(
    session,
    what,
    async () => (await session.run('return window.__atStatus.over ? window.__atStatus.state : null')) ?? undefined,
  );

// Polls the page until `pick(state)` gives a value; a dialog that opens meanwhile fails at once.
export async function waitForPage(session, what, pick) {
  const deadline = Date.now() + HANG_GUARD_MS;
  for (;;) {
    const s = await pageState(session);
    if (s.dialog !== null)
      throw new Error(`waiting for ${what}, a dialog opened: "${s.dialog}"; page: ${JSON.stringify(s)}`);
    const v = await pick(s);
    if (v) return v;
    if (Date.now() > deadline) throw new TestTimeout(`timed out waiting for ${what}; page: ${JSON.stringify(s)}`);
    await sleep(30);
  }
}

// A window's place on screen, as a region of a full-screen picture.
export function windowRegion(id) {
  const info = run('xwininfo', '-id', String(id));
  const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: n('Absolute upper-left X'), y: n('Absolute upper-left Y'), width: n('Width'), height: n('Height') };
}

// The POST requests seen on `path` (the model calls, not a connection warm-up), once there are
// at least `count`.
export const postsOn = async (fake, path) => (await fake.requests(path)).filter((r) => r.method === 'POST');
export function requestsOn(fake, path, count = 1) {
  return waitFor(`${count} request(s) on ${path}`, async () => {
    const r = await postsOn(fake, path);
    return r.length >= count ? r : undefined;
  });
}

// Records in the page, as they happen, the chunks of `event` (arrival time and size), every
// text the streamed view shows in `selector` (a code block: its code), the view around it when
// it first came up, and every status line and progress figure;
// `streamRecord` reads them back.
export async function recordStream(session, event, selector) {
  const r = await session.runAsync(
    `
    const rec = window.__stream = { chunks: [], shown: [], statuses: [], figures: [] };
    await window.__TINDREL__.listen(args[0], (e) => rec.chunks.push({ t: performance.now(), n: e.payload.content.length }));
    const look = () => {
      const el = document.querySelector(args[1]);
      // A code block's lines without their numbers; any other element's text as shown.
      const text = !el ? null : el.tagName === 'PRE'
        ? Array.from(el.querySelectorAll('.token-line'), (l) => (l.lastElementChild?.textContent ?? '').replace(/\\n$/, '')).join('\\n')
        : el.innerText;
      if (text !== null && text !== rec.shown[rec.shown.length - 1]) rec.shown.push(text);
      // What surrounded the streamed view when it first came up.
      if (text !== null && !rec.first) {
        rec.first = {
          workflow: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state'),
          badge: document.querySelector('.badge-generating')?.textContent ?? null,
          status: document.querySelector('.status-text')?.textContent ?? null,
          figure: document.querySelector('.status-figure')?.textContent ?? null,
        };
      }
      const status = document.querySelector('.status-text')?.textContent;
      if (status && status !== rec.statuses[rec.statuses.length - 1]) rec.statuses.push(status);
      const figure = document.querySelector('.status-figure')?.textContent;
      if (figure && figure !== rec.figures[rec.figures.length - 1]) rec.figures.push(figure);
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;`,
    event,
    selector,
  );
  assert.equal(r.ok, true, r.value);
}
export const streamRecord = (session) => session.run('return window.__stream');

export async function settingsLoaded(session) {
  await waitFor('the settings', async () =>
    (await pageState(session)).status === 'Settings loaded successfully' ? true : undefined,
  );
  await waitFor('the reveal', async () =>
    (await session.run('return document.documentElement.style.opacity')) === '1' ? true : undefined,
  );
}

// The overlay's X window on screen.
export function overlayGeometry() {
  const [id] = searchWindows('--onlyvisible', '--name', '^Tindrel$');
  assert.ok(id, `no overlay on screen; the visible windows: ${visibleWindows()}`);
  return { id, ...windowRegion(id) };
}

// An element's box in screen pixels (the page fills the borderless window, one device pixel a CSS pixel).
export async function screenRect(session, selector) {
  const r = await session.run(
    `const e = document.querySelector(arguments[0]);
    if (!e) return null;
    const b = e.getBoundingClientRect();
    return { x: b.left, y: b.top, width: b.width, height: b.height, ratio: window.devicePixelRatio };`,
    selector,
  );
  assert.ok(r, `no ${selector} on the page`);
  assert.equal(r.ratio, 1);
  const w = overlayGeometry();
  const x = Math.max(0, Math.round(w.x + r.x));
  const y = Math.max(0, Math.round(w.y + r.y));
  return {
    x,
    y,
    width: Math.min(Math.round(r.width), w.x + w.width - x),
    height: Math.min(Math.round(r.height), w.y + w.height - y),
  };
}

// The whole screen as the X server shows it (through the compositor when one runs): RGB.
export function grabScreen() {
  const file = path.join(state, 'screen.ppm');
  execFileSync(testClient(), ['shot', file]);
  const buf = fs.readFileSync(file);
  const m = /^P6\n(\d+) (\d+)\n255\n/.exec(buf.subarray(0, 32).toString('latin1'));
  return { width: Number(m[1]), height: Number(m[2]), pixels: buf.subarray(m[0].length) };
}

// The screen lags the page by a few frames under Xvfb, by seconds on a loaded machine: grabs
// until `probe(picture)` holds.
export async function waitForScreen(what, probe) {
  const deadline = Date.now() + HANG_GUARD_MS;
  let detail;
  for (;;) {
    const shot = grabScreen();
    detail = await probe(shot);
    if (detail === true) return shot;
    if (Date.now() > deadline) {
      const file = savePicture(shot, `failed-${what.replace(/\W+/g, '-')}.png`);
      throw new TestTimeout(`the screen did not show ${what}: ${detail} (the last picture: ${file})`);
    }
    await sleep(150);
  }
}

// The screen once `region` of it has held still over three grabs in a row: the page's
// painting has caught up with its DOM.
export async function settledScreen(what, region) {
  let last;
  let still = 0;
  return waitForScreen(what, (shot) => {
    const now = crop(shot, region);
    still = last && now.pixels.equals(last.pixels) ? still + 1 : 0;
    last = now;
    return still >= 2 || `held still over ${still + 1} grabs`;
  });
}

export function crop(img, r) {
  const out = Buffer.alloc(r.width * r.height * 3);
  for (let y = 0; y < r.height; y++) {
    img.pixels.copy(
      out,
      y * r.width * 3,
      ((r.y + y) * img.width + r.x) * 3,
      ((r.y + y) * img.width + r.x + r.width) * 3,
    );
  }
  return { width: r.width, height: r.height, pixels: out };
}

// Share of pixels that differ by more than a little in some channel between two same-sized crops.
export function changedShare(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height]);
  let changed = 0;
  for (let i = 0; i < a.pixels.length; i += 3) {
    if (
      Math.abs(a.pixels[i] - b.pixels[i]) > 24 ||
      Math.abs(a.pixels[i + 1] - b.pixels[i + 1]) > 24 ||
      Math.abs(a.pixels[i + 2] - b.pixels[i + 2]) > 24
    )
      changed++;
  }
  return changed / (a.width * a.height);
}

// Pixels within `tolerance` of an [r, g, b] colour.
export function pixelsOfColour(img, [r, g, b], tolerance = 10) {
  let n = 0;
  for (let i = 0; i < img.pixels.length; i += 3) {
    if (
      Math.abs(img.pixels[i] - r) <= tolerance &&
      Math.abs(img.pixels[i + 1] - g) <= tolerance &&
      Math.abs(img.pixels[i + 2] - b) <= tolerance
    )
      n++;
  }
  return n;
}

// [r, g, b] of a computed CSS colour.
export function rgbOf(colour) {
  let m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)/.exec(colour);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3])];
  m = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)/.exec(colour);
  if (m) return [m[1], m[2], m[3]].map((c) => Math.round(Number(c) * 255));
  throw new Error(`unreadable colour ${colour}`);
}

// Writes an RGB crop as a PNG (8-bit RGB, no filter) into the artefact folder; returns its path.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
export function savePicture(img, name) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0);
  ihdr.writeUInt32BE(img.height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc((img.width * 3 + 1) * img.height);
  for (let y = 0; y < img.height; y++)
    img.pixels.copy(raw, y * (img.width * 3 + 1) + 1, y * img.width * 3, (y + 1) * img.width * 3);
  fs.mkdirSync(artefacts, { recursive: true });
  const file = path.join(artefacts, name);
  fs.writeFileSync(
    file,
    Buffer.concat([
      Buffer.from('\x89PNG\r\n\x1a\n', 'binary'),
      chunk('IHDR', ihdr),
      chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  );
  return file;
}

// The overlay as the screen shows it, saved as an artefact. The picture comes from the X server, not
// from WebDriver's screenshot, which waits for a frame WebKit did not always present on a loaded machine.
export function saveOverlayPicture(name) {
  const screen = grabScreen();
  const o = overlayGeometry();
  const x = Math.max(0, o.x);
  const y = Math.max(0, o.y);
  const width = Math.min(screen.width, o.x + o.width) - x;
  const height = Math.min(screen.height, o.y + o.height) - y;
  return savePicture(crop(screen, { x, y, width, height }), name);
}

// Width, height, bit depth and colour type of a PNG given as Base64 (the picture sent to a model).
export function pngHeader(base64) {
  const head = Buffer.from(base64.slice(0, 44), 'base64');
  assert.equal(head.subarray(0, 8).toString('binary'), '\x89PNG\r\n\x1a\n', 'a PNG signature');
  assert.equal(head.subarray(12, 16).toString('ascii'), 'IHDR');
  return { width: head.readUInt32BE(16), height: head.readUInt32BE(20), bitDepth: head[24], colourType: head[25] };
}

// The full PNG as RGB, the form the screen grabs have.
export function decodePng(base64) {
  const { width, height, channels, pixels } = readPng(base64);
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < pixels.length; i += channels, j += 3) pixels.copy(rgb, j, i, i + 3);
  return { width, height, pixels: rgb };
}

// The body of a recorded request as JSON.
export const bodyOf = (request) => JSON.parse(request.body);

// Starts collecting the page's "hotkey-triggered" payloads.
export async function listenForHotkeys(session) {
  const r = await session.runAsync(`
    window.__hotkeys = [];
    await window.__TINDREL__.listen('hotkey-triggered', (e) => window.__hotkeys.push(e.payload));
    return true;`);
  assert.equal(r.ok, true, r.value);
}

// The payloads collected so far, once there are at least `count`.
export async function hotkeysSeen(session, count) {
  return waitFor(
    `${count} hotkey events`,
    async () => {
      const seen = await session.run('return window.__hotkeys');
      return seen.length >= count ? seen : undefined;
    },
    { every: 20 },
  );
}

// The payloads collected so far, and collecting anew.
export async function takeHotkeys(session) {
  return session.run('const seen = window.__hotkeys; window.__hotkeys = []; return seen;');
}
