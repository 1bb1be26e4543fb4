// The application context in the real window: the served policy is enforced, the permission
// grant gates the built-ins, the opener keeps to its scope, and the embedded files answer
// with their types (404 for missing data files).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, rejectionOf, revealedOverlayId, state, test, waitFor } from '../harness.mjs';

const opened = path.join(state, 'opened-urls.txt');
// The FONTCONFIG_FILE each handler ran with: the program's own font configuration stays its own.
const handlerFonts = path.join(state, 'handler-fontconfig.txt');

// The desktop's default handler for web and mail addresses becomes a script that records
// them: the program goes through the real lookup of the default handler.
function installRecordingHandler() {
  const data = process.env.XDG_DATA_HOME;
  const config = process.env.XDG_CONFIG_HOME;
  const script = path.join(state, 'record-url.sh');
  fs.writeFileSync(
    script,
    `#!/bin/sh\nprintf '%s\\n' "\${FONTCONFIG_FILE-unset}" >> '${handlerFonts}'\nprintf '%s\\n' "$1" >> '${opened}'\n`,
    { mode: 0o755 },
  );
  fs.mkdirSync(path.join(data, 'applications'), { recursive: true });
  const schemes = ['http', 'https', 'mailto', 'tel', 'file'].map((s) => `x-scheme-handler/${s}`);
  fs.writeFileSync(
    path.join(data, 'applications', 'tindrel-e2e-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=${schemes.join(';')};\nNoDisplay=true\n`,
  );
  fs.writeFileSync(
    path.join(config, 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=tindrel-e2e-recorder.desktop`).join('\n')}\n`,
  );
}

function openedUrls() {
  try {
    return fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export default async function appContext(driver) {
  installRecordingHandler();
  const distScripts = fs.readdirSync('dist/assets').filter((f) => f.endsWith('.js')).length;
  const session = await launch(driver);
  try {
    await test('the entry page carries the veil and a style nonce that matches its header', async () => {
      const r = await session.runAsync(`
        const style = document.querySelector('style[nonce]');
        const response = await fetch('/index.html');
        const text = await response.text();
        return {
          nonce: style && style.nonce,
          veil: style && /html\\s*{[^}]*opacity:\\s*0/.test(style.textContent),
          order: Array.from(document.head.children).map((e) => e.tagName + (e.rel ? ':' + e.rel : '')),
          status: response.status,
          type: response.headers.get('content-type'),
          header: response.headers.get('content-security-policy'),
          servedNonce: (text.match(/<style nonce="([0-9]+)"/) || [])[1],
        };`);
      assert.equal(r.ok, true, r.value);
      const v = r.value;
      assert.match(v.nonce, /^[0-9]+$/);
      assert.equal(v.veil, true);
      assert.equal(v.status, 200);
      assert.equal(v.type, 'text/html');
      // A second serving has a nonce of its own, and its header names exactly that one.
      assert.notEqual(v.servedNonce, v.nonce);
      assert.ok(v.header.includes(`style-src 'self' 'unsafe-inline' 'nonce-${v.servedNonce}';`), v.header);
      const script = v.header.split('; ').find((d) => d.startsWith('script-src '));
      const hashes = script.split(' ').filter((s) => s.startsWith("'sha256-"));
      assert.equal(hashes.length, distScripts + 1, script);
      assert.ok(script.startsWith("script-src 'self' 'wasm-unsafe-eval' 'sha256-"), script);
      assert.ok(script.endsWith("'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"), script);
      assert.ok(
        v.header.startsWith("default-src 'self'; connect-src 'self' ipc: ipc://localhost; script-src"),
        v.header,
      );
      const styleAt = v.order.indexOf('STYLE');
      assert.ok(
        styleAt >= 0 &&
          styleAt < v.order.indexOf('SCRIPT') &&
          v.order.indexOf('SCRIPT') < v.order.indexOf('LINK:stylesheet'),
        v.order.join(' '),
      );
    });

    await test('inline scripts and styles apply only with the page nonce', async () => {
      const r = await session.runAsync(`
        const nonce = document.querySelector('style[nonce]').nonce;
        const s = document.createElement('script');
        s.textContent = 'window.__inlineRan = true';
        document.head.appendChild(s);
        const probe = document.createElement('div');
        probe.id = 'csp-probe';
        document.body.appendChild(probe);
        const plain = document.createElement('style');
        plain.textContent = '#csp-probe { margin-left: 7px }';
        document.head.appendChild(plain);
        await new Promise((r) => setTimeout(r, 100));
        const without = getComputedStyle(probe).marginLeft;
        const nonced = document.createElement('style');
        nonced.nonce = nonce;
        nonced.textContent = '#csp-probe { margin-top: 9px }';
        document.head.appendChild(nonced);
        const holder = document.createElement('div');
        holder.innerHTML = '<span id="csp-attr" style="margin-right: 5px">x</span>';
        document.body.appendChild(holder);
        const viaProperty = document.createElement('span');
        viaProperty.style.marginRight = '6px';
        document.body.appendChild(viaProperty);
        await new Promise((r) => setTimeout(r, 100));
        return {
          ran: window.__inlineRan === true,
          without,
          withNonce: getComputedStyle(probe).marginTop,
          attribute: getComputedStyle(document.getElementById('csp-attr')).marginRight,
          property: getComputedStyle(viaProperty).marginRight,
        };`);
      assert.equal(r.ok, true, r.value);
      assert.deepEqual(r.value, { ran: false, without: '0px', withNonce: '9px', attribute: '0px', property: '6px' });
    });

    await test('own-origin fetches work and outside addresses are refused', async () => {
      const r = await session.runAsync(`
        const outside = await fetch('https://example.invalid/').then(() => 'fetched', (e) => e.name);
        const own = await fetch('/favicon.svg');
        return { outside, own: own.status, type: own.headers.get('content-type') };`);
      assert.equal(r.ok, true, r.value);
      assert.deepEqual(r.value, { outside: 'TypeError', own: 200, type: 'image/svg+xml' });
    });

    await test('files answer with their types; missing data files answer 404', async () => {
      const r = await session.runAsync(`
        const main = document.querySelector('script[type=module]').getAttribute('src');
        const out = {};
        for (const p of [main, '/nothing.js', '/nothing', '/assets/', '/demo/coding/missing.json',
                         '/demo/system-design/none.json', '/assets/gone-1234.js', '/%69ndex.html']) {
          const r = await fetch(p);
          out[p === main ? 'main' : p] = [r.status, r.headers.get('content-type'), r.headers.has('content-security-policy')];
        }
        return out;`);
      assert.equal(r.ok, true, r.value);
      assert.deepEqual(r.value, {
        main: [200, 'text/javascript', false],
        '/nothing.js': [200, 'text/html', true],
        '/nothing': [200, 'text/html', true],
        '/assets/': [200, 'text/html', true],
        '/demo/coding/missing.json': [404, 'text/plain', false],
        '/demo/system-design/none.json': [404, 'text/plain', false],
        '/assets/gone-1234.js': [404, 'text/plain', false],
        '/%69ndex.html': [200, 'text/html', true],
      });
    });

    await test('granted built-ins answer, others are refused by the grant', async () => {
      await waitFor('the page to show the window', async () =>
        (await session.invoke('plugin:window|is_visible', {})).value === true ? true : undefined,
      );
      const size = await session.invoke('plugin:window|outer_size', {});
      // A first launch sizes the window from the screen: 1920 x 1080 gives 480 x 756.
      assert.deepEqual(size, { ok: true, value: { width: 480, height: 756 } });
      assert.deepEqual(await session.invoke('plugin:window|scale_factor', {}), { ok: true, value: 1 });
      const monitor = await session.invoke('plugin:window|current_monitor', {});
      assert.equal(monitor.ok, true);
      assert.deepEqual(monitor.value.workArea, { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } });
      assert.deepEqual(await session.invoke('plugin:window|set_position', { x: 40, y: 30 }), { ok: true, value: null });
      const moved = await waitFor('the move', async () => {
        const p = (await session.invoke('plugin:window|outer_position', {})).value;
        return p.x === 40 ? p : undefined;
      });
      assert.deepEqual(moved, { x: 40, y: 30 });
      for (const key of [
        'plugin:window|set_size',
        'plugin:window|hide',
        'plugin:global-shortcut|register',
        'plugin:fs|read_file',
      ]) {
        assert.equal(await rejectionOf(session, key, {}), `Command ${key} not allowed by ACL`);
      }
      for (const key of ['plugin:menu|new', 'plugin:window|is_maximized', 'plugin:event|emit_to']) {
        assert.equal(await rejectionOf(session, key, {}), `Command ${key} not found`);
      }
      // The identity the page may ask for: the application's configuration, the packaging kind of
      // the direct channel, the window as defined; no link came with this launch.
      const identity = {};
      for (const key of [
        'plugin:app|name',
        'plugin:app|identifier',
        'plugin:app|version',
        'plugin:app|bundle_type',
        'plugin:window|title',
        'plugin:window|is_always_on_top',
        'plugin:window|is_decorated',
        'plugin:deep-link|get_current',
      ]) {
        const r = await session.invoke(key, {});
        assert.equal(r.ok, true, `${key}: ${r.value}`);
        identity[key] = r.value;
      }
      assert.deepEqual(identity, {
        'plugin:app|name': 'Tindrel',
        'plugin:app|identifier': 'com.tindrel.tindrel-ai',
        'plugin:app|version': '1.4.1',
        'plugin:app|bundle_type': 'MSI',
        'plugin:window|title': 'Tindrel',
        'plugin:window|is_always_on_top': true,
        'plugin:window|is_decorated': false,
        'plugin:deep-link|get_current': null,
      });
      assert.match((await session.invoke('plugin:app|platform_version', {})).value, /^\d+\.\d+\.\d+$/);
      assert.deepEqual(await session.invoke('get_screenshot_mode', {}), { ok: true, value: false });
    });

    await test('start_dragging drags from the last press on the page', async () => {
      const id = String(await revealedOverlayId());
      execFileSync('xdotool', ['mousemove', '--window', id, '60', '20', 'mousedown', '1']);
      try {
        const r = await waitFor('the press to reach the view', async () => {
          const v = await session.invoke('plugin:window|start_dragging', {});
          return v.ok ? v : undefined;
        });
        assert.deepEqual(r, { ok: true, value: null });
      } finally {
        execFileSync('xdotool', ['mouseup', '1']);
      }
    });

    await test('open_url keeps to its scope and uses the default handler', async () => {
      for (const url of ['https://tindrel.example/download', 'mailto:help@tindrel.example']) {
        assert.deepEqual(await session.invoke('plugin:opener|open_url', { url }), { ok: true, value: null });
      }
      for (const url of ['file:///etc/hostname', 'javascript:alert(1)', 'tindrel://x']) {
        assert.equal(await rejectionOf(session, 'plugin:opener|open_url', { url }), `Not allowed to open url ${url}`);
      }
      // A refused url handed over all the same would reach the handler before one asked for after it.
      const marker = 'https://tindrel.example/after-the-refusals';
      assert.deepEqual(await session.invoke('plugin:opener|open_url', { url: marker }), { ok: true, value: null });
      const urls = await waitFor('the handler to record the last one', async () => {
        const u = openedUrls();
        return u.length >= 3 && u.includes(marker) ? u : undefined;
      });
      assert.deepEqual(openedUrls().sort(), [
        marker,
        'https://tindrel.example/download',
        'mailto:help@tindrel.example',
      ]);
      assert.equal(urls.length, 3);
      const fonts = process.env.FONTCONFIG_FILE ?? 'unset';
      assert.deepEqual(fs.readFileSync(handlerFonts, 'utf8').split('\n').filter(Boolean), [fonts, fonts, fonts]);
    });
  } finally {
    await session.close();
  }
}
