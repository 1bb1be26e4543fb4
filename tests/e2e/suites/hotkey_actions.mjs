// A physical key press of a default binding drives the page: the font-scale hotkey changes the
// root font size and the scale is written to settings.json.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test, waitFor, withProgram } from '../harness.mjs';

const settingsFile = path.join(process.env.XDG_CONFIG_HOME, 'tindrel/tindrel-ai/config/settings.json');
const xdotool = (...args) => execFileSync('xdotool', args);
const rootFontSize = (session) => session.run('return document.documentElement.style.fontSize');

export default async function hotkeyActions(driver) {
  await test('Ctrl+Alt+= on the X display raises the font scale in the page and on disk', async () => {
    await withProgram(
      driver,
      async (session) => {
        // The page's listener too: its settings are in once this status is shown.
        await waitFor(
          'the start-up settings',
          async () =>
            (await session.run("return document.querySelector('.status-text')?.textContent ?? ''")) ===
              'Settings loaded successfully' || undefined,
        );
        const before = await rootFontSize(session);
        xdotool('key', 'ctrl+alt+equal');
        const after = await waitFor('a larger root font', async () => {
          const size = await rootFontSize(session);
          return size && size !== before ? size : undefined;
        });
        assert.ok(Math.abs(parseFloat(after) - 110) < 1e-6, after);
        const status = await session.run("return document.querySelector('.status-text')?.textContent ?? ''");
        assert.equal(status, 'Font scale: 110%');
        const stored = await waitFor('the stored scale', async () => {
          if (!fs.existsSync(settingsFile)) return undefined;
          const scale = JSON.parse(fs.readFileSync(settingsFile, 'utf8')).ui?.fontScale;
          return scale !== undefined && Math.abs(scale - 1.1) < 1e-6 ? scale : undefined;
        });
        assert.ok(stored);
      },
      [],
      { registered: true },
    );
  });
}
