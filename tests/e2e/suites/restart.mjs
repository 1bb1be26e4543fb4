// What the user sets in the panels outlives the program: settings chosen in the settings panel
// and a hotkey re-recorded in the quick reference are shown and in effect after a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { exitCode, launch, launchRegistered, pidFile, readIfExists, sleep, test, waitFor } from '../harness.mjs';
import {
  ANTHROPIC_PATH,
  OPENAI_PATH,
  anthropicMessage,
  anthropicStream,
  chunksOf,
  withProviders,
} from '../provider-rig.mjs';
import {
  CLAUDE_KEY,
  choose,
  click,
  closePanel,
  codingAnswer,
  extraction,
  find,
  modelsRequested,
  openPanel,
  pageState,
  pressKeys,
  settingsLoaded,
  solveFromClipboard,
  statusShown,
  storedSettings,
  storedSettingsWhere,
  wipeProfile,
} from '../session-helpers.mjs';
import { hotkeysSeen, listenForHotkeys } from '../scenario-helpers.mjs';
import { searchWindows } from '../x-windows.mjs';

const xdotool = (...args) => execFileSync('xdotool', args);
// build/app/tindrel_app -> build/tests/x11_test_client/x11_test_client
const client = path.resolve(path.dirname(process.env.TINDREL_E2E_APP), '../tests/x11_test_client/x11_test_client');

// The ways a program ends besides its Quit action, each asked right after "Save Changes".
const endings = [
  {
    way: 'its window is closed',
    theme: 'Dracula',
    end: () => {
      const [id] = searchWindows('--onlyvisible', '--name', '^Tindrel$');
      execFileSync(client, ['close', String(id)]);
    },
  },
  { way: 'SIGTERM', theme: 'Tokyo Night', end: () => process.kill(Number(readIfExists(pidFile)), 'SIGTERM') },
  { way: 'SIGINT', theme: 'Catppuccin', end: () => process.kill(Number(readIfExists(pidFile)), 'SIGINT') },
  // The session (or terminal) that started the program ends.
  {
    way: 'the session ends (SIGHUP)',
    theme: 'Monokai Pro',
    end: () => process.kill(Number(readIfExists(pidFile)), 'SIGHUP'),
  },
];

// Runs `body` with a fresh program, whose start-up hotkey registration is done, then ends it
// with its Quit hotkey as a user would and waits for it to be gone. A failure of `body` is the
// one reported.
async function withRun(driver, body) {
  const session = await launchRegistered(driver);
  let failure;
  try {
    await settingsLoaded(session);
    await body(session);
  } catch (e) {
    failure = e;
  }
  try {
    // Hotkeys within 300 ms of the last one are dropped.
    await sleep(400);
    xdotool('key', 'ctrl+alt+q');
    assert.equal(await exitCode(), 0);
  } catch (e) {
    failure ??= e;
  } finally {
    await session.close();
  }
  if (failure) throw failure;
}

// The labels the open settings panel's selects show.
// The labels once every one of the menus is drawn (a panel's rows can follow its opening).
const selectLabels = (session, names) =>
  waitFor('the settings menus', async () => {
    const labels = await session.run(
      `
    return arguments[0].map((n) => document.querySelector(
      '.settings-panel.open .select-menu-button[aria-label="' + n + '"] .select-menu-label')?.textContent ?? null);`,
      names,
    );
    return labels.includes(null) ? undefined : labels;
  });

export default async function restart(driver) {
  wipeProfile();
  try {
    await withProviders({}, async (fake) => {
      await test('settings saved in the panel are shown and in effect after a restart', async () => {
        await withRun(driver, async (session) => {
          assert.deepEqual(await session.invoke('save_claude_api_key', { apiKey: CLAUDE_KEY }), {
            ok: true,
            value: null,
          });
          await openPanel(session, 'Settings');
          await choose(session, 'AI Model', 'Sonnet 4.5');
          await choose(session, 'Coding Solution Verbosity', 'Clean: Code only');
          await choose(session, 'Coding Mode Theme', 'Nord');
          // Saved, then quit at once: the document waiting for its auto-save is written first.
          await click(session, '.settings-panel.open .panel-save');
        });
        const stored = storedSettings();
        assert.deepEqual(
          [stored?.llm.model, stored?.llm.codingVerbosity, stored?.ui.codingTheme],
          ['claude-sonnet-4-5', 'clean', 'Nord'],
        );

        await withRun(driver, async (session) => {
          const s = await pageState(session);
          assert.deepEqual([s.model, s.theme, s.mode], ['claude-sonnet-4-5', 'Nord', 'coding']);
          assert.equal(
            await session.run(
              "return getComputedStyle(document.documentElement).getPropertyValue('--theme-bg').trim()",
            ),
            '#2e3440',
          );
          await openPanel(session, 'Settings');
          assert.deepEqual(
            await selectLabels(session, ['AI Model', 'Coding Solution Verbosity', 'Coding Mode Theme']),
            ['Sonnet 4.5', 'Clean: Code only', 'Nord'],
          );
          // The key saved before the restart too.
          assert.equal(
            await session.run("return document.querySelectorAll('.settings-panel.open .key-mask').length"),
            1,
          );
          await closePanel(session);

          // A solve asks the chosen model and shows its answer the "clean" way.
          await fake.script({
            [ANTHROPIC_PATH]: [
              anthropicMessage(extraction('Two Sum'), 'claude-haiku-4-5'),
              anthropicStream(chunksOf(codingAnswer('answered_by_sonnet'), 40), 'claude-sonnet-4-5'),
            ],
          });
          await fake.clear();
          const shown = await solveFromClipboard(session);
          assert.deepEqual(await modelsRequested(fake, ANTHROPIC_PATH), ['claude-haiku-4-5', 'claude-sonnet-4-5']);
          assert.deepEqual(await fake.requests(OPENAI_PATH), []);
          assert.ok(shown.answer.includes('def answered_by_sonnet(nums, target):'), shown.answer);
          for (const hidden of ['Keep each value with its index', 'No pair', 'One answer']) {
            assert.equal(shown.answer.includes(hidden), false, `"${hidden}" is shown in a clean answer`);
          }
        });
      });
    });

    for (const { way, theme, end } of endings) {
      await test(`a change saved just before ${way} is written before the program ends`, async () => {
        const session = await launch(driver);
        try {
          await settingsLoaded(session);
          await openPanel(session, 'Settings');
          await choose(session, 'Coding Mode Theme', theme);
          await click(session, '.settings-panel.open .panel-save');
          end();
          assert.equal(await exitCode(), 0);
        } finally {
          await session.close();
        }
        assert.equal(storedSettings()?.ui.codingTheme, theme.replace(/ /g, ''));
      });
    }

    await test('a hotkey re-recorded in the quick reference works after a restart, and the old one no longer', async () => {
      await withRun(driver, async (session) => {
        await openPanel(session, 'Quick reference');
        const row = '.quick-reference-panel.open .hotkey-row[data-action="modeToggle"]';
        await click(session, `${row} .hotkey-binding`);
        const field = await find(session, `${row} input.hotkey-field`);
        assert.equal(
          await session.run('return document.activeElement === arguments[0]', {
            'element-6066-11e4-a52e-4f735466cecf': field,
          }),
          true,
        );
        await pressKeys(session, ['Control', 'Alt'], 'y');
        await waitFor(
          'the recorded binding',
          async () =>
            (await session.run(`return document.querySelector('${row} input.hotkey-field')?.value`)) === 'Ctrl+Alt+Y' ||
            undefined,
        );
        await pressKeys(session, [], 'Enter');
        await find(session, `${row} .hotkey-binding[aria-label="Toggle Mode: Ctrl+Alt+Y"]`);
        await click(session, '.quick-reference-panel.open .panel-save');
        await statusShown(session, 'Hotkeys saved successfully');
        await storedSettingsWhere('the saved binding', (s) => s.hotkeys.modeToggle === 'Ctrl+Alt+Y');
        await closePanel(session);
      });

      await withRun(driver, async (session) => {
        await openPanel(session, 'Quick reference');
        await find(
          session,
          '.quick-reference-panel.open .hotkey-row[data-action="modeToggle"] .hotkey-binding[aria-label="Toggle Mode: Ctrl+Alt+Y"]',
        );
        await closePanel(session);
        assert.equal((await pageState(session)).mode, 'coding');
        assert.equal(await session.run("return document.querySelector('.mode-toggle-hint')?.textContent"), 'Toggle: Y');

        // The old binding is nobody's now: pressed on the display, it changes nothing. Had it
        // been taken, its events would come before those of another binding pressed after it.
        await listenForHotkeys(session);
        xdotool('key', 'ctrl+alt+m');
        xdotool('key', 'ctrl+alt+j');
        const events = await hotkeysSeen(session, 2);
        assert.deepEqual(events, [
          { action: 'scrollDown', state: 'pressed' },
          { action: 'scrollDown', state: 'released' },
        ]);
        assert.equal((await pageState(session)).mode, 'coding');

        xdotool('key', 'ctrl+alt+y');
        const after = await statusShown(session, 'Switched to System Design mode');
        assert.equal(after.mode, 'system-design');
      });
    });
  } finally {
    wipeProfile();
  }
}
