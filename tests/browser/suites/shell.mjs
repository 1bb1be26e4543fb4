// The application shell in the built page: start-up order, the reveal, settings failures,
// model migration, the document attributes and the window's opacity.
import assert from 'node:assert/strict';
import { defaultSettings, deferred, open, rejection, settingsWith, test, value, waitFor } from '../harness.mjs';

const rootState = (page) =>
  page.evaluate(() => {
    const r = document.documentElement;
    return {
      theme: r.getAttribute('data-theme'),
      mode: r.getAttribute('data-mode'),
      opacity: r.style.opacity,
      bgOpacity: r.style.getPropertyValue('--bg-opacity'),
      fontSize: r.style.fontSize,
      fontScale: r.style.getPropertyValue('--font-scale'),
    };
  });

const statusText = (page) => page.evaluate(() => document.querySelector('.status-text')?.textContent ?? '');

export default async function shell(r) {
  await test('start-up sends its first requests in order and reveals the window', async () => {
    const app = await open(r);
    try {
      await app.core.waitForCall('plugin:window|show');
      await waitFor('the settings', async () => (await statusText(app.page)) === 'Settings loaded successfully');
      const names = (await app.core.calls()).map((c) => c.name);
      const first = names.filter((n) => n !== 'plugin:event|listen').slice(0, 7);
      assert.deepEqual(first, [
        'get_platform_capabilities',
        'get_api_key',
        'get_claude_api_key',
        'get_key_status',
        'plugin:app|version',
        'check_latest_version',
        'apply_window_settings',
      ]);
      // The settings wait for the capabilities' reply.
      assert.ok(names.indexOf('read_settings') > names.indexOf('apply_window_settings'));
      const listened = (await app.core.calls('plugin:event|listen')).map((c) => c.args.event);
      for (const e of [
        'window:moved',
        'window:resized',
        'hotkey-triggered',
        'hotkey-registration-results',
        'hotkey-conflicts',
      ]) {
        assert.ok(listened.includes(e), `listens to ${e}`);
      }
      assert.ok(!listened.includes('generate:chunk'), 'no chunk subscription outside a generation');
      assert.equal(await statusText(app.page), 'Settings loaded successfully');
      assert.equal((await rootState(app.page)).opacity, '1');
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  await test('a failed settings read shows its status and the window is revealed by 3 s', async () => {
    const app = await open(r, {
      clock: { time: 0 },
      replies: {
        read_settings: rejection('Failed to parse settings: expected value at line 1 column 1'),
        apply_window_settings: deferred(),
      },
    });
    try {
      await waitFor(
        'the status',
        async () =>
          (await statusText(app.page)) ===
          'Error loading settings: Failed to parse settings: expected value at line 1 column 1',
      );
      // Only the fallback can reveal: the window settings never answer. The clock started at 0
      // before the page loaded, so the show comes 3 s after mounting, well before the core's 6 s.
      const [show] = await app.core.waitForCall('plugin:window|show');
      assert.ok(show.at >= 3000 && show.at < 6000, `shown at ${show.at} ms`);
      assert.equal((await rootState(app.page)).opacity, '1');
      // Without settings the header names the replacement model.
      assert.equal(await app.page.locator('.app-model').textContent(), 'gpt-5.4');
    } finally {
      await app.close();
    }
  });

  const migrations = [
    {
      name: "a retired id is replaced by the core's answer",
      model: 'gpt-4o',
      reply: value('gpt-5.4'),
      expected: ['gpt-5.4'],
    },
    {
      name: 'an id the core does not map becomes gpt-5.4',
      model: 'gpt-5.2',
      reply: value(null),
      expected: ['gpt-5.4'],
    },
    {
      name: 'a failed migration falls back to gpt-5.4',
      model: 'o1-preview',
      reply: rejection('boom'),
      expected: ['gpt-5.4'],
    },
  ];
  for (const m of migrations) {
    await test(`model migration: ${m.name}`, async () => {
      const app = await open(r, {
        replies: { read_settings: value(settingsWith({ llm: { model: m.model } })), migrate_model: m.reply },
      });
      try {
        const persisted = await app.core.waitForCall('persist_settings');
        assert.deepEqual(
          (await app.core.calls('migrate_model')).map((c) => c.args),
          [{ modelId: m.model }],
        );
        assert.deepEqual(
          persisted.map((c) => c.args.settings.llm.model),
          m.expected,
        );
        // The rest of the document goes back unchanged.
        assert.deepEqual(persisted[0].args.settings.hotkeys, defaultSettings().hotkeys);
        await waitFor('the header', async () => (await app.page.locator('.app-model').textContent()) === 'gpt-5.4');
      } finally {
        await app.close();
      }
    });
  }

  const themes = [
    {
      name: 'a valid coding theme',
      ui: { mode: 'coding', codingTheme: 'Nord' },
      theme: 'Nord',
      mode: 'coding',
      warned: false,
    },
    {
      name: 'a valid design theme',
      ui: { mode: 'system-design', designTheme: 'QuietLight' },
      theme: 'QuietLight',
      mode: 'system-design',
      warned: false,
    },
    {
      name: 'an unknown coding theme',
      ui: { mode: 'coding', codingTheme: 'Solarized' },
      theme: 'GitHubDark',
      mode: 'coding',
      warned: 'Solarized',
    },
    {
      name: 'an unknown design theme',
      ui: { mode: 'system-design', designTheme: 'paper' },
      theme: 'Paper',
      mode: 'system-design',
      warned: 'paper',
    },
  ];
  for (const t of themes) {
    await test(`document attributes: ${t.name}`, async () => {
      const app = await open(r, { replies: { read_settings: value(settingsWith({ ui: t.ui })) } });
      try {
        await waitFor('the theme', async () => (await rootState(app.page)).theme === t.theme);
        const s = await rootState(app.page);
        assert.equal(s.mode, t.mode);
        const warned = app.messages.some(
          (m) => m.type === 'warning' && m.text === `Invalid theme: ${t.warned}, falling back to default`,
        );
        assert.equal(warned, t.warned !== false);
      } finally {
        await app.close();
      }
    });
  }

  await test("the font scale sets the root font size; scale 1 leaves the style sheet's", async () => {
    for (const [scale, size] of [
      [1.3, '130%'],
      [1, ''],
    ]) {
      const app = await open(r, { replies: { read_settings: value(settingsWith({ ui: { fontScale: scale } })) } });
      try {
        await waitFor('the scale', async () => (await rootState(app.page)).fontScale === String(scale));
        assert.equal((await rootState(app.page)).fontSize, size);
      } finally {
        await app.close();
      }
    }
  });

  const platforms = [
    { name: 'Linux keeps the window opaque', userAgent: undefined, opacity: '1' },
    {
      name: 'Windows applies the opacity of the window settings',
      userAgent:
        'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
      opacity: '0.3',
    },
  ];
  for (const p of platforms) {
    await test(`opacity by platform: ${p.name}`, async () => {
      const app = await open(r, { userAgent: p.userAgent });
      try {
        await app.core.waitForCall('plugin:window|show');
        await waitFor('the opacity', async () => (await rootState(app.page)).bgOpacity === p.opacity);
      } finally {
        await app.close();
      }
    });
  }

  await test('native anti-capture follows the setting; without it the black overlay follows the default', async () => {
    const win = await open(r, {
      replies: {
        get_platform_capabilities: value({ displayServer: 'win32' }),
        read_settings: value(settingsWith({ privacy: { windowsExcludeFromCapture: true } })),
      },
    });
    try {
      const calls = await win.core.waitForCall('set_windows_anti_capture');
      assert.deepEqual(calls[0].args, { enabled: true });
      assert.equal(await win.page.getByRole('dialog', { name: 'Privacy overlay active' }).count(), 0);
    } finally {
      await win.close();
    }
    const x11 = await open(r, {
      replies: { read_settings: value(settingsWith({ privacy: { overlayDefaultEnabled: true } })) },
    });
    try {
      await x11.page.getByRole('dialog', { name: 'Privacy overlay active' }).waitFor();
      assert.equal((await x11.core.calls('set_windows_anti_capture')).length, 0);
    } finally {
      await x11.close();
    }
  });

  await test('moves and resizes are saved once, 500 ms after the last, in logical pixels', async () => {
    const app = await open(r, {
      clock: { time: 0 },
      replies: {
        'plugin:window|scale_factor': value(1.5),
        'plugin:window|outer_position': value({ x: 301, y: -150 }),
        'plugin:window|outer_size': value({ width: 751, height: 1350 }),
      },
    });
    try {
      await app.core.waitForListener('window:resized');
      await app.page.clock.pauseAt(10_000);
      await app.core.emit('window:moved', { x: 1, y: 2 });
      await app.page.clock.runFor(300);
      await app.core.emit('window:resized', { width: 3, height: 4 });
      await app.core.emit('window:moved', { x: 1, y: 2 });
      await app.page.clock.runFor(499);
      assert.equal((await app.core.calls('save_window_geometry')).length, 0);
      await app.page.clock.runFor(1);
      const saved = await app.core.waitForCall('save_window_geometry');
      assert.deepEqual(
        saved.map((c) => c.args),
        [{ x: 201, y: -100, width: 501, height: 900 }],
      );
    } finally {
      await app.close();
    }
  });

  await test('hotkey conflicts show the toast for 10 s; Fix hides it', async () => {
    const app = await open(r, { clock: { time: 0 } });
    try {
      await app.core.waitForListener('hotkey-conflicts');
      await app.page.clock.pauseAt(10_000);
      const conflict = { hotkey: 'Ctrl+Alt+W', action: 'captureWindow', timestamp: '1700000000' };
      await app.core.emit('hotkey-conflicts', [conflict, { ...conflict, action: 'captureFull' }]);
      const toast = app.page.locator('.hotkey-conflict-toast');
      await toast.waitFor();
      assert.match(await toast.textContent(), /^⚠️ 2 hotkey conflict\(s\)/);
      await app.page.clock.runFor(9999);
      assert.equal(await toast.count(), 1);
      await app.page.clock.runFor(1);
      await toast.waitFor({ state: 'detached' });
      await app.core.emit('hotkey-conflicts', [conflict]);
      await toast.waitFor();
      await toast.getByRole('button', { name: 'Fix' }).click();
      await toast.waitFor({ state: 'detached' });
    } finally {
      await app.close();
    }
  });
}
