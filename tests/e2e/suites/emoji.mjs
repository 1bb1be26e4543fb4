// The page's emoji and symbols as the real window draws them: colour glyphs from the system's
// emoji font and the info icon from a symbol font, not the boxes of missing glyphs. The settings
// panel (a language flag, the model tags, the info icon) and an error dialog (warning sign, tip
// bulb); screenshots of both go to the artefacts folder.
import assert from 'node:assert/strict';
import { test, waitFor, withProgram } from '../harness.mjs';
import {
  changedShare,
  crop,
  grabScreen,
  overlayGeometry,
  rgbOf,
  savePicture,
  settingsLoaded,
} from '../scenario-helpers.mjs';
import { click, clipboardHolds, closePanel, dialogShown, openPanel, wipeProfile } from '../session-helpers.mjs';

// The screen box of the first `text` inside the first `selector`, and the colour of its text.
const glyphBox = (session, selector, text) =>
  session.run(
    `
  const [selector, text] = arguments;
  const root = document.querySelector(selector);
  if (!root) return null;
  const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walk.nextNode(); node; node = walk.nextNode()) {
    const at = node.data.indexOf(text);
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + text.length);
    const b = range.getBoundingClientRect();
    return { x: b.left, y: b.top, width: b.width, height: b.height, colour: getComputedStyle(node.parentElement).color };
  }
  return null;`,
    selector,
    text,
  );

const saturation = ([r, g, b]) => Math.max(r, g, b) - Math.min(r, g, b);

// Share of the box's pixels more saturated than both its background and its text colour. A
// missing glyph is a box in the text colour: its pixels are blends of the two, never more
// saturated than the more saturated of them. A colour emoji brings colours of its own.
function glyphPicture(shot, w, box, size = box) {
  const r = {
    x: Math.round(w.x + box.x),
    y: Math.round(w.y + box.y),
    width: Math.round(size.width),
    height: Math.round(size.height),
  };
  assert.ok(r.width > 4 && r.height > 4, `a glyph box of ${JSON.stringify(r)}`);
  return crop(shot, r);
}

function colourShare(shot, w, box) {
  const img = glyphPicture(shot, w, box);
  const at = (x, y) => [...img.pixels.subarray((y * img.width + x) * 3, (y * img.width + x) * 3 + 3)];
  const corners = [at(0, 0), at(img.width - 1, 0), at(0, img.height - 1), at(img.width - 1, img.height - 1)];
  const floor = Math.max(saturation(rgbOf(box.colour)), ...corners.map(saturation)) + 40;
  let coloured = 0;
  for (let y = 0; y < img.height; y++) for (let x = 0; x < img.width; x++) if (saturation(at(x, y)) > floor) coloured++;
  return coloured / (img.width * img.height);
}

// Waits until every glyph shows colour on the screen (the screen lags the page by a few frames);
// the overlay's last picture goes to the artefacts as `name` either way.
async function glyphsInColour(session, glyphs, name) {
  const boxes = [];
  for (const [selector, text] of glyphs) {
    const box = await waitFor(
      `${text} in ${selector}`,
      async () => (await glyphBox(session, selector, text)) ?? undefined,
    );
    boxes.push([text, box]);
  }
  const w = overlayGeometry();
  let shot;
  let shares;
  try {
    await waitFor('the emoji in colour', async () => {
      shot = grabScreen();
      shares = boxes.map(([text, box]) => [text, Number(colourShare(shot, w, box).toFixed(3))]);
      return shares.every(([, share]) => share >= 0.1) || undefined;
    });
  } catch {
    assert.fail(`emoji drawn without colour (share of coloured pixels): ${JSON.stringify(shares)}`);
  } finally {
    if (shot) {
      const x = Math.max(0, w.x);
      const y = Math.max(0, w.y);
      savePicture(
        crop(shot, { x, y, width: Math.min(w.width, shot.width - x), height: Math.min(w.height, shot.height - y) }),
        name,
      );
    }
  }
}

export default async function emoji(driver) {
  wipeProfile();
  await withProgram(driver, async (session) => {
    await settingsLoaded(session);

    await test('the settings panel draws the language flag and the model tags in colour', async () => {
      await openPanel(session, 'Settings');
      try {
        await glyphsInColour(
          session,
          [
            ['.settings-panel.open [aria-label="Response Language"] .select-menu-label', '🇺🇸'],
            ['.settings-panel.open [aria-label="AI Model"] .select-tags', '🎯'],
            ['.settings-panel.open [aria-label="AI Model"] .select-tags', '🚀'],
          ],
          'emoji-settings.png',
        );
      } finally {
        await closePanel(session);
      }
    });

    await test('the info icon is drawn, not as the box of a missing glyph', async () => {
      await openPanel(session, 'Settings');
      try {
        // Beside the first info button, a copy of it holding an unassigned code point: the box
        // a missing glyph is drawn as.
        const info = '.settings-panel.open .info-button';
        await session.run(
          `const b = document.querySelector(arguments[0]);
          const c = b.cloneNode(false);
          c.id = 'missing-glyph';
          c.textContent = '\\u0378';
          b.after(c);
          return true;`,
          info,
        );
        const icon = await glyphBox(session, info, '\u24d8');
        const box = await glyphBox(session, '#missing-glyph', '\u0378');
        const size = { width: Math.min(icon.width, box.width), height: Math.min(icon.height, box.height) };
        const w = overlayGeometry();
        let share;
        await waitFor('the box beside the info icon', async () => {
          const shot = grabScreen();
          const drawn = glyphPicture(shot, w, box, size);
          const plain = { ...drawn, pixels: Buffer.alloc(drawn.pixels.length) };
          for (let i = 0; i < plain.pixels.length; i += 3) drawn.pixels.copy(plain.pixels, i, 0, 3);
          if (changedShare(drawn, plain) < 0.05) return undefined;
          share = changedShare(glyphPicture(shot, w, icon, size), drawn);
          return true;
        });
        assert.ok(share > 0.2, `the info icon looks like the missing-glyph box (${share} of its pixels differ)`);
      } finally {
        await session.run("document.getElementById('missing-glyph')?.remove(); return true;");
        await closePanel(session);
      }
    });

    await test('an error dialog draws its warning sign and tip bulb in colour', async () => {
      // No key is stored: the solve stops at its first key with a dialog.
      const release = await clipboardHolds(
        session,
        'Two Sum: return the indices of the two numbers that add up to target.',
      );
      try {
        await click(session, 'button', 'Clipboard');
        const s = await dialogShown(session);
        assert.ok(s.resolution?.startsWith('💡'), JSON.stringify(s));
        await glyphsInColour(
          session,
          [
            ['.error-dialog', '⚠️'],
            ['.error-dialog-resolution', '💡'],
          ],
          'emoji-dialog.png',
        );
        await click(session, '.error-dialog button', 'OK');
      } finally {
        release();
      }
    });
  });
}
