// The page's look in the real window: the built page starts under the program's policy, the
// theme variables colour it, and the window opacity mixes only the backgrounds.
import assert from 'node:assert/strict';
import { test, withProgram } from '../harness.mjs';

// Computed colours of a probe on the page under a given theme and opacity.
const probe = `
  const [theme, opacity] = arguments;
  const root = document.documentElement;
  root.setAttribute('data-theme', theme);
  if (opacity === null) root.style.removeProperty('--bg-opacity');
  else root.style.setProperty('--bg-opacity', String(opacity));
  let el = document.getElementById('look-probe');
  if (!el) { el = document.createElement('div'); el.id = 'look-probe'; document.body.append(el); }
  el.style.cssText = 'background: var(--bg-secondary-effective); color: var(--theme-text); border: 1px solid var(--theme-border)';
  const s = getComputedStyle(el);
  return { background: s.backgroundColor, color: s.color, border: s.borderTopColor, accent: getComputedStyle(root).getPropertyValue('--theme-accent').trim() };
`;

// [r, g, b, a] of a computed colour in any of the forms WebKit writes.
function channels(colour) {
  let m = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(colour);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
  m = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.]+))?\)$/.exec(colour);
  if (m) return [...[m[1], m[2], m[3]].map((c) => Math.round(Number(c) * 255)), m[4] === undefined ? 1 : Number(m[4])];
  throw new Error(`unreadable colour ${colour}`);
}

export default async function pageLook(driver) {
  await withProgram(driver, async (session) => {
    await test('the built page starts with a theme', async () => {
      const state = await session.run(
        "return { theme: document.documentElement.getAttribute('data-theme'), children: document.getElementById('root').childElementCount }",
      );
      assert.ok(['GitHubDark', 'Paper'].includes(state.theme), JSON.stringify(state));
      assert.ok(state.children > 0);
    });

    await test('a theme colours a themed element in WebKit', async () => {
      const nord = await session.run(probe, 'Nord', null);
      assert.deepEqual(channels(nord.background), [59, 66, 82, 1]);
      assert.deepEqual(channels(nord.color), [236, 239, 244, 1]);
      assert.equal(nord.accent, '#5e81ac');
      const paper = await session.run(probe, 'Paper', null);
      assert.deepEqual(channels(paper.background), [238, 238, 238, 1]);
    });

    await test('--bg-opacity 0.3 makes backgrounds translucent while text and borders stay opaque', async () => {
      const p = await session.run(probe, 'Nord', 0.3);
      const [, , , alpha] = channels(p.background);
      assert.ok(Math.abs(alpha - 0.3) < 0.01, p.background);
      assert.equal(channels(p.color)[3], 1);
      assert.equal(channels(p.border)[3], 1);
    });
  });
}
