// A small client of the W3C WebDriver protocol over fetch, for WebKitWebDriver.
import { spawn } from 'node:child_process';
import net from 'node:net';
import { HANG_GUARD_MS, TestTimeout } from '../hang-guard.mjs';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` every `every` ms until it returns a value other than undefined; the bound only
// ends a hang.
export async function waitFor(what, probe, { every = 100 } = {}) {
  const deadline = Date.now() + HANG_GUARD_MS;
  let last;
  for (;;) {
    try {
      const v = await probe();
      if (v !== undefined) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new TestTimeout(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(every);
  }
}

export class Driver {
  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
  }

  static async start(binary = 'WebKitWebDriver') {
    const port = await freePort();
    const child = spawn(binary, [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'ignore', 'inherit'] });
    const driver = new Driver(port, child);
    await waitFor('WebKitWebDriver', async () => ((await driver.request('GET', '/status')).ready ? true : undefined));
    return driver;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) {
      const v = json.value || {};
      throw new Error(`${method} ${path}: ${v.error || res.status}: ${v.message || ''}`);
    }
    return json.value;
  }

  async newSession(binary, args) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(this, value.sessionId);
  }

  stop() {
    if (this.child.exitCode === null) this.child.kill('SIGTERM');
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }

  url() {
    return this.cmd('GET', '/url');
  }

  timeouts(t) {
    return this.cmd('POST', '/timeouts', t);
  }

  run(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // `body` is an async function body; its result (or thrown text) comes back as {ok, value}.
  runAsync(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ ok: true, value }), (e) => done({ ok: false, value: String(e) }));`;
    return this.cmd('POST', '/execute/async', { script, args });
  }

  // Calls a command through the page's bridge global: {ok, value}.
  invoke(name, args) {
    return this.runAsync('return await window.__TINDREL__.invoke(args[0], args[1]);', name, args);
  }

  async close() {
    try {
      await this.cmd('DELETE', '');
    } catch {
      // The program may already be gone.
    }
  }
}
