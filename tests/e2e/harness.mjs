// Shared pieces of the end-to-end suites: launching the real program through WebKitWebDriver,
// recording results (tests/suite-runner.mjs), and small helpers. Needs DISPLAY (Xvfb), a session
// bus, TINDREL_E2E_APP (the program) and TINDREL_E2E_STATE (an empty directory).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { HANG_GUARD_MS } from '../hang-guard.mjs';
import { createRecorder } from '../suite-runner.mjs';
import { sleep, waitFor } from './webdriver.mjs';
import { windowNamed } from './x-windows.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const wrapper = path.join(here, 'app-under-test');
export const state = process.env.TINDREL_E2E_STATE;
export const entry = 'app://localhost/index.html';
// The build tree of the test tools (fake provider, X11 client): the program's own, unless
// TINDREL_E2E_BUILD names one for a program installed elsewhere.
export const buildTree = () =>
  process.env.TINDREL_E2E_BUILD || path.resolve(path.dirname(process.env.TINDREL_E2E_APP), '..');

export const pidFile = path.join(state, 'app.pid');
export const exitFile = path.join(state, 'app.exit');

export function readIfExists(file) {
  try {
    return fs.readFileSync(file, 'utf8').trim();
  } catch {
    return undefined;
  }
}

export async function exitCode() {
  return Number(await waitFor('the program to end', async () => readIfExists(exitFile)));
}

// A fresh program with its page loaded and rendered.
export async function launch(driver, args = []) {
  fs.rmSync(pidFile, { force: true });
  fs.rmSync(exitFile, { force: true });
  const session = await driver.newSession(wrapper, ['--automation', ...args]);
  await session.timeouts({ script: HANG_GUARD_MS, pageLoad: HANG_GUARD_MS });
  await session.navigate(entry);
  await waitFor(
    'the page to start',
    async () =>
      (await session.run(
        "return document.readyState === 'complete' && (document.getElementById('root')?.childElementCount ?? 0) > 0",
      )) || undefined,
  );
  return session;
}

// What the program writes to its log from now on: `text()`, and `line(what, pattern)`, which
// waits until a line matching `pattern` (a RegExp, or a text the line holds) is written.
export function watchLog() {
  const logFile = path.join(state, 'app.log');
  const from = fs.existsSync(logFile) ? fs.statSync(logFile).size : 0;
  const text = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile).subarray(from).toString() : '');
  const seen = (pattern) => (typeof pattern === 'string' ? text().includes(pattern) : pattern.test(text()));
  return { text, line: (what, pattern) => waitFor(what, async () => (seen(pattern) ? true : undefined)) };
}

// A fresh program whose start-up hotkey registration (500 ms after setup) is done: that run
// drops and takes every grab again, so a key pressed across it could lose its grab halfway.
// The program logs each binding's line at debug level, read from its log.
export async function launchRegistered(driver, args = []) {
  const envFile = path.join(state, 'app.env');
  const log = watchLog();
  fs.writeFileSync(envFile, 'SPDLOG_LEVEL=tindrel_app_lib=debug\n');
  try {
    const session = await launch(driver, args);
    await log.line('the start-up hotkey registration', /Hotkey registration: \S+ diagramOrientationToggle/);
    return session;
  } finally {
    fs.rmSync(envFile, { force: true });
  }
}

// Runs `body` with a fresh program and ends its session afterwards; `registered` waits for the
// start-up hotkey registration first.
export async function withProgram(driver, body, args = [], { registered = false } = {}) {
  const session = await (registered ? launchRegistered : launch)(driver, args);
  try {
    await body(session);
  } finally {
    await session.close();
  }
}

// The run's results; the suites record theirs with `test`.
export const recorder = createRecorder('e2e');
export const { test } = recorder;

// Clicks the button whose word (its hotkey chip left out) is `label`; false when there is none.
export const clickButton = (session, label) =>
  session.run(
    `
  const word = (e) => Array.from(e.childNodes).filter((n) => !n.classList?.contains('hotkey-chip')).map((n) => n.textContent).join('').trim();
  const b = Array.from(document.querySelectorAll('button')).find((e) => word(e) === arguments[0]);
  if (!b) return false;
  b.click();
  return true;`,
    label,
  );

// The overlay's X window id once it is revealed: until then it carries no name, so nothing
// lists it.
export const revealedOverlayId = () => windowNamed('the overlay to be revealed', '^Tindrel$');

export async function rejectionOf(session, name, args) {
  const r = await session.invoke(name, args);
  assert.equal(r.ok, false, `${name} should be rejected, got ${JSON.stringify(r.value)}`);
  return r.value;
}

export { HANG_GUARD_MS, sleep, waitFor };
