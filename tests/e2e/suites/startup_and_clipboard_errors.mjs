// The page's shell in the real window: start-up reveals it with the settings read, the update
// check stays on this machine, and a clipboard solve takes real X clipboard text to extraction.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { clickButton, test, waitFor, withProgram } from '../harness.mjs';

// Owns the X clipboard with `text` until the returned function is called.
function ownClipboard(text) {
  const child = spawn('xclip', ['-selection', 'clipboard', '-loops', '0', '-quiet'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  child.stdin.end(text);
  return () => child.kill('SIGTERM');
}

const pageState = (session) =>
  session.run(`
  const root = document.documentElement;
  const dialog = document.querySelector('.error-dialog');
  return {
    workflow: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') ?? null,
    status: document.querySelector('.status-text')?.textContent ?? '',
    theme: root.getAttribute('data-theme'),
    opacity: root.style.opacity,
    dialog: dialog ? dialog.querySelector('.error-dialog-message')?.textContent ?? '' : null,
    resolution: dialog?.querySelector('.error-dialog-resolution')?.textContent ?? null,
  };`);

export default async function startupAndClipboardErrors(driver) {
  await withProgram(driver, async (session) => {
    await test('start-up reads the settings, themes the page and reveals the window', async () => {
      const s = await waitFor('the settings', async () => {
        const st = await pageState(session);
        return st.status === 'Settings loaded successfully' ? st : undefined;
      });
      assert.equal(s.theme, 'GitHubDark');
      assert.equal(s.workflow, 'Capture');
      await waitFor('the reveal', async () => (await pageState(session)).opacity === '1' || undefined);
      assert.deepEqual(await session.invoke('plugin:window|is_visible', {}), { ok: true, value: true });
    });

    await test('the update check resolves the service to loopback and goes no further', async () => {
      const r = await session.invoke('check_latest_version', {});
      assert.equal(r.ok, false, `unexpected reply ${JSON.stringify(r.value)}`);
      assert.match(r.value, /^Failed to check for updates: /);
      // Refused on 127.0.0.1, not a name lookup that left the machine.
      assert.doesNotMatch(r.value, /resolve/i);
    });

    // The clipboard command comes with its own change; until then these two report a skip.
    const probe = await session.invoke('read_clipboard', {});
    if (!probe.ok && /not available in this build yet/.test(probe.value)) {
      console.log('skip the clipboard solves: read_clipboard is not in this build yet');
      return;
    }

    await test('a clipboard solve sends the real clipboard text to extraction and reports its failure', async () => {
      const problem =
        'Given an array of integers nums and an integer target, return the indices of the two numbers that add up to target.';
      const release = ownClipboard(problem);
      try {
        let last;
        await waitFor('the clipboard', async () => {
          last = await session.invoke('read_clipboard', {});
          return last.ok && last.value === problem ? true : undefined;
        }).catch((e) => {
          throw new Error(`${e.message}; last read ${JSON.stringify(last)}`);
        });
        assert.equal(await clickButton(session, 'Clipboard'), true);
        const s = await waitFor('the dialog', async () => {
          const st = await pageState(session);
          return st.dialog !== null ? st : undefined;
        });
        // Without a key the extraction names the missing key; the flow reports it and goes home.
        assert.match(s.dialog, /^Failed: No (OpenAI|Claude) API key found\./);
        assert.equal(s.resolution, '💡 Copy a problem to clipboard first');
        assert.equal(s.workflow, 'Capture');
      } finally {
        release();
      }
    });

    await test('white space on the clipboard is refused by the core and reported with its hint', async () => {
      await session.run("document.querySelector('.error-dialog button')?.click(); return true;");
      const release = ownClipboard('   \n ');
      try {
        await waitFor('the clipboard', async () => {
          const r = await session.invoke('read_clipboard', {});
          return !r.ok && r.value === 'Clipboard contains no text (may have image or other content)' ? true : undefined;
        });
        assert.equal(await clickButton(session, 'Clipboard'), true);
        const s = await waitFor('the dialog', async () => {
          const st = await pageState(session);
          return st.dialog !== null ? st : undefined;
        });
        assert.equal(s.dialog, 'Failed: Clipboard contains no text (may have image or other content)');
        assert.equal(s.resolution, '💡 Copy a problem to clipboard first');
        assert.equal(s.workflow, 'Capture');
      } finally {
        release();
      }
    });
  });
}
