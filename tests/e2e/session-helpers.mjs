// What the session suites share: the user's profile on disk, the page's state as a user sees it,
// real clicks and typing through WebDriver, the clipboard, and the fake's answers to a solve.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { exitCode, waitFor } from './harness.mjs';
import { ANTHROPIC_PATH, OPENAI_PATH } from './provider-rig.mjs';

export const OPENAI_MODELS_PATH = '/v1/models';
export const PROVIDER_PATHS = [ANTHROPIC_PATH, OPENAI_PATH, OPENAI_MODELS_PATH];

// Fake keys of the right form (the validation checks prefix and length before it asks).
export const OPENAI_KEY = 'sk-e2e-openai-0123456789abcdef';
export const CLAUDE_KEY = 'sk-ant-e2e-claude-0123456789abcdef0123456789';

const profileRoot = path.join(process.env.XDG_CONFIG_HOME, 'tindrel');
export const configDir = path.join(profileRoot, 'tindrel-ai', 'config');
export const settingsFile = path.join(configDir, 'settings.json');

// The suites of one run share a profile: each session suite starts from an empty one (no
// settings, no saved keys) and leaves one behind for the suites after it.
export function wipeProfile() {
  fs.rmSync(profileRoot, { recursive: true, force: true });
}

export function storedSettings() {
  try {
    return JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
  } catch {
    return undefined;
  }
}

// Waits for settings.json to satisfy `probe` (the page writes 500 ms after a save).
export const storedSettingsWhere = (what, probe) =>
  waitFor(what, async () => {
    const s = storedSettings();
    return s && probe(s) ? s : undefined;
  });

export const pageState = (session) =>
  session.run(`
  const dialog = document.querySelector('.error-dialog');
  const answer = document.querySelector('.solution-panel .solution-container');
  const root = document.documentElement;
  return {
    workflow: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') ?? null,
    status: document.querySelector('.status-text')?.textContent ?? '',
    dialog: dialog ? dialog.querySelector('.error-dialog-message')?.textContent ?? '' : null,
    resolution: dialog?.querySelector('.error-dialog-resolution')?.textContent ?? null,
    answer: answer ? answer.textContent : null,
    ready: document.querySelector('.badge-ready')?.textContent ?? null,
    model: document.querySelector('.app-model')?.textContent ?? null,
    theme: root.getAttribute('data-theme'),
    mode: root.getAttribute('data-mode'),
  };`);

// Waits until the page shows `want` in its status bar; an error dialog on the way fails at once.
// With `answer`, also until the final answer's panel has taken over from the streamed view,
// which may come a frame after the status.
export async function statusShown(session, want, { answer = false } = {}) {
  return waitFor(`the status "${want}"${answer ? ' and the answer' : ''}`, async () => {
    const s = await pageState(session);
    if (s.dialog !== null) throw new Error(`error dialog: ${s.dialog} / ${s.resolution}`);
    return s.status === want && (!answer || s.answer !== null) ? s : undefined;
  });
}

export async function dialogShown(session) {
  return waitFor('the error dialog', async () => {
    const s = await pageState(session);
    return s.dialog !== null ? s : undefined;
  });
}

export const settingsLoaded = (session) => statusShown(session, 'Settings loaded successfully');

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// The element a script finds (null: not there yet), waited for.
async function elementBy(session, what, script, ...args) {
  const found = await waitFor(what, async () => (await session.run(script, ...args)) ?? undefined);
  return found[ELEMENT];
}

// A visible element matching `css` whose own text (a button's word without its hotkey chip)
// is `text`, or the first match when no text is given.
export function find(session, css, text) {
  return elementBy(
    session,
    `${css}${text === undefined ? '' : ` "${text}"`}`,
    `
    const word = (e) => Array.from(e.childNodes)
      .filter((n) => !n.classList?.contains('hotkey-chip')).map((n) => n.textContent).join('').trim();
    const shown = (e) => e.getClientRects().length > 0;
    return Array.from(document.querySelectorAll(arguments[0]))
      .find((e) => shown(e) && (arguments[1] === null || word(e) === arguments[1])) ?? null;`,
    css,
    text ?? null,
  );
}

// A pointer click through WebDriver on what `find` finds. The element is first scrolled to the
// middle of its scroll box, as a user would, clear of the status bar fixed at the bottom.
export async function click(session, css, text) {
  const id = await find(session, css, text);
  await session.run("arguments[0].scrollIntoView({ block: 'center', inline: 'nearest' }); return true;", {
    [ELEMENT]: id,
  });
  await session.cmd('POST', `/element/${id}/click`, {});
}

// Types into a field as a user would (focus, then one key event per character).
export async function type(session, css, text) {
  const id = await find(session, css);
  await session.cmd('POST', `/element/${id}/click`, {});
  await session.cmd('POST', `/element/${id}/value`, { text });
}

// Presses a key combination in the focused element: modifiers held down around `key`.
export async function pressKeys(session, modifiers, key) {
  const codes = { Control: '\uE009', Alt: '\uE00A', Shift: '\uE008', Enter: '\uE007', Escape: '\uE00C' };
  const code = (k) => codes[k] ?? k;
  const actions = [
    ...modifiers.map((m) => ({ type: 'keyDown', value: code(m) })),
    { type: 'keyDown', value: code(key) },
    { type: 'keyUp', value: code(key) },
    ...[...modifiers].reverse().map((m) => ({ type: 'keyUp', value: code(m) })),
  ];
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

// Opens a panel with its header button and waits for it to finish sliding in.
export async function openPanel(session, buttonLabel) {
  await click(session, `button[aria-label="${buttonLabel}"]`);
  await waitFor(
    'the panel to open',
    async () =>
      (await session.run(`
    const b = document.querySelector('.settings-panel-backdrop.visible');
    return b && getComputedStyle(b).opacity === '1' ? true : null;`)) ?? undefined,
  );
}

// Closes the open panel with its "×" and waits until its backdrop no longer takes clicks.
export async function closePanel(session) {
  await click(session, '.settings-panel.open .panel-close');
  await waitFor(
    'the panel to close',
    async () =>
      (await session.run(`
    return Array.from(document.querySelectorAll('.settings-panel-backdrop'))
      .every((b) => getComputedStyle(b).visibility === 'hidden') ? true : null;`)) ?? undefined,
  );
}

// Picks `label` in the SelectMenu named `name` of the open panel.
export async function choose(session, name, label) {
  await click(session, `.settings-panel.open .select-menu-button[aria-label="${name}"]`);
  await click(
    session,
    '.settings-panel.open .select-menu-list [role="option"] .select-option-line > span:first-child',
    label,
  );
}

// Owns the X clipboard with `text` until the returned function is called.
export function ownClipboard(text) {
  const child = spawn('xclip', ['-selection', 'clipboard', '-loops', '0', '-quiet'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  child.stdin.end(text);
  return () => child.kill('SIGTERM');
}

// Puts `text` on the clipboard and waits until the program reads it back.
export async function clipboardHolds(session, text) {
  const release = ownClipboard(text);
  await waitFor('the clipboard', async () => {
    const r = await session.invoke('read_clipboard', {});
    return r.ok && r.value === text ? true : undefined;
  });
  return release;
}

// Copies the Two Sum problem, clicks Clipboard and waits for the solve to end with its answer.
export const TWO_SUM = 'Two Sum: return the indices of the two numbers that add up to target.';
export async function solveFromClipboard(session) {
  const release = await clipboardHolds(session, TWO_SUM);
  try {
    await click(session, 'button', 'Clipboard');
    return await statusShown(session, 'Solution generated!', { answer: true });
  } finally {
    release();
  }
}

// Starts collecting the payloads of `event` in the page as window.__seen[event].
export async function collect(session, event) {
  const r = await session.runAsync(
    `
    window.__seen = window.__seen || {};
    window.__seen[args[0]] = [];
    await window.__TINDREL__.listen(args[0], (e) => window.__seen[args[0]].push(e.payload));
    return true;`,
    event,
  );
  assert.equal(r.ok, true, r.value);
}
export const collected = (session, event) => session.run('return window.__seen[arguments[0]]', event);

// Ends the program as a user does, with the quit hotkey's command, and waits for its exit.
export async function quit(session) {
  await session.runAsync("setTimeout(() => window.__TINDREL__.invoke('quit_app', {}), 50); return null;");
  assert.equal(await exitCode(), 0);
  await session.close();
}

// A coding problem as the extraction model reports it.
export function extraction(title) {
  return JSON.stringify({
    problem_found: true,
    title,
    description: `${title}: find the answer.`,
    constraints: ['1 <= n <= 10^5'],
    examples: [{ input: '[2,7,11,15], 9', output: '[0,1]' }],
    test_cases: [],
    missing_info: [],
    inferred_parts: [],
  });
}

// A small coding answer whose code names `marker`, so the page shows which model wrote it.
export function codingAnswer(marker) {
  return JSON.stringify({
    code: `def ${marker}(nums, target):\n    seen = {}\n    for i, n in enumerate(nums):\n        if target - n in seen:\n            return [seen[target - n], i]\n        seen[n] = i`,
    complexity: { time: 'O(n)', time_explanation: 'One pass.', space: 'O(n)', space_explanation: 'The map.' },
    explanation: ['Keep each value with its index'],
    edge_cases: ['No pair'],
    assumptions: ['One answer'],
  });
}

// The model of every request to `pathName` the fake has seen.
export async function modelsRequested(fake, pathName) {
  return (await fake.requests(pathName)).filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body).model);
}

export const header = (request, name) => {
  const h = request.headers[name];
  return Array.isArray(h) ? h[0] : h;
};
