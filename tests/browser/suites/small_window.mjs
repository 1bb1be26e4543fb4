// Small windows and large text: in each screen, from the smallest window the program allows up,
// nothing overlaps another part, runs past the window's edges or wraps where it must stay one
// line. Screenshots of the smallest cases go to build-browser-shots/.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { open, settingsWith, test, value } from '../harness.mjs';
import { CODING, DESIGN, PNG, PROBLEM } from '../fixtures.mjs';

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build-browser-shots');
fs.mkdirSync(shots, { recursive: true });

const SIZES = [
  [300, 400],
  [400, 400],
  [480, 400],
  [600, 400],
  [300, 756],
  [480, 756],
];
const SCALES = [1, 1.5];

// What each screen shows, the parts that must not overlap one another, and the labels that
// must stay on one line. A part that is hidden (no box) counts as neither.
const HEADER = ['.app-model', '.app-wordmark', '.app-header button'];
const SCREENS = [
  {
    name: 'home, coding',
    ui: { mode: 'coding' },
    parts: [...HEADER, '.mode-hint', '.mode-btn', '.mode-toggle-hint', '.solve-box', '.reset-btn'],
    inside: [['.solve-box button', '[role="group"]']],
    oneLine: ['.solve-box button', '.mode-btn', '.reset-btn'],
  },
  {
    name: 'home, system design',
    ui: { mode: 'system-design' },
    parts: [...HEADER, '.mode-hint', '.mode-btn', '.mode-toggle-hint', '.solve-box', '.reset-btn'],
    inside: [['.solve-box button', '[role="group"]']],
    oneLine: ['.solve-box button', '.mode-btn', '.reset-btn'],
  },
  {
    name: 'coding answer',
    ui: { mode: 'coding' },
    answer: CODING,
    parts: [
      ...HEADER,
      '.solution-badges',
      '.solution-container h1, .solution-container h2, .solution-container h3',
      '.debug-box',
      '.reset-btn',
      '.hotkey-hint-line',
    ],
    inside: [['.debug-box button', '[role="group"]']],
    oneLine: ['.debug-box button', '.reset-btn', '.solution-badges button'],
  },
  {
    name: 'design answer',
    ui: { mode: 'system-design' },
    answer: DESIGN,
    parts: [
      ...HEADER,
      '.solution-badges',
      '.solution-container h1, .solution-container h2, .solution-container h3',
      '.enhance-box',
      '.reset-btn',
      '.hotkey-hint-line',
    ],
    inside: [['.enhance-box button', '[role="group"]']],
    oneLine: ['.enhance-box button', '.reset-btn', '.solution-badges button'],
  },
  {
    name: 'settings panel',
    ui: { mode: 'coding' },
    settingsOpen: true,
    parts: [
      '.status-bar',
      '.settings-panel select, .settings-panel button, .settings-panel input, .settings-panel [role="combobox"]',
    ],
    inside: [
      ['.settings-panel.open input, .settings-panel.open button, .settings-panel.open select', '.settings-panel'],
    ],
    oneLine: [],
    // The status line may sit under the panel, never over what the panel shows.
    topmost: ['.settings-panel select, .settings-panel button, .settings-panel [role="combobox"]'],
  },
];

// Boxes of the screen's parts as drawn, and what is wrong with them.
function faults({ parts, inside, oneLine, topmost = [] }) {
  const W = innerWidth;
  const H = innerHeight;
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    const s = getComputedStyle(e);
    return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none' && Number(s.opacity) > 0;
  };
  const name = (e) =>
    `${e.tagName.toLowerCase()}${e.className && typeof e.className === 'string' ? `.${e.className.split(' ')[0]}` : ''}"${(e.textContent ?? '').trim().slice(0, 18)}"`;
  const out = [];
  // Parts of the scrolled answer count only where they are in view.
  const visible = (e) => {
    const r = e.getBoundingClientRect();
    const c = e.closest('.solution-container, .settings-panel');
    if (!c || c === e) return r;
    const b = c.getBoundingClientRect();
    if (r.bottom <= b.top || r.top >= b.bottom) return null;
    return r;
  };
  const ink = (e) => {
    if (!visible(e)) return null;
    const range = document.createRange();
    range.selectNodeContents(e);
    const rs = [...range.getClientRects()].filter((q) => q.width > 0);
    if (!rs.length) return null;
    return {
      left: Math.min(...rs.map((q) => q.left)),
      top: Math.min(...rs.map((q) => q.top)),
      right: Math.max(...rs.map((q) => q.right)),
      bottom: Math.max(...rs.map((q) => q.bottom)),
    };
  };
  const groups = parts.map((sel) => [...document.querySelectorAll(sel)].filter(shown));
  const items = [];
  groups.forEach((g, gi) => {
    // Several matches of one selector are siblings of one kind (the header's buttons, headings):
    // the first heading is the one the badges may cover.
    const list = sel_first(parts[gi]) ? g.slice(0, 1) : g;
    for (const e of list) {
      // A heading is as wide as the answer: what may not be covered is its text.
      const r = sel_first(parts[gi]) && !parts[gi].includes('.settings-panel') ? ink(e) : visible(e);
      if (r) items.push({ e, r, gi });
    }
  });
  function sel_first(sel) {
    return sel.includes(' h1') || sel.includes('.settings-panel');
  }
  for (let i = 0; i < items.length; i++) {
    const { e, r } = items[i];
    if (r.left < -0.5 || r.top < -0.5 || r.right > W + 0.5 || r.bottom > H + 0.5)
      out.push(
        `${name(e)} cut: ${Math.round(r.left)}…${Math.round(r.right)} × ${Math.round(r.top)}…${Math.round(r.bottom)}`,
      );
    for (let j = i + 1; j < items.length; j++) {
      const a = items[i];
      const b = items[j];
      if (a.e.contains(b.e) || b.e.contains(a.e)) continue;
      if (a.gi === b.gi && parts[a.gi].includes('.settings-panel')) continue;
      const x = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
      const y = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
      if (x > 0.5 && y > 0.5) out.push(`${name(a.e)} overlaps ${name(b.e)} by ${Math.round(x)}×${Math.round(y)}`);
    }
  }
  for (const [sel, within] of inside) {
    for (const e of document.querySelectorAll(sel)) {
      if (!shown(e)) continue;
      const r = e.getBoundingClientRect();
      const box = e.parentElement.closest(within).getBoundingClientRect();
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.left < -0.5 || r.right > W + 0.5)
        out.push(
          `${name(e)} outside its box: ${Math.round(r.left)}…${Math.round(r.right)} in ${Math.round(box.left)}…${Math.round(box.right)}`,
        );
    }
  }
  for (const sel of oneLine) {
    for (const e of document.querySelectorAll(sel)) {
      if (!shown(e)) continue;
      const range = document.createRange();
      range.selectNodeContents(e);
      // A new line starts below the whole of the one before (a chip's smaller text sits inside it).
      const rects = [...range.getClientRects()].filter((q) => q.width > 0).sort((p, q) => p.top - q.top);
      let lines = 0;
      let bottom = -Infinity;
      for (const q of rects) {
        if (q.top >= bottom - 1) lines++;
        bottom = Math.max(bottom, q.bottom);
      }
      if (lines > 1) out.push(`${name(e)} wraps to ${lines} lines`);
    }
  }
  for (const sel of topmost) {
    for (const e of document.querySelectorAll(sel)) {
      if (!shown(e)) continue;
      const r = e.getBoundingClientRect();
      const panel = e.closest('.settings-panel').getBoundingClientRect();
      for (const [x, y] of [
        [r.left + 2, r.top + 2],
        [r.right - 2, r.bottom - 2],
        [(r.left + r.right) / 2, (r.top + r.bottom) / 2],
      ]) {
        if (
          x < Math.max(0, panel.left) ||
          y < Math.max(0, panel.top) ||
          x >= Math.min(W, panel.right) ||
          y >= Math.min(H, panel.bottom)
        )
          continue;
        const hit = document.elementFromPoint(x, y);
        if (hit && !e.contains(hit) && !hit.contains(e) && !hit.closest('.settings-panel'))
          out.push(`${name(hit)} drawn over ${name(e)}`);
      }
    }
  }
  return out;
}

async function openScreen(r, screen, fontScale) {
  const replies = {
    read_settings: value(settingsWith({ ui: { ...screen.ui, fontScale } })),
    capture_fullscreen: value({ data: PNG, width: 1, height: 1, method: 'fullscreen' }),
    extract_problem: value(PROBLEM),
    generate_solution: value(screen.answer ?? CODING),
  };
  const app = await open(r, { replies });
  await app.page.getByText('Settings loaded successfully').waitFor();
  if (screen.answer) {
    await app.page.getByRole('button', { name: 'Fullscreen', exact: true }).first().click();
    await app.page.getByText('Solution Ready').waitFor();
  }
  if (screen.settingsOpen) {
    await app.page.getByRole('button', { name: 'Settings', exact: true }).click();
    await app.page.locator('.settings-panel.open').waitFor();
    // The panel's slide in done.
    await app.page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
  }
  return app;
}

export default async function smallWindow(r) {
  for (const screen of SCREENS) {
    for (const fontScale of SCALES) {
      await test(`${screen.name}, text scale ${fontScale}: no part overlaps, is cut or wraps from 300x400 up`, async () => {
        const app = await openScreen(r, screen, fontScale);
        try {
          const found = [];
          for (const [width, height] of SIZES) {
            await app.page.setViewportSize({ width, height });
            // A frame for the header's fitting of its wordmark.
            await app.page.evaluate(
              () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res))),
            );
            const f = await app.page.evaluate(faults, {
              parts: screen.parts,
              inside: screen.inside,
              oneLine: screen.oneLine,
              topmost: screen.topmost,
            });
            for (const x of f) found.push(`${width}x${height}: ${x}`);
            if (width === 300 && height === 400)
              await app.page.screenshot({
                path: path.join(shots, `small-${screen.name.replace(/\W+/g, '-')}-${fontScale}.png`),
              });
          }
          assert.deepEqual(found, []);
        } finally {
          await app.close();
        }
      });
    }
  }
}
