// The overlay's layout in each workflow state, its chips, dialogs, toast, privacy layer and
// window picker, against the mock core. Screenshots of each state go to build-browser-shots/.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deferred, open, rejection, settingsWith, test, value, waitFor } from '../harness.mjs';
import { CODING, DESIGN, PNG, PROBLEM } from '../fixtures.mjs';

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../build-browser-shots');
fs.mkdirSync(shots, { recursive: true });
const shoot = (app, name) => app.page.screenshot({ path: path.join(shots, `overlay-${name}.png`) });

const CAPTURE = { data: PNG, width: 1, height: 1, method: 'fullscreen' };
const WINDOWS = [
  {
    id: 11,
    title: '<b>Two Sum</b> - a rather long browser window title',
    app_name: 'Firefox',
    x: 0,
    y: 0,
    width: 1280,
    height: 800,
  },
  { id: 12, title: 'Meeting NOTES', app_name: 'Editor', x: 0, y: 0, width: 600, height: 700 },
  { id: 13, title: 'Terminal', app_name: 'notes-cli', x: 0, y: 0, width: 900, height: 500 },
  { id: 14, title: 'Music', app_name: 'Player', x: 0, y: 0, width: 400, height: 300 },
];

const REPLIES = {
  capture_fullscreen: value(CAPTURE),
  extract_problem: value(PROBLEM),
  generate_solution: value(CODING),
  list_windows: value(WINDOWS),
};

async function start(r, replies = {}, options = {}) {
  const app = await open(r, { ...options, replies: { ...REPLIES, ...replies } });
  await app.page.getByText('Settings loaded successfully').waitFor();
  return app;
}

const click = (app, name) => app.page.getByRole('button', { name, exact: true }).first().click();
const box = (app, selector) =>
  app.page
    .locator(selector)
    .first()
    .evaluate((e) => {
      const r = e.getBoundingClientRect();
      return {
        top: r.top,
        left: r.left,
        right: innerWidth - r.right,
        bottom: innerHeight - r.bottom,
        width: r.width,
        height: r.height,
      };
    });
const chips = (app, scope) => app.page.locator(`${scope} .hotkey-chip`).allTextContents();

async function toSolution(app, name = 'Fullscreen') {
  await click(app, name);
  await app.page.getByText('Solution Ready').waitFor();
}

export default async function overlay(r) {
  await test('Capture: header, mode hint, mode button, Solve box and Reset with their chips', async () => {
    const app = await start(r);
    try {
      assert.equal(await app.page.locator('.app-model').textContent(), 'gpt-5.4');
      const header = await box(app, '.app-header');
      assert.equal(header.height, 36);
      assert.equal(await app.page.locator('.app-wordmark [data-current]').textContent(), 'Tin');
      assert.equal(
        await app.page.locator('.mode-hint').innerText(),
        '▲▲▲\nTaller window recommended for Coding Mode\n▼▼▼',
      );
      assert.equal(await app.page.locator('.mode-btn').textContent(), 'Coding');
      assert.equal(await app.page.locator('.mode-toggle-hint').textContent(), 'Toggle: M');
      assert.deepEqual(await chips(app, '.solve-box'), ['W', 'F', 'C']);
      assert.equal(await app.page.locator('.reset-btn').textContent(), 'Reset R');
      const content = await box(app, '.app-content');
      assert.deepEqual([content.top, content.left, content.right, content.bottom], [48, 50, 50, 50]);
      await app.page.locator('.home-logo img[src="/logo-dark.png"]').waitFor();
      assert.deepEqual(app.errors, []);
      await shoot(app, 'capture');
    } finally {
      await app.close();
    }
  });

  await test('chips show the key after the last "+" with arrows and "=" as "+"; missing bindings fall back', async () => {
    const s = settingsWith({
      hotkeys: { captureWindow: 'Shift+Alt+Up', captureFull: 'Ctrl+Shift+=', captureClipboard: '' },
    });
    const app = await start(r, { read_settings: value(s) });
    try {
      assert.deepEqual(await chips(app, '.solve-box'), ['↑', '+', 'C']);
      // The chip is a hint only; the button keeps its plain name.
      await app.page.getByRole('button', { name: 'Window', exact: true }).waitFor();
    } finally {
      await app.close();
    }
  });

  await test('system-design mode: the wide hint, the mode piece of the wordmark, the light logo', async () => {
    const s = settingsWith({ ui: { mode: 'system-design', designTheme: 'Paper' } });
    const app = await start(r, { read_settings: value(s) });
    try {
      assert.equal(
        await app.page.locator('.mode-hint').innerText(),
        '◀◀◀ Wider window recommended for System-Design Mode ▶▶▶',
      );
      assert.equal(await app.page.locator('.app-wordmark [data-current]').textContent(), 'drel');
      assert.equal(await app.page.locator('.mode-btn').textContent(), 'System Design');
      await app.page.locator('.home-logo img[src="/logo-light.png"]').waitFor();
    } finally {
      await app.close();
    }
  });

  // Window sizes from the smallest the window allows to a wide screen, and a larger text scale.
  const SIZES = [
    [480, 756],
    [300, 400],
    [360, 640],
    [500, 900],
    [800, 600],
    [1280, 800],
    [420, 1000],
  ];
  for (const [mode, theme, fontScale] of [
    ['coding', 'GitHubDark', 1],
    ['system-design', 'Paper', 1],
    ['coding', 'Paper', 1.5],
  ]) {
    await test(`the home logo covers none of the controls (${mode}, ${theme}, text scale ${fontScale})`, async () => {
      const s = settingsWith({ ui: { mode, codingTheme: theme, designTheme: theme, fontScale } });
      const app = await start(r, { read_settings: value(s) });
      try {
        await app.page.locator('.home-logo img').evaluate((img) => img.decode());
        for (const [width, height] of SIZES) {
          await app.page.setViewportSize({ width, height });
          const boxes = await app.page.evaluate(() => {
            const rect = (e) => {
              const b = e.getBoundingClientRect();
              return { top: b.top, left: b.left, bottom: b.bottom, right: b.right, height: b.height };
            };
            return {
              logo: rect(document.querySelector('.home-logo img')),
              content: rect(document.querySelector('.app-content')),
              parts: [...document.querySelectorAll('.mode-hint, .app-controls > *')].map((e) => ({
                name: e.className || e.tagName,
                ...rect(e),
              })),
            };
          });
          const overlaps = boxes.parts.filter(
            (p) =>
              p.height > 0 &&
              boxes.logo.height > 0 &&
              p.top < boxes.logo.bottom &&
              boxes.logo.top < p.bottom &&
              p.left < boxes.logo.right &&
              boxes.logo.left < p.right,
          );
          assert.deepEqual(overlaps, [], `${width}x${height}: logo ${JSON.stringify(boxes.logo)}`);
          assert.ok(
            boxes.logo.top >= boxes.content.top - 0.5,
            `${width}x${height}: the logo stays in the content area`,
          );
          if (width === 480 && height === 756 && fontScale === 1) {
            assert.ok(boxes.logo.height >= 60, `480x756: the logo is drawn (${boxes.logo.height} px high)`);
            await shoot(app, `home-${mode}-${theme}`);
          }
        }
      } finally {
        await app.close();
      }
    });
  }

  await test('hints off: home shows only the mode hint and the mode button', async () => {
    const app = await start(r, { read_settings: value(settingsWith({ ui: { showButtonHints: false } })) });
    try {
      assert.equal(await app.page.locator('.solve-box').count(), 0);
      assert.equal(await app.page.locator('.mode-toggle-hint').count(), 0);
      await app.page.locator('.mode-btn').waitFor();
      assert.equal(await app.page.locator('.app-controls button').count(), 1);
    } finally {
      await app.close();
    }
  });

  await test('Processing: the capture dimmed under the spinner, then the streamed view with 15 px sides', async () => {
    const app = await start(r, { extract_problem: deferred(), generate_solution: deferred() });
    try {
      await click(app, 'Fullscreen');
      await app.page.getByText('Extracting...').waitFor();
      assert.equal(await app.page.getByAltText('Captured screen').evaluate((e) => getComputedStyle(e).opacity), '0.7');
      assert.equal((await box(app, '.app-content')).left, 50);
      await app.page.locator('.solve-box').waitFor();
      await shoot(app, 'processing-extracting');
      await app.core.resolve('extract_problem', PROBLEM);
      await app.page.getByText('Generating...').first().waitFor();
      await app.core.waitForListener('generate:chunk');
      await app.core.emit('generate:chunk', {
        content: '{"type":"coding","code":"def two_sum(nums, target):\\n    seen = {}',
      });
      await app.page.locator('.badge-generating').waitFor();
      await waitFor('15 px sides', async () => (await box(app, '.app-content')).left === 15);
      assert.equal(await app.page.locator('.processing-layer').count(), 0);
      await shoot(app, 'processing-streaming');
      await app.core.resolve('generate_solution', CODING);
      await app.page.getByText('Solution Ready').waitFor();
    } finally {
      await app.close();
    }
  });

  await test('Solution: badges, the Debug box with chips, the hint line; 44/15/35 insets', async () => {
    const app = await start(r);
    try {
      await toSolution(app);
      const content = await box(app, '.app-content');
      assert.deepEqual([content.top, content.left, content.right, content.bottom], [44, 15, 15, 35]);
      assert.deepEqual(await app.page.locator('.solution-badges > *').allInnerTexts(), [
        'Solution Ready',
        'Copy All',
        '0/5',
      ]);
      assert.deepEqual(await chips(app, '.debug-box'), ['F', 'W', 'C']);
      assert.equal(
        await app.page.locator('.hotkey-hint-line').textContent(),
        'Scroll: K, J, H, L|Font: + / -|Move: ←, →, ↑, ↓',
      );
      assert.equal(await app.page.locator('.solve-box').count(), 0);
      await shoot(app, 'solution-coding');
    } finally {
      await app.close();
    }
  });

  await test('a design answer: the Enhance box and the Diagram chip in the hint line', async () => {
    const s = settingsWith({ ui: { mode: 'system-design' } });
    const app = await start(r, { read_settings: value(s), generate_solution: value(DESIGN) });
    try {
      await toSolution(app);
      await app.page.locator('.enhance-box').waitFor();
      assert.equal(
        await app.page.locator('.hotkey-hint-line').textContent(),
        'Scroll: K, J, H, L|Font: + / -|Diagram: O|Move: ←, →, ↑, ↓',
      );
      await shoot(app, 'solution-design');
    } finally {
      await app.close();
    }
  });

  await test('five iterations: "Max Reached" and three disabled debug buttons; Reset still works', async () => {
    const app = await start(r, { debug_solution: value(CODING) });
    try {
      await toSolution(app);
      for (let i = 1; i <= 5; i++) {
        await app.page.locator('.debug-box button').first().click();
        await waitFor(
          `iteration ${i}`,
          async () =>
            (await app.page.locator('.badge-iterations').textContent()) === (i === 5 ? 'Max Reached' : `${i}/5`),
        );
      }
      assert.equal(await app.page.locator('.debug-box button:disabled').count(), 3);
      assert.equal(
        await app.page
          .locator('.debug-box button')
          .first()
          .evaluate((e) => getComputedStyle(e).cursor),
        'not-allowed',
      );
      await click(app, 'Reset');
      await app.page.locator('.mode-btn').waitFor();
    } finally {
      await app.close();
    }
  });

  await test('an empty extraction: capture kept, mode controls hidden, the Solve box stays', async () => {
    const app = await start(r, { extract_problem: value({ ...PROBLEM, problem_found: false }) });
    try {
      await click(app, 'Fullscreen');
      await app.page.locator('.capture-panel').waitFor();
      assert.equal(await app.page.getByAltText('Captured screen').evaluate((e) => getComputedStyle(e).opacity), '1');
      assert.equal(await app.page.locator('.mode-btn').count(), 0);
      await app.page.locator('.solve-box').waitFor();
      assert.equal(await app.page.locator('.status-bar').evaluate((e) => getComputedStyle(e).fontWeight), '600');
    } finally {
      await app.close();
    }
  });

  await test('the error dialog: message and hint as text; OK and the backdrop close it', async () => {
    const app = await start(r, { generate_solution: rejection('<img src=x onerror=alert(1)> 429 Too Many Requests') });
    try {
      await click(app, 'Fullscreen');
      const dialog = app.page.getByRole('alertdialog', { name: 'Error' });
      await dialog.waitFor();
      assert.equal(
        await dialog.locator('.error-dialog-message').textContent(),
        'Generation failed: <img src=x onerror=alert(1)> 429 Too Many Requests',
      );
      assert.equal(await dialog.locator('img').count(), 0);
      assert.equal(
        await dialog.locator('.error-dialog-resolution').textContent(),
        '💡 Rate limit reached. Please wait a moment and try again.',
      );
      assert.equal((await box(app, '.error-dialog')).width <= 280, true);
      await shoot(app, 'error-dialog');
      await click(app, 'OK');
      await dialog.waitFor({ state: 'detached' });
      await click(app, 'Fullscreen');
      await dialog.waitFor();
      await app.page.mouse.click(5, 880);
      await dialog.waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });

  for (const [name, words] of [
    ['a short message', 3],
    ['a message longer than the window', 1500],
  ]) {
    await test(`the error dialog with ${name} fits the window and OK stays reachable`, async () => {
      const message = Array.from({ length: words }, (_, i) => `word${i}`).join(' ');
      const app = await start(r, { generate_solution: rejection(message) });
      try {
        await click(app, 'Fullscreen');
        const dialog = app.page.getByRole('alertdialog', { name: 'Error' });
        await dialog.waitFor();
        const b = await box(app, '.error-dialog');
        assert.ok(b.top >= 0 && b.bottom >= 0, `dialog box ${JSON.stringify(b)}`);
        const ok = await box(app, '.error-dialog button');
        assert.ok(ok.bottom >= 0 && ok.top >= 0, `OK at ${JSON.stringify(ok)}`);
        const text = app.page.locator('.error-dialog-text');
        const [scrollable, whole] = await text.evaluate((e) => [
          e.scrollHeight > e.clientHeight,
          getComputedStyle(e).overflowY,
        ]);
        assert.deepEqual([scrollable, whole], [words > 100, 'auto']);
        if (words > 100) await shoot(app, 'error-dialog-long');
        await click(app, 'OK');
        await dialog.waitFor({ state: 'detached' });
      } finally {
        await app.close();
      }
    });
  }

  await test('an answer that fails to draw shows "Something went wrong" with its error; Reset returns home', async () => {
    const app = await start(r, { generate_solution: value({ ...CODING, code: 5 }) });
    try {
      await click(app, 'Fullscreen');
      const alert = app.page.getByRole('alert');
      await alert.waitFor();
      assert.match(await alert.innerText(), /Something went wrong\s+\S*trim is not a function\s+Reset/);
      assert.equal(await app.page.locator('header').count(), 1);
      await alert.getByRole('button', { name: 'Reset' }).click();
      await app.page.getByText('Session reset').waitFor();
      assert.equal(await app.page.getByRole('alert').count(), 0);
      assert.equal(await app.page.locator('[data-workflow-state]').getAttribute('data-workflow-state'), 'Capture');
    } finally {
      await app.close();
    }
  });

  await test('a long status text stays on one line with an ellipsis', async () => {
    const app = await start(r, { list_windows: rejection('x'.repeat(400)) });
    try {
      await click(app, 'Window');
      await app.page.getByText(/^Error listing windows/).waitFor();
      const bar = await app.page.locator('.status-bar').evaluate((e) => ({
        over: e.scrollWidth > e.clientWidth,
        height: e.getBoundingClientRect().height,
        width: e.getBoundingClientRect().width,
        ellipsis: getComputedStyle(e).textOverflow,
      }));
      assert.equal(bar.over, true);
      assert.equal(bar.ellipsis, 'ellipsis');
      assert.equal(bar.width <= 500 - 24, true);
      assert.equal(bar.height < 30, true);
    } finally {
      await app.close();
    }
  });

  await test('the toast: count, "Fix" reachable over the status bar, gone after 10 s', async () => {
    const app = await open(r, { clock: { time: 0 } });
    try {
      await app.core.waitForListener('hotkey-conflicts');
      await app.page.clock.pauseAt(10_000);
      const conflict = { hotkey: 'Ctrl+Alt+W', action: 'captureWindow', timestamp: '1700000000' };
      await app.core.emit('hotkey-conflicts', [conflict, conflict, conflict]);
      const toast = app.page.locator('.hotkey-conflict-toast');
      await toast.waitFor();
      assert.equal(await toast.textContent(), '⚠️ 3 hotkey conflict(s)Fix');
      await shoot(app, 'toast');
      await app.page.clock.runFor(10_000);
      await toast.waitFor({ state: 'detached' });
      await app.core.emit('hotkey-conflicts', [conflict]);
      await toast.getByRole('button', { name: 'Fix' }).click();
      await toast.waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });

  for (const c of [
    {
      name: 'X11 with the overlay on by default',
      caps: { displayServer: 'x11' },
      privacy: { overlayDefaultEnabled: true },
      overlay: true,
      label: 'Disable privacy mode',
    },
    {
      name: 'Windows with native anti-capture',
      caps: { displayServer: 'win32' },
      privacy: { windowsExcludeFromCapture: true },
      overlay: false,
      label: 'Disable privacy mode',
    },
    {
      name: 'X11 with privacy off',
      caps: { displayServer: 'x11' },
      privacy: { overlayDefaultEnabled: false },
      overlay: false,
      label: 'Enable privacy mode',
    },
  ]) {
    await test(`privacy overlay: ${c.name}`, async () => {
      const app = await open(r, {
        replies: {
          ...REPLIES,
          get_platform_capabilities: value(c.caps),
          read_settings: value(settingsWith({ privacy: c.privacy })),
        },
      });
      try {
        await app.page.getByRole('button', { name: c.label }).waitFor();
        const layer = app.page.getByRole('dialog', { name: 'Privacy overlay active' });
        if (c.overlay) {
          await layer.waitFor();
          assert.equal(
            await layer.innerText(),
            '🛡️\nPrivacy Mode Active\n\nPress Ctrl+Alt+P or Escape to toggle\n\nNote: This overlay may not protect against all capture methods',
          );
          assert.equal(await layer.evaluate((e) => document.activeElement === e), true);
          await shoot(app, 'privacy');
        } else {
          assert.equal(await layer.count(), 0);
        }
      } finally {
        await app.close();
      }
    });
  }

  await test('privacy overlay: every text reads at 4.5:1 or more on the black layer in each of the 22 themes', async () => {
    const app = await open(r, {
      replies: { ...REPLIES, read_settings: value(settingsWith({ privacy: { overlayDefaultEnabled: true } })) },
    });
    try {
      const layer = app.page.getByRole('dialog', { name: 'Privacy overlay active' });
      await layer.waitFor();
      const report = await layer.evaluate((el) => {
        // The themes as the page's style sheet defines them.
        const themes = [...document.styleSheets]
          .flatMap((s) => [...s.cssRules])
          .map((rule) => /^\[data-theme="(\w+)"\]$/.exec(rule.selectorText ?? '')?.[1])
          .filter(Boolean);
        // A colour as drawn over the layer's own background, read back from a canvas pixel.
        const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
        const drawn = (colour, under) => {
          ctx.fillStyle = under;
          ctx.fillRect(0, 0, 1, 1);
          ctx.fillStyle = colour;
          ctx.fillRect(0, 0, 1, 1);
          return [...ctx.getImageData(0, 0, 1, 1).data.slice(0, 3)];
        };
        const luminance = (rgb) => {
          const [r, g, b] = rgb.map((c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4));
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const texts = [...el.querySelectorAll('h1, p')];
        const out = [];
        for (const theme of themes) {
          document.documentElement.setAttribute('data-theme', theme);
          const background = getComputedStyle(el).backgroundColor;
          const back = luminance(drawn(background, '#000000'));
          for (const t of texts) {
            const fore = luminance(drawn(getComputedStyle(t).color, background));
            const ratio = (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05);
            out.push({ theme, background, text: t.textContent.slice(0, 20), ratio: Math.round(ratio * 100) / 100 });
          }
        }
        return out;
      });
      assert.equal(new Set(report.map((x) => x.theme)).size, 22);
      assert.equal(report.length, 22 * 3);
      assert.deepEqual(
        report.filter((x) => x.background !== 'rgb(0, 0, 0)'),
        [],
      );
      assert.deepEqual(
        report.filter((x) => x.ratio < 4.5),
        [],
      );
      for (const theme of ['Paper', 'GitHubDark']) {
        await app.page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
        await shoot(app, `privacy-${theme}`);
      }
    } finally {
      await app.close();
    }
  });

  await test('the picker: filter in any case, count text, highlight follows, the selection text truncated', async () => {
    const app = await start(r);
    try {
      await click(app, 'Window');
      const picker = app.page.getByRole('dialog', { name: 'Select Window to Capture' });
      await picker.waitFor();
      assert.equal(
        await picker.getByPlaceholder('Filter windows...').evaluate((e) => document.activeElement === e),
        true,
      );
      assert.equal(await picker.locator('.window-picker-footer').textContent(), '4 of 4 windows');
      assert.equal(
        await picker.locator('.window-picker-nav').textContent(),
        'Ctrl+Alt+K/Ctrl+Alt+J to navigate, Ctrl+Alt+W to select',
      );
      // Untrusted titles stay text.
      assert.equal(await picker.locator('b').count(), 0);
      await shoot(app, 'picker');
      await picker.getByRole('option').nth(3).hover();
      assert.equal(await picker.getByRole('option').nth(3).getAttribute('aria-selected'), 'true');
      await picker.getByPlaceholder('Filter windows...').fill('notes');
      await waitFor('the filter', async () => (await picker.getByRole('option').count()) === 2);
      assert.equal(await picker.locator('.window-picker-footer').textContent(), '2 of 4 windows (filtered)');
      assert.equal(await picker.getByRole('option').first().getAttribute('aria-selected'), 'true');
      await picker.getByPlaceholder('Filter windows...').fill('zzz');
      await picker.getByText('No matching windows found').waitFor();
      await picker.getByPlaceholder('Filter windows...').fill('two sum');
      await picker.getByRole('option').first().click();
      await app.page.getByText('Selected: Firefox - <b>Two Sum</b> - a rather long...').waitFor();
      const card = app.page.locator('.selected-window-card');
      assert.equal(
        await card.locator('.selected-window-title').textContent(),
        '“<b>Two Sum</b> - a rather long browser window title”',
      );
      // The card paints above the home logo: hit-test with the logo made hittable.
      const topmost = await app.page.evaluate(() => {
        document.querySelector('.home-logo').style.pointerEvents = 'auto';
        const hits = [];
        for (const el of document.querySelectorAll('.selected-window-card > *')) {
          const r = el.getBoundingClientRect();
          hits.push(
            document
              .elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
              ?.closest('.selected-window-card, .home-logo')?.className,
          );
        }
        return hits;
      });
      assert.deepEqual([...new Set(topmost)], ['selected-window-card']);
      await shoot(app, 'selected-window');
    } finally {
      await app.close();
    }
  });

  await test('the picker with one window says "window"; the backdrop and ✕ close it', async () => {
    const app = await start(r, { list_windows: value([WINDOWS[3]]) });
    try {
      await click(app, 'Window');
      const picker = app.page.getByRole('dialog', { name: 'Select Window to Capture' });
      assert.equal(await picker.locator('.window-picker-footer').textContent(), '1 of 1 window');
      await picker.getByRole('button', { name: 'Close' }).click();
      await picker.waitFor({ state: 'detached' });
      await click(app, 'Window');
      await app.page.mouse.click(5, 880);
      await picker.waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });

  await test('the header drags the window; its buttons do not', async () => {
    const app = await start(r);
    try {
      const h = await box(app, '.app-header');
      await app.page.mouse.move(120, h.top + 18);
      await app.page.mouse.down();
      await app.page.mouse.up();
      await app.core.waitForCall('plugin:window|start_dragging');
      await app.page.getByRole('button', { name: 'Settings', exact: true }).click();
      assert.equal((await app.core.calls('plugin:window|start_dragging')).length, 1);
    } finally {
      await app.close();
    }
  });

  await test('the demo button: enabled only in Capture, with its tooltip', async () => {
    const app = await start(r, { extract_problem: deferred() });
    try {
      const demo = app.page.getByRole('button', { name: 'Demo mode' });
      await demo.hover();
      await app.page
        .getByRole('tooltip')
        .filter({ hasText: 'try the full solution flow with example problems' })
        .waitFor();
      await click(app, 'Fullscreen');
      await app.page.getByText('Extracting...').waitFor();
      assert.equal(await demo.getAttribute('aria-disabled'), 'true');
      assert.equal(await demo.evaluate((e) => getComputedStyle(e).opacity), '0.4');
      await app.page.mouse.move(0, 400);
      await demo.hover();
      await app.page.getByRole('tooltip').filter({ hasText: 'Demo Mode: disabled — use Reset to enable' }).waitFor();
      await demo.click({ force: true });
      assert.equal(
        await app.page.evaluate(() => document.querySelector('.workflow-border').dataset.workflowState),
        'Processing',
      );
    } finally {
      await app.close();
    }
  });
}
