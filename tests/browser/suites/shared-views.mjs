// The small shared views on a page of their own: the update banner, notice and footer against
// the running and latest versions, and the platform badge's tooltip per platform.
import assert from 'node:assert/strict';
import { nextFrames, open as openPage, rejection, test, value, waitFor } from '../harness.mjs';

const open = (r, options = {}) => openPage(r, { path: '/pages/views.html?view=shared', ...options });

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15';
const WINDOWS =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';

async function bannerText(app) {
  const banner = app.page.getByRole('status').filter({ hasText: 'Update available' });
  return (await banner.count()) ? banner.innerText() : null;
}

export default async function sharedViews(r) {
  await test('a newer release shows the banner; Download opens the downloads page; ✕ dismisses it', async () => {
    const app = await open(r, {
      replies: { check_latest_version: value(' 1.5.0\n'), 'plugin:app|version': value('1.4.1') },
    });
    try {
      const text = await waitFor('the update banner', () => bannerText(app));
      assert.match(text, /Update available: v1\.5\.0 · Download/);
      await app.page.getByRole('status').getByRole('link', { name: 'Download' }).click();
      const opened = await app.core.waitForCall('plugin:opener|open_url');
      assert.match(opened[0].args.url, /^https:\/\/.+\/download$/);
      assert.equal(new URL(app.page.url()).pathname, '/pages/views.html'); // the page did not navigate
      await app.page.getByRole('button', { name: 'Dismiss update notification' }).click();
      assert.equal(await bannerText(app), null);
    } finally {
      await app.close();
    }
  });

  // The panel's footer shows the same two versions as the banner: once it shows both, the banner
  // has had them too.
  for (const [label, replies, footer] of [
    ['an equal version', { check_latest_version: value('1.4.1'), 'plugin:app|version': value('1.4.1') }, 'v1.4.1'],
    [
      'a failed check',
      { check_latest_version: rejection('Failed to check for updates: offline'), 'plugin:app|version': value('1.4.1') },
      'v1.4.1',
    ],
    [
      'a development build (0.0.0)',
      { check_latest_version: value('1.5.0'), 'plugin:app|version': value('0.0.0') },
      '⚠ v0.0.0 → v1.5.0',
    ],
  ]) {
    await test(`no banner for ${label}`, async () => {
      const app = await open(r, { replies });
      try {
        await app.core.waitForCall('check_latest_version');
        const footerLine = app.page.getByRole('region', { name: 'panel' }).getByTitle('Open downloads page');
        await waitFor(
          'the footer',
          async () => (await footerLine.count()) && (await footerLine.innerText()).trim() === footer,
        );
        await nextFrames(app.page);
        assert.equal(await bannerText(app), null);
      } finally {
        await app.close();
      }
    });
  }

  for (const [label, app, latest, notice, footer] of [
    ['a newer release', '1.4.1', '1.5.0', 'v1.4.1 → v1.5.0 available · Download', '⚠ v1.4.1 → v1.5.0'],
    ['an equal release', '1.4.1', '1.4.1', null, 'v1.4.1'],
    ['a development build', '0.0.0', '1.5.0', 'v0.0.0 → v1.5.0 available · Download', '⚠ v0.0.0 → v1.5.0'],
    ['a latest version written with its "v"', '1.4.1', 'v1.5', 'v1.4.1 → v1.5 available · Download', '⚠ v1.4.1 → v1.5'],
  ]) {
    await test(`the panels' notice and footer for ${label}`, async () => {
      const app_ = await open(r, {
        replies: { check_latest_version: value(latest), 'plugin:app|version': value(app) },
      });
      try {
        const panel = app_.page.getByRole('region', { name: 'panel' });
        const footerLine = panel.getByTitle('Open downloads page');
        await waitFor(
          'the footer',
          async () => (await footerLine.count()) && (await footerLine.innerText()).trim() === footer,
        );
        const noticeText = (await panel.innerText()).split('\n').find((l) => l.includes('available')) ?? null;
        assert.equal(noticeText && noticeText.replace(/^⚠\s*/, ''), notice);
        await footerLine.click();
        assert.equal((await app_.core.waitForCall('plugin:opener|open_url')).length, 1);
      } finally {
        await app_.close();
      }
    });
  }

  for (const [platform, ua, icon, lines] of [
    [
      'Linux',
      LINUX,
      'warning',
      [
        'Partial features on Linux:',
        'Window Transparency: Disabled on Linux (WebKitGTK repaint bug)',
        '✓ Use Windows for full support',
      ],
    ],
    [
      'Windows',
      WINDOWS,
      'check',
      ['All features on Windows:', 'Window Transparency: Full support', 'Privacy Mode: OS-level anti-capture.'],
    ],
  ]) {
    await test(`the platform badge on ${platform} explains itself on hover`, async () => {
      const app = await open(r, { userAgent: ua });
      try {
        const badge = app.page.getByRole('button', { name: 'Platform feature support' });
        assert.equal(await badge.locator('svg').getAttribute('data-icon'), icon);
        await badge.hover();
        const tip = await app.page.getByRole('tooltip').innerText();
        for (const line of lines) assert.ok(tip.includes(line), `${line} in ${tip}`);
        const box = await app.page.getByRole('tooltip').boundingBox();
        const anchor = await badge.boundingBox();
        assert.equal(Math.round(box.y), Math.round(anchor.y + anchor.height + 4));
        assert.equal(Math.round(box.width), 220);
        await app.page.mouse.move(5, 600);
        assert.equal(await app.page.getByRole('tooltip').count(), 0);
      } finally {
        await app.close();
      }
    });
  }
}
