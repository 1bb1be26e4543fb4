// The rig itself: the page runs under the program's policy, and the mock core records, defers
// and delivers like the real one.
import assert from 'node:assert/strict';
import { deferred, open, rejection, test, value } from '../harness.mjs';

export default async function rig(r) {
  await test('the built page starts under the policy without errors', async () => {
    const app = await open(r);
    try {
      const calls = await app.core.waitForCall('plugin:window|show');
      assert.equal(calls.length, 1);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });

  await test('an inserted style applies only with the page nonce', async () => {
    const app = await open(r);
    try {
      const colours = await app.page.evaluate(() => {
        const probe = (nonce) => {
          const el = document.createElement('div');
          el.className = `probe-${nonce ? 'with' : 'without'}`;
          document.body.append(el);
          const style = document.createElement('style');
          if (nonce) style.nonce = nonce;
          style.textContent = `.${el.className} { color: rgb(1, 2, 3); }`;
          document.head.append(style);
          return getComputedStyle(el).color;
        };
        const nonce = document.querySelector('style[nonce]')?.nonce ?? '';
        return { nonce, without: probe(''), with: nonce ? probe(nonce) : null };
      });
      assert.notEqual(colours.without, 'rgb(1, 2, 3)');
      if (colours.nonce) assert.equal(colours.with, 'rgb(1, 2, 3)');
    } finally {
      await app.close();
    }
  });

  await test('the mock core records calls, scripts replies and delivers events', async () => {
    const app = await open(r, {
      replies: {
        read_clipboard: rejection('Clipboard contains no text (may have image or other content)'),
        slow: deferred(),
      },
    });
    try {
      const out = await app.page.evaluate(async () => {
        const core = window.__TINDREL__;
        const failure = await core.invoke('read_clipboard').catch((e) => e);
        const seen = [];
        const stop = await core.listen('generate:chunk', (e) => seen.push(e.payload.content));
        const slow = core.invoke('slow', { a: 1 });
        window.__probe = { seen, stop, slow };
        return { failure, failureType: typeof failure };
      });
      assert.deepEqual(out, {
        failure: 'Clipboard contains no text (may have image or other content)',
        failureType: 'string',
      });
      await app.core.waitForListener('generate:chunk');
      assert.equal(await app.core.emit('generate:chunk', { content: 'a' }), 1);
      await app.core.resolve('slow', { done: true });
      assert.deepEqual(await app.page.evaluate(() => window.__probe.slow), { done: true });
      await app.page.evaluate(() => window.__probe.stop());
      assert.equal(await app.core.emit('generate:chunk', { content: 'b' }), 0);
      assert.deepEqual(await app.page.evaluate(() => window.__probe.seen), ['a']);
      assert.deepEqual(
        (await app.core.calls('slow')).map((c) => c.args),
        [{ a: 1 }],
      );
      const subs = (await app.core.calls())
        .filter((c) => c.name.startsWith('plugin:event|') && c.args.event === 'generate:chunk')
        .map((c) => c.name);
      assert.deepEqual(subs, ['plugin:event|listen', 'plugin:event|unlisten']);
      await app.core.reply('read_clipboard', value('text'));
      assert.equal(await app.page.evaluate(() => window.__TINDREL__.invoke('read_clipboard')), 'text');
    } finally {
      await app.close();
    }
  });

  await test('the page clock drives the page timers', async () => {
    const app = await open(r, { clock: { time: 0 } });
    try {
      // Well past the page's own start-up, however long loading takes.
      await app.page.clock.pauseAt(600_000);
      await app.page.evaluate(() => {
        window.__fired = false;
        setTimeout(() => {
          window.__fired = true;
        }, 5000);
      });
      await app.page.clock.runFor(4999);
      assert.equal(await app.page.evaluate(() => window.__fired), false);
      await app.page.clock.runFor(1);
      assert.equal(await app.page.evaluate(() => window.__fired), true);
    } finally {
      await app.close();
    }
  });
}
