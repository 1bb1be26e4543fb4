// Demo mode in the real window: the demo button replays a built-in answer from the embedded
// files to "Demo loaded!"; a build without the demo files fails with the demo's own message.
// The overlay's picture goes to build-e2e-shots/ as a test artefact.
import assert from 'node:assert/strict';
import { test, waitFor, withProgram } from '../harness.mjs';
import { saveOverlayPicture } from '../scenario-helpers.mjs';

const pageState = (session) =>
  session.run(`
  const dialog = document.querySelector('.error-dialog');
  return {
    workflow: document.querySelector('.workflow-border')?.getAttribute('data-workflow-state') ?? null,
    status: document.querySelector('.status-text')?.textContent ?? '',
    dialog: dialog ? dialog.querySelector('.error-dialog-message')?.textContent ?? '' : null,
    sections: document.querySelectorAll('.solution-container h3, .solution-container h2').length,
    diagrams: document.querySelectorAll('.solution-container svg').length,
  };`);

export default async function demoReplay(driver) {
  await withProgram(driver, async (session) => {
    await test('the demo button replays a built-in answer, or names the missing manifest', async () => {
      await waitFor(
        'the settings',
        async () => (await pageState(session)).status === 'Settings loaded successfully' || undefined,
      );
      const manifest = await session.runAsync("const r = await fetch('/demo/coding/manifest.json'); return r.status;");
      assert.equal(manifest.ok, true);
      assert.equal(await session.run("document.querySelector('.header-demo').click(); return true;"), true);
      if (manifest.value === 404) {
        const s = await waitFor('the dialog', async () => {
          const st = await pageState(session);
          return st.dialog !== null ? st : undefined;
        });
        assert.equal(s.dialog, 'Generation failed: Error: Failed to load demo manifest from /demo/coding');
        assert.equal(s.workflow, 'Capture');
        console.log('     (this build has no demo files: checked the missing-manifest path)');
        return;
      }
      assert.equal(manifest.value, 200);
      const s = await waitFor('"Demo loaded!"', async () => {
        const st = await pageState(session);
        if (st.dialog !== null) throw new Error(`demo failed: ${st.dialog}`);
        return st.status === 'Demo loaded!' ? st : undefined;
      });
      assert.equal(s.workflow, 'Solution');
      assert.ok(s.sections >= 2, `sections shown: ${s.sections}`);
      await new Promise((r) => setTimeout(r, 1000));
      saveOverlayPicture('demo-coding.png');
    });
  });
}
