// The settings and quick-reference panels in the built page against the mock core.
import assert from 'node:assert/strict';
import {
  colourOf,
  defaultSettings,
  deferred,
  open,
  rejection,
  settingsWith,
  test,
  value,
  waitFor,
} from '../harness.mjs';

async function start(r, replies = {}, options = {}) {
  const app = await open(r, { ...options, replies });
  await app.core.waitForListener('hotkey-triggered');
  await waitFor('settings', async () => (await status(app)) === 'Settings loaded successfully');
  return app;
}
const status = (app) => app.page.evaluate(() => document.querySelector('.status-text')?.textContent ?? '');
const waitStatus = (app, text) => waitFor(`status "${text}"`, async () => (await status(app)) === text);
const theme = (app) => app.page.evaluate(() => document.documentElement.getAttribute('data-theme'));

// The conflict toast's "Fix" opens the settings panel until the header has its button.
async function openSettings(app) {
  await app.core.emit('hotkey-conflicts', [{ hotkey: 'Ctrl+Alt+W', action: 'captureWindow', timestamp: '1' }]);
  await app.page.getByRole('button', { name: 'Fix' }).click();
  const panel = app.page.getByRole('dialog', { name: 'Settings' });
  await waitFor('the open panel', () =>
    app.page.evaluate(() => document.querySelector('.settings-panel.open[aria-label=Settings]') !== null),
  );
  return panel;
}
async function choose(panel, menu, option) {
  await panel.getByRole('button', { name: menu }).click();
  await panel.getByRole('option').filter({ hasText: option }).first().click();
}

export default async function panels(r) {
  await test('settings: a previewed theme is reverted on cancel, kept and saved on save', async () => {
    const app = await start(r);
    try {
      const panel = await openSettings(app);
      assert.equal(await theme(app), 'GitHubDark');
      await choose(panel, 'Coding Mode Theme', 'Nord');
      assert.equal(await theme(app), 'Nord');
      await panel.getByRole('button', { name: 'Cancel' }).click();
      const dialog = app.page.getByRole('alertdialog', { name: 'Unsaved Changes' });
      await dialog.getByRole('button', { name: 'Discard' }).click();
      assert.equal(await theme(app), 'GitHubDark');
      const again = await openSettings(app);
      await choose(again, 'Coding Mode Theme', 'Dracula');
      await again.getByRole('button', { name: 'Save Changes' }).click();
      const [call] = await app.core.waitForCall('persist_settings');
      assert.equal(call.args.settings.ui.codingTheme, 'Dracula');
      assert.equal(await theme(app), 'Dracula');
    } finally {
      await app.close();
    }
  });

  await test('settings: two saves within 500 ms write once, the second document', async () => {
    const app = await start(r, {}, { clock: { time: 0 } });
    try {
      const t0 = await app.page.evaluate(() => Date.now());
      await app.page.clock.pauseAt(t0 + 1000);
      let panel = await openSettings(app);
      await choose(panel, 'Response Language', 'German');
      await panel.getByRole('button', { name: 'Save Changes' }).click();
      await app.page.clock.runFor(200);
      panel = await openSettings(app);
      await choose(panel, 'Response Language', 'French');
      await panel.getByRole('button', { name: 'Save Changes' }).click();
      await app.page.clock.runFor(499);
      assert.equal((await app.core.calls('persist_settings')).length, 0);
      await app.page.clock.runFor(1);
      const calls = await app.core.waitForCall('persist_settings');
      await app.page.clock.runFor(1000);
      assert.equal((await app.core.calls('persist_settings')).length, 1);
      assert.equal(calls[0].args.settings.llm.language, 'French');
    } finally {
      await app.close();
    }
  });

  await test('settings: key save with an empty field, a refused key and a good one', async () => {
    const app = await start(r, { validate_openai_api_key: rejection('Invalid API key format') });
    try {
      const panel = await openSettings(app);
      const field = panel.getByLabel('OpenAI API Key', { exact: true });
      assert.equal(await field.getAttribute('type'), 'password');
      assert.equal(await field.getAttribute('autocomplete'), 'off');
      const save = panel.locator('.key-row').first().getByRole('button', { name: 'Save' });
      await save.click();
      await waitStatus(app, 'Please enter an API key');
      await field.fill('sk-wrong');
      await save.click();
      assert.equal(await field.inputValue(), '');
      const dialog = app.page.locator('.error-dialog');
      await dialog.waitFor();
      assert.match(await dialog.textContent(), /OpenAI API Key Validation Failed.*Invalid API key format/);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await app.core.reply('validate_openai_api_key', value(null));
      await app.core.reply('get_key_status', value({ openai: { source: 'byok' }, claude: { source: 'none' } }));
      await field.fill('sk-good');
      await field.press('Enter');
      await waitStatus(app, 'OpenAI API key validated and saved securely');
      await panel.getByText('••••••••••••••••').waitFor();
      const saved = await app.core.calls('save_api_key');
      assert.deepEqual(
        saved.map((c) => c.args),
        [{ apiKey: 'sk-good' }],
      );
      const logged = app.messages.filter((m) => m.text.includes('sk-good') || m.text.includes('sk-wrong'));
      assert.deepEqual(logged, []);
    } finally {
      await app.close();
    }
  });

  await test('quick reference: the recorder messages, then Save persists and registers', async () => {
    const app = await start(r);
    try {
      await app.core.emit('hotkey-triggered', { action: 'info', state: 'pressed' });
      const panel = app.page.getByRole('dialog', { name: 'Information' });
      await waitFor('the open panel', () =>
        app.page.evaluate(() => document.querySelector('.quick-reference-panel.open') !== null),
      );
      assert.equal(await panel.getByText('More Transparent').count(), 0);
      await panel.getByRole('button', { name: /^Full Screen:/ }).click();
      const field = panel.getByLabel('Full Screen hotkey');
      await field.press('Control+Alt+KeyW');
      await panel.getByText('Already used by "Capture Window"').waitFor();
      await field.press('KeyQ');
      await panel.getByText('Hotkey must include at least one modifier (Ctrl, Alt, or Shift)').waitFor();
      await field.press('Control+Shift+KeyY');
      await field.press('Enter');
      await panel.getByRole('button', { name: 'Save Changes' }).click();
      await waitStatus(app, 'Hotkeys saved successfully');
      const order = (await app.core.calls())
        .map((c) => c.name)
        .filter((n) => n === 'persist_settings' || n === 'register_all_hotkeys');
      assert.deepEqual(order.slice(-2), ['persist_settings', 'register_all_hotkeys']);
      const [persist] = (await app.core.calls('persist_settings')).slice(-1);
      assert.equal(persist.args.settings.hotkeys.captureFull, 'Ctrl+Shift+Y');
      assert.deepEqual(persist.args.settings.ui, defaultSettings().ui);
    } finally {
      await app.close();
    }
  });

  // Closed, a panel sits off-screen: it must not take the focus (Enter on its hidden "Reset to
  // Defaults" and "Save Changes" once overwrote the settings), nor draw its shadow into the window.
  await test('closed panels are out of the focus order and draw no shadow; open ones take part', async () => {
    const app = await start(r);
    try {
      const panelState = () =>
        app.page.evaluate(() =>
          [...document.querySelectorAll('.settings-panel')].map((p) => ({
            name: p.getAttribute('aria-label'),
            open: p.classList.contains('open'),
            inert: p.inert,
            shadow: getComputedStyle(p).boxShadow,
          })),
        );
      await waitFor('both panels', async () => (await panelState()).length === 2);
      for (const p of await panelState()) assert.deepEqual([p.name, p.inert, p.shadow], [p.name, true, 'none']);
      await app.page.getByRole('button', { name: 'Reset', exact: true }).first().focus();
      const reached = [];
      for (let i = 0; i < 40; i++) {
        await app.page.keyboard.press('Tab');
        reached.push(
          await app.page.evaluate(
            () => document.activeElement?.closest('.settings-panel')?.getAttribute('aria-label') ?? '',
          ),
        );
      }
      assert.deepEqual(
        reached.filter((n) => n !== ''),
        [],
      );

      await openSettings(app);
      await waitFor(
        'the shadow',
        async () => (await panelState()).find((p) => p.name === 'Settings').shadow !== 'none',
      );
      const open = (await panelState()).find((p) => p.name === 'Settings');
      assert.equal(open.inert, false);
      await app.page.getByRole('dialog', { name: 'Settings' }).getByRole('button', { name: 'Close' }).focus();
      await app.page.keyboard.press('Tab');
      assert.equal(
        await app.page.evaluate(() => document.activeElement?.closest('.settings-panel')?.getAttribute('aria-label')),
        'Settings',
      );
    } finally {
      await app.close();
    }
  });

  for (const [name, openIt] of [
    ['settings', (app) => openSettings(app)],
    ['quick reference', (app) => app.page.getByRole('button', { name: 'Quick reference' }).click()],
  ]) {
    await test(`${name}: scrolled to the end, the version footer ends above the status bar`, async () => {
      const app = await start(r, { 'plugin:app|version': value('1.4.1') });
      try {
        await openIt(app);
        const panel = app.page.locator('.settings-panel.open');
        await panel.waitFor();
        // The slide-in, and any other transition that ends.
        await panel.evaluate((p) =>
          Promise.all(
            p
              .getAnimations({ subtree: true })
              .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
              .map((a) => a.finished),
          ),
        );
        await panel.evaluate((p) => p.scrollTo({ top: p.scrollHeight }));
        await waitFor('the status bar', async () => (await app.page.locator('.status-bar').count()) > 0);
        const [footer, bar] = await Promise.all([
          panel.getByTitle('Open downloads page').boundingBox(),
          app.page.locator('.status-bar').boundingBox(),
        ]);
        assert.ok(
          footer.y + footer.height <= bar.y,
          `footer ends at ${footer.y + footer.height}, status bar starts at ${bar.y}`,
        );
      } finally {
        await app.close();
      }
    });
  }

  await test('quick reference: part of the page only once the settings are loaded', async () => {
    const app = await open(r, { replies: { read_settings: deferred() } });
    try {
      await app.core.waitForCall('read_settings');
      await app.core.waitForListener('hotkey-triggered');
      assert.equal(await app.page.locator('.quick-reference-panel').count(), 0);
      await app.core.resolve('read_settings', defaultSettings());
      await app.page.locator('.quick-reference-panel').waitFor({ state: 'attached' });
    } finally {
      await app.close();
    }
  });

  await test("settings: both modes' rows with the active ones highlighted, key badges, the always-on-top warning, Match App", async () => {
    const app = await start(r, {
      read_settings: value(settingsWith({ ui: { matchConsoleToAppTheme: true, codingTheme: 'Nord' } })),
      get_key_status: value({ openai: { source: 'byok' }, claude: { source: 'none' } }),
      get_api_key: value('sk-x'),
      get_platform_capabilities: value({
        supportsAlwaysOnTop: false,
        displayServer: 'x11',
        desktop: 'XFCE',
        alwaysOnTopWorkaround: null,
        waylandAvailable: false,
        currentBackend: 'x11',
      }),
    });
    try {
      const panel = await openSettings(app);
      await panel.getByText('Not supported on XFCE x11').waitFor();
      const look = () =>
        panel.evaluate((p) => {
          const css = (e, k) => getComputedStyle(e)[k];
          return {
            active: [...p.querySelectorAll('.settings-field-active')].map((f) => ({
              label: f.querySelector('.settings-label').textContent,
              border: css(f, 'borderLeftWidth'),
              weight: css(f.querySelector('.settings-label'), 'fontWeight'),
            })),
            pressed: [...p.querySelectorAll('.mode-buttons button')].map((b) => [
              b.textContent,
              css(b, 'backgroundColor'),
            ]),
            accent: getComputedStyle(document.documentElement).getPropertyValue('--theme-accent').trim(),
            badges: [...p.querySelectorAll('.key-source-badge')].map((b) => [b.textContent, css(b, 'opacity')]),
          };
        });
      const coding = await look();
      assert.deepEqual(
        coding.active.map((a) => a.label),
        ['Programming Language (Coding)', 'Solution Verbosity', 'Coding Mode Theme (Coding)', 'Coding Console Theme'],
      );
      for (const a of coding.active) assert.deepEqual([a.label, a.border, a.weight], [a.label, '3px', '600']);
      assert.equal(coding.pressed[0][1], await colourOf(app, coding.accent));
      assert.notEqual(coding.pressed[1][1], coding.pressed[0][1]);
      assert.deepEqual(coding.badges, [
        ['User Key', '1'],
        ['User Key', '0.45'],
      ]);
      for (const menu of ['System Design Level', 'Design Solution Verbosity', 'Diagram Orientation']) {
        assert.equal(await panel.getByRole('button', { name: menu }).count(), 1, menu);
      }
      const console_ = panel.getByRole('button', { name: 'Coding Console Theme' });
      assert.equal(await console_.isDisabled(), true);
      assert.match(await console_.innerText(), /Night Owl/);
      assert.equal(await panel.getByRole('button', { name: 'Design Console Theme' }).isDisabled(), false);
      await app.page.screenshot({ path: 'build-browser-shots/settings-coding.png' });
      await panel.getByRole('button', { name: 'System Design', exact: true }).click();
      const design = await look();
      assert.deepEqual(
        design.active.map((a) => a.label),
        [
          'System Design Level (Design)',
          'Solution Verbosity',
          'Diagram Orientation',
          'System Design Mode Theme (Design)',
          'Design Console Theme',
        ],
      );
    } finally {
      await app.close();
    }
  });

  await test('settings: the focus goes into the open panel, stays there on Tab and Shift+Tab, and back to the gear', async () => {
    const app = await start(r);
    const { page } = app;
    const gear = page.locator('header button[aria-label="Settings"]');
    // Where the focus is: in the panel, in its dialog, on the gear, or elsewhere.
    const focus = () =>
      page.evaluate(() => {
        const a = document.activeElement;
        if (a?.closest('.panel-dialog')) return 'dialog';
        if (a?.closest('.settings-panel')) return 'panel';
        if (a?.matches('header button[aria-label="Settings"]')) return 'gear';
        return a?.outerHTML.slice(0, 80) ?? 'none';
      });
    const openWith = async (how) => {
      if (how === 'click') await gear.click();
      else {
        await gear.focus();
        await page.keyboard.press('Enter');
      }
      await waitFor('the open panel', () =>
        page.evaluate(() => document.querySelector('.settings-panel.open') !== null),
      );
      // The panel opens and takes the focus in the same update.
      assert.equal(await focus(), 'panel');
    };
    const closed = () => page.evaluate(() => document.querySelector('.settings-panel.open') === null);
    const backOnGear = async () => {
      await waitFor('the closed panel', closed);
      assert.equal(await focus(), 'gear');
    };
    // More presses than the panel has stops, so that each way round wraps at least once.
    const walk = async (key, where) => {
      const stops = await page.evaluate(
        () => document.querySelectorAll('.settings-panel button, .settings-panel input').length,
      );
      for (let i = 0; i < stops + 3; i++) {
        await page.keyboard.press(key);
        assert.equal(await focus(), where, `${key} ${i + 1}`);
      }
    };
    try {
      await openWith('click');
      await walk('Tab', 'panel');
      await walk('Shift+Tab', 'panel');
      await page.getByRole('dialog', { name: 'Settings' }).getByRole('button', { name: 'Cancel' }).click();
      await backOnGear();

      await openWith('keyboard');
      const panel = page.getByRole('dialog', { name: 'Settings' });
      await choose(panel, 'Coding Mode Theme', 'Nord');
      await panel.getByRole('button', { name: 'Save Changes' }).click();
      await backOnGear();

      await openWith('click');
      // On the backdrop once nothing else takes the click there: the panel slides in over that
      // point, and on a slow machine it may still be passing it.
      await page.locator('.settings-panel-backdrop.visible').click({ position: { x: 490, y: 450 } });
      await backOnGear();

      await openWith('click');
      await choose(panel, 'Coding Mode Theme', 'Dracula');
      await panel.getByRole('button', { name: 'Cancel' }).click();
      await waitFor('the dialog', async () => (await page.getByRole('alertdialog').count()) === 1);
      assert.equal(await focus(), 'dialog');
      for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
        await page.keyboard.press(key);
        assert.equal(await focus(), 'dialog', key);
      }
      await page.keyboard.press('Escape');
      await waitFor('the dialog gone', async () => (await page.getByRole('alertdialog').count()) === 0);
      assert.equal(await closed(), false);
      assert.equal(await focus(), 'panel');
      await page.keyboard.press('Tab');
      assert.equal(await focus(), 'panel');
      await panel.getByRole('button', { name: 'Cancel' }).click();
      await page.getByRole('alertdialog', { name: 'Unsaved Changes' }).getByRole('button', { name: 'Discard' }).click();
      await backOnGear();
    } finally {
      await app.close();
    }
  });
}
