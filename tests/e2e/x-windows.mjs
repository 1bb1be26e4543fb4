// Finding windows while others come and go. xdotool lists the windows, then asks each one for
// its attributes; a window destroyed in between (the program's pre-show window, a web process's
// window) makes Xlib's default error handler end xdotool at once, with a partial list or none.
// Such a search says nothing of the screen, so it is made again.
import { spawnSync } from 'node:child_process';
import { HANG_GUARD_MS, TestTimeout } from '../hang-guard.mjs';
import { sleep } from './webdriver.mjs';

const X_ERROR = /X Error of failed request/;

// The ids of the windows `xdotool search ARGS...` finds now; [] when none matches.
export function searchWindows(...args) {
  for (let attempt = 1; ; attempt++) {
    const r = spawnSync('xdotool', ['search', ...args], { encoding: 'utf8' });
    if (r.status === 0) return r.stdout.trim().split('\n').filter(Boolean).map(Number);
    // No match is exit 1 with nothing said; an X error is exit 1 with Xlib's report.
    if (r.status === 1 && !X_ERROR.test(r.stderr ?? '')) return [];
    // Windows are created and destroyed in bursts: a run of errors this long is no longer a race.
    if (attempt === 1000) throw new Error(`xdotool search ${args.join(' ')}: ${String(r.stderr || r.error).trim()}`);
  }
}

// The visible windows and their names, for a failure's message.
export function visibleWindows() {
  const named = searchWindows('--onlyvisible', '--name', '.').map((id) => {
    const name = spawnSync('xdotool', ['getwindowname', String(id)], { encoding: 'utf8' }).stdout?.trim();
    return `${id} "${name ?? '?'}"`;
  });
  return named.length ? named.join(', ') : 'none';
}

// The first visible window whose name matches `pattern` (an extended regular expression), once
// there is one. A failure says how long it waited and what it saw.
export async function windowNamed(what, pattern, { every = 100 } = {}) {
  const start = Date.now();
  for (;;) {
    const [id] = searchWindows('--onlyvisible', '--name', pattern);
    if (id) return id;
    if (Date.now() - start > HANG_GUARD_MS) {
      throw new TestTimeout(
        `timed out waiting for ${what}: no visible window named /${pattern}/ after ${Math.round(
          (Date.now() - start) / 1000,
        )} s; the visible windows: ${visibleWindows()}`,
      );
    }
    await sleep(every);
  }
}
