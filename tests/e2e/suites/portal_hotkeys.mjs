// Hotkeys in a Wayland session (told by XDG_SESSION_TYPE) on the program's own X display: the
// desktop portal's global shortcuts, served by the fake portal on the run's session bus, bind
// the 23 actions and their activations reach the page while another window has the focus;
// without the portal's shortcuts the X grabs stay and the page says they need the focus.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, state, test, waitFor } from '../harness.mjs';
import { hotkeysSeen, listenForHotkeys } from '../scenario-helpers.mjs';
import { searchWindows } from '../x-windows.mjs';

const app = process.env.TINDREL_E2E_APP;
// build/app/tindrel_app -> build/tests/fake_portal/fake_shortcuts_portal
const fakePortal = path.resolve(path.dirname(app), '../tests/fake_portal/fake_shortcuts_portal');
const logFile = path.join(state, 'app.log');
const envFile = path.join(state, 'app.env');
const NEED_FOCUS = 'Hotkeys work only while the overlay has the focus: this Wayland session offers no global shortcuts';
const here = path.dirname(fileURLToPath(import.meta.url));
// The 23 actions, in the order of the core's default bindings.
const ACTIONS = Object.keys(
  JSON.parse(fs.readFileSync(path.join(here, '../../../app/tests/fixtures/settings/default.json'), 'utf8')).hotkeys,
);

// The fake portal on the session bus; `send(line)` resolves with its answer line.
async function startPortal(args = []) {
  const child = spawn(fakePortal, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  const waiting = [];
  child.stdout.on('data', (d) => {
    out += d;
    let nl;
    while ((nl = out.indexOf('\n')) >= 0) {
      const line = out.slice(0, nl);
      out = out.slice(nl + 1);
      waiting.shift()?.(line);
    }
  });
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const ready = await next();
  assert.equal(ready, 'ready');
  const ended = new Promise((r) => child.on('exit', r));
  return {
    send: (line) => {
      const answer = next();
      child.stdin.write(`${line}\n`);
      return answer;
    },
    stop: async () => {
      child.stdin.end();
      await ended;
    },
  };
}

// The program in a Wayland session; resolves once its start-up registration is logged.
async function launchInWayland(driver) {
  const from = fs.existsSync(logFile) ? fs.statSync(logFile).size : 0;
  fs.writeFileSync(envFile, 'SPDLOG_LEVEL=tindrel_app_lib=debug\nXDG_SESSION_TYPE=wayland\n');
  try {
    const session = await launch(driver);
    const log = await waitFor('the start-up hotkey registration', async () => {
      const text = fs.existsSync(logFile) ? fs.readFileSync(logFile).subarray(from).toString() : '';
      return /Hotkey registration: \S+ diagramOrientationToggle/.test(text) ? text : undefined;
    });
    return { session, log };
  } finally {
    fs.rmSync(envFile, { force: true });
  }
}

// Another X client's window, mapped and given the input focus.
async function focusAnotherWindow() {
  const child = spawn('xmessage', ['-name', 'portal-hotkeys-other', 'another program'], { stdio: 'ignore' });
  const id = await waitFor('the other window', async () => {
    const [found] = searchWindows('--classname', 'portal-hotkeys-other');
    return found ? String(found) : undefined;
  });
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  assert.equal(execFileSync('xdotool', ['getwindowfocus']).toString().trim(), id);
  return { stop: () => child.kill('SIGTERM') };
}

export default async function portalHotkeys(driver) {
  assert.ok(fs.existsSync(fakePortal), `no fake portal at ${fakePortal} (build the fake_shortcuts_portal target)`);

  await test('the portal binds the 23 actions and its activations reach the page with another window focused', async () => {
    const portal = await startPortal(['--refuse', 'quit']);
    let other;
    let session;
    try {
      const run = await launchInWayland(driver);
      session = run.session;
      assert.ok(run.log.includes('Global shortcuts go through the desktop portal'), run.log);
      const lines = [...run.log.matchAll(/Hotkey registration: (.*)/g)].map((m) => m[1]);
      assert.equal(lines.length, 23);
      assert.deepEqual(
        lines.filter((l) => !l.startsWith('✓ ')),
        ['✗ quit: Ctrl+Alt+Q - Conflict detected for hotkey Ctrl+Alt+Q (quit)'],
      );
      assert.equal(await portal.send('binds'), 'binds 1 23');

      await listenForHotkeys(session);
      other = await focusAnotherWindow();
      const expected = [];
      for (const action of ACTIONS) {
        // The refused one reaches nobody: the events of the next action come first.
        await portal.send(`activate ${action}`);
        await portal.send(`deactivate ${action}`);
        if (action === 'quit') continue;
        expected.push({ action, state: 'pressed' }, { action, state: 'released' });
      }
      // A key press on the X display is no longer the program's.
      execFileSync('xdotool', ['key', 'ctrl+alt+f']);
      await portal.send('activate info');
      expected.push({ action: 'info', state: 'pressed' });
      assert.deepEqual(await hotkeysSeen(session, expected.length), expected);
    } finally {
      other?.stop();
      await session?.close();
      await portal.stop();
    }
  });

  await test("without the portal's shortcuts the X grabs stay and the page says once that they need the focus", async () => {
    const portal = await startPortal(['--no-interface']);
    let session;
    try {
      const run = await launchInWayland(driver);
      session = run.session;
      assert.ok(run.log.includes('Global shortcuts fall back to the X server'), run.log);
      const lines = [...run.log.matchAll(/Hotkey registration: (.*)/g)].map((m) => m[1]);
      assert.deepEqual(
        lines.filter((l) => !l.startsWith('✓ ')),
        [],
      );
      await waitFor('the notice', async () =>
        (await session.run("return document.querySelector('.status-text')?.textContent ?? ''")) === NEED_FOCUS
          ? true
          : undefined,
      );
      await listenForHotkeys(session);
      execFileSync('xdotool', ['key', 'ctrl+alt+j']);
      assert.deepEqual(await hotkeysSeen(session, 2), [
        { action: 'scrollDown', state: 'pressed' },
        { action: 'scrollDown', state: 'released' },
      ]);
    } finally {
      await session?.close();
      await portal.stop();
    }
  });
}
