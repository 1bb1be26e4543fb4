// Hotkey actions in the built page against the mock core: debounce, held-key repeats, the picker
// highlight, transparency at its ends, mode toggle rules, privacy and unknown actions.
import assert from 'node:assert/strict';
import { open, settingsWith, test, value, waitFor } from '../harness.mjs';
import { CODING as SHORT_CODING, PROBLEM } from '../fixtures.mjs';

// A coding answer whose code alone scrolls.
const CODING = { ...SHORT_CODING, code: 'x = 1\n'.repeat(400), edge_cases: [], assumptions: [], explanation: ['e'] };
const WINDOWS = [1, 2, 3].map((id) => ({ id, title: `W${id}`, app_name: 'A', x: 0, y: 0, width: 10, height: 10 }));

async function start(r, replies = {}, options = {}) {
  const app = await open(r, {
    ...options,
    replies: {
      read_clipboard: value('Given nums and target.'),
      extract_problem_from_text: value(PROBLEM),
      generate_solution: value(CODING),
      list_windows: value(WINDOWS),
      set_window_transparency: value(0.5),
      ...replies,
    },
  });
  await app.core.waitForListener('hotkey-triggered');
  await waitFor('settings', async () => (await status(app)) === 'Settings loaded successfully');
  return app;
}
const status = (app) => app.page.evaluate(() => document.querySelector('.status-text')?.textContent ?? '');
const waitStatus = (app, text) => waitFor(`status "${text}"`, async () => (await status(app)) === text);
const press = (app, action) => app.core.emit('hotkey-triggered', { action, state: 'pressed' });
const release = (app, action) => app.core.emit('hotkey-triggered', { action, state: 'released' });

export default async function hotkeys(r) {
  await test('font up persists once per debounce window and says so', async () => {
    const app = await start(r, {}, { clock: { time: 0 } });
    try {
      // The page's clock stands still: both presses fall in one window, however slow the machine.
      await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 1000));
      await press(app, 'fontUp');
      await press(app, 'fontUp');
      await waitStatus(app, 'Font scale: 110%');
      const writes = await app.core.calls('persist_settings');
      assert.equal(writes.length, 1);
      assert.ok(Math.abs(writes[0].args.settings.ui.fontScale - 1.1) < 1e-9);
      const size = await app.page.evaluate(() => parseFloat(document.documentElement.style.fontSize));
      assert.ok(Math.abs(size - 110) < 1e-6);
    } finally {
      await app.close();
    }
  });

  await test('transparency up at 9 and down at 0 ask for the same end step again', async () => {
    for (const [step, action] of [
      [9, 'transparencyUp'],
      [0, 'transparencyDown'],
    ]) {
      const app = await start(r, { read_settings: value(settingsWith({ ui: { currentTransparency: step } })) });
      try {
        await press(app, action);
        const [call] = await app.core.waitForCall('set_window_transparency');
        assert.deepEqual(call.args, { transparency: step });
      } finally {
        await app.close();
      }
    }
  });

  await test('a held move key steps at 0, 400 and 450 ms and stops at the work area edge', async () => {
    // Window 500 wide at x 100 on a 1920 wide work area: the edge is x 1420.
    const app = await start(r, {}, { clock: { time: 0 } });
    try {
      // Stop the page's clock so the steps come only when the test moves it.
      const t0 = await app.page.evaluate(() => Date.now());
      await app.page.clock.pauseAt(t0 + 1000);
      await press(app, 'moveWindowRight');
      const xs = async () => (await app.core.calls('plugin:window|set_position')).map((c) => c.args.x);
      await waitFor('the first step', async () => (await xs()).length === 1);
      assert.deepEqual(await xs(), [112]);
      await app.page.clock.runFor(399);
      assert.deepEqual(await xs(), [112]);
      await app.page.clock.runFor(1);
      await waitFor('the second step', async () => (await xs()).length === 2);
      await app.page.clock.runFor(50);
      await waitFor('the third step', async () => (await xs()).length === 3);
      assert.deepEqual(await xs(), [112, 140, 185]);
      await app.page.clock.runFor(1500);
      await waitFor('the edge', async () => (await xs()).at(-1) === 1420);
      await release(app, 'moveWindowRight');
      const n = (await xs()).length;
      await app.page.clock.runFor(500);
      assert.equal((await xs()).length, n);
    } finally {
      await app.close();
    }
  });

  await test('scroll down with the picker open moves the highlight and stops at the last entry', async () => {
    const app = await start(r, {}, { clock: { time: 0 } });
    try {
      // The held key repeats only when the test moves the page's clock.
      await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 1000));
      await press(app, 'captureWindow');
      const picker = app.page.getByRole('dialog', { name: 'Select Window to Capture' });
      await picker.waitFor();
      const highlighted = () =>
        app.page.evaluate(() =>
          [...document.querySelectorAll('[role=option]')].findIndex((o) => o.getAttribute('aria-selected') === 'true'),
        );
      await press(app, 'scrollDown');
      await waitFor('one entry down', async () => (await highlighted()) === 1);
      await app.page.clock.runFor(550); // the first repeat: after 350 ms and one picker period of 200
      await waitFor('the last entry', async () => (await highlighted()) === 2);
      await app.page.clock.runFor(1000);
      assert.equal(await highlighted(), 2);
      await release(app, 'scrollDown');
      await app.page.clock.runFor(350);
      await press(app, 'captureWindow');
      await picker.waitFor({ state: 'detached' });
      assert.equal(await app.page.locator('.selected-window-title').textContent(), '“W3”');
      assert.equal((await app.core.calls('capture_window')).length, 0);
    } finally {
      await app.close();
    }
  });

  await test('scrolling the answer moves its container by the scroll step', async () => {
    const app = await start(r, {}, { clock: { time: 0 } });
    try {
      await press(app, 'captureClipboard');
      await app.page.getByText('Solution Ready').waitFor();
      // The answer's views may still be loading: a step before they are drawn has nothing to move.
      await app.page.getByText('x = 1').first().waitFor();
      // From here the page's clock stands still: the key cannot repeat between press and release.
      await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 1000));
      await release(app, 'scrollDown');
      const before = await app.page.evaluate(
        () => document.querySelector('.solution-panel [class*=scroll], .solution-panel')?.scrollTop ?? 0,
      );
      await press(app, 'scrollDown');
      await release(app, 'scrollDown');
      const scrolled = await waitFor('a scroll', () =>
        app.page.evaluate(() => {
          const all = [...document.querySelectorAll('*')].filter((e) => e.scrollTop > 0);
          return all.length ? all[0].scrollTop : 0;
        }),
      );
      assert.equal(scrolled - before, 60);
    } finally {
      await app.close();
    }
  });

  await test('mode toggle on the home screen, refused with an answer on screen', async () => {
    const app = await start(r);
    try {
      await press(app, 'modeToggle');
      await waitStatus(app, 'Switched to System Design mode');
      assert.equal(await app.page.evaluate(() => document.documentElement.getAttribute('data-mode')), 'system-design');
      await new Promise((res) => setTimeout(res, 320));
      await press(app, 'modeToggle');
      await waitStatus(app, 'Switched to Coding mode');
      await new Promise((res) => setTimeout(res, 320));
      await press(app, 'captureClipboard');
      await app.page.getByText('Solution Ready').waitFor();
      await new Promise((res) => setTimeout(res, 320));
      await press(app, 'modeToggle');
      await waitStatus(app, 'Mode toggle only available on home screen');
    } finally {
      await app.close();
    }
  });

  await test('an unknown action says so', async () => {
    const app = await start(r);
    try {
      await press(app, 'foo');
      await waitStatus(app, 'Unknown action: foo');
    } finally {
      await app.close();
    }
  });

  await test('privacy: the black overlay on x11, anti-capture on win32', async () => {
    const x11 = await start(r);
    try {
      await press(x11, 'privacyToggle');
      await waitStatus(x11, 'Privacy mode enabled');
      await x11.page.getByRole('dialog', { name: 'Privacy overlay active' }).waitFor();
      assert.equal((await x11.core.calls('set_windows_anti_capture')).length, 0);
    } finally {
      await x11.close();
    }
    const caps = {
      supportsAlwaysOnTop: true,
      displayServer: 'win32',
      waylandAvailable: false,
      currentBackend: 'win32',
    };
    const win = await start(r, {
      get_platform_capabilities: value(caps),
      read_settings: value(settingsWith({ privacy: { windowsExcludeFromCapture: false } })),
    });
    try {
      await win.core.clearCalls?.();
      await press(win, 'privacyToggle');
      await waitStatus(win, 'Privacy mode enabled (anti-capture)');
      const calls = await win.core.calls('set_windows_anti_capture');
      assert.deepEqual(calls.at(-1).args, { enabled: true });
      assert.equal(await win.page.getByRole('dialog', { name: 'Privacy overlay active' }).count(), 0);
    } finally {
      await win.close();
    }
  });
}
