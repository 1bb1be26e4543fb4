// Demo mode in the real window: the demo button replays a built-in answer from the embedded
// files to "Demo loaded!"; a build without the demo files fails with the demo's own message. A
// design answer draws its diagrams without a report of the page's security policy. The overlay's
// pictures go to build-e2e-shots/ as test artefacts.
import assert from 'node:assert/strict';
import { clickButton, test, waitFor, withProgram } from '../harness.mjs';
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

    await test('a design answer replays with its diagrams and no report of the security policy', async () => {
      const manifest = await session.runAsync("return (await fetch('/demo/system-design/manifest.json')).status;");
      if (manifest.value === 404) {
        console.log('     (this build has no demo files)');
        return;
      }
      // Reports arrive after the fact; an image the policy refuses, asked for last, is reported
      // after every earlier report.
      await session.run(`
        window.__reports = [];
        document.addEventListener('securitypolicyviolation', (e) => {
          if (e.blockedURI.includes('policy-marker')) window.__markerSeen = true;
          else window.__reports.push(e.violatedDirective + ' ' + e.sourceFile + ':' + e.lineNumber);
        });
        return true;`);
      assert.equal(await clickButton(session, 'Reset'), true);
      await waitFor('"Session reset"', async () =>
        (await pageState(session)).workflow === 'Capture' ? true : undefined,
      );
      assert.equal(await clickButton(session, 'Coding'), true);
      await waitFor('the design mode', async () =>
        (await pageState(session)).status === 'Switched to System Design mode' ? true : undefined,
      );
      await session.run("document.querySelector('.header-demo').click(); return true;");
      const s = await waitFor('"Demo loaded!" with both diagrams', async () => {
        const st = await pageState(session);
        if (st.dialog !== null) throw new Error(`demo failed: ${st.dialog}`);
        const drawn = await session.run(
          "return document.querySelectorAll('.solution-container .diagram-svg svg').length",
        );
        return st.status === 'Demo loaded!' && drawn === 2 ? st : undefined;
      });
      assert.equal(s.workflow, 'Solution');
      await session.run("window.__markerSeen = false; new Image().src = 'http://policy-marker.invalid/'; return true;");
      await waitFor('the marker report', async () =>
        (await session.run('return window.__markerSeen')) ? true : undefined,
      );
      assert.deepEqual(await session.run('return window.__reports'), []);
      saveOverlayPicture('demo-design.png');
    });
  });
}
