// The two providers (and the update service) as the real program meets them: the loopback fake
// serving HTTPS on 127.0.0.1:443 with a certificate for the public names, signed by a CA of the
// run's own. tests/e2e/test-namespace resolves the names to 127.0.0.1 and trusts only that CA, so
// the shipped program talks TLS to the fake without any address override.
// Needs root (or the run's own network namespace, which tests/e2e/run provides) for port 443.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { buildTree, state } from './harness.mjs';

export const ANTHROPIC_PATH = '/v1/messages';
export const OPENAI_PATH = '/v1/chat/completions';
export const SERVICE_NAMES = ['api.anthropic.com', 'api.openai.com', 'updates.tindrel.app'];

const fakeProgram = () => path.join(buildTree(), 'tests/fake_provider/fake_provider_server');

// The run's CA and the fake's certificate; the CA is written where test-namespace looks for it.
function certificates() {
  const dir = path.join(state, 'ca');
  const bundle = path.join(dir, 'ca-certificates.crt');
  const cert = path.join(dir, 'server.pem');
  const key = path.join(dir, 'server.key');
  if (fs.existsSync(cert)) return { cert, key, bundle };
  fs.mkdirSync(dir, { recursive: true });
  const ssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  ssl(
    'req',
    '-x509',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-keyout',
    'ca.key',
    '-out',
    'ca.pem',
    '-days',
    '2',
    '-subj',
    '/CN=Tindrel test CA',
    '-addext',
    'basicConstraints=critical,CA:TRUE',
    '-addext',
    'keyUsage=critical,keyCertSign,cRLSign',
  );
  ssl(
    'req',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-keyout',
    'server.key',
    '-out',
    'server.csr',
    '-subj',
    `/CN=${SERVICE_NAMES[0]}`,
  );
  fs.writeFileSync(
    path.join(dir, 'server.ext'),
    `subjectAltName=${SERVICE_NAMES.map((n) => `DNS:${n}`).join(',')}\nextendedKeyUsage=serverAuth\n`,
  );
  ssl(
    'x509',
    '-req',
    '-in',
    'server.csr',
    '-CA',
    'ca.pem',
    '-CAkey',
    'ca.key',
    '-CAcreateserial',
    '-out',
    'server.pem',
    '-days',
    '2',
    '-extfile',
    'server.ext',
  );
  fs.copyFileSync(path.join(dir, 'ca.pem'), bundle);
  return { cert, key, bundle };
}

// A reply in the fake's script format: { status, headers, body | parts: [{bytes, delay_ms}],
// piece_size, gap_ms, delay_ms, disconnect, stall }.
export const json = (body, status = 200) => ({
  status,
  headers: { 'Content-Type': 'application/json' },
  body: typeof body === 'string' ? body : JSON.stringify(body),
});
export const eventStream = (body, extra = {}) => ({
  status: 200,
  headers: { 'Content-Type': 'text/event-stream' },
  body,
  ...extra,
});
// A stream written piece by piece, each after its own pause: the shape of a real model's output.
export const pacedStream = (pieces, pauseMs) => ({
  status: 200,
  headers: { 'Content-Type': 'text/event-stream' },
  parts: pieces.map((bytes, i) => ({
    bytes,
    delay_ms: i === 0 ? 0 : typeof pauseMs === 'function' ? pauseMs(i) : pauseMs,
  })),
});

const sse = (name, data) =>
  `${name ? `event: ${name}\n` : ''}data: ${typeof data === 'string' ? data : JSON.stringify(data)}\n\n`;

// Whole (non-streamed) answers, as extraction reads them.
export const anthropicMessage = (text, model = 'claude-sonnet-4-5') =>
  json({
    id: 'msg_e2e',
    type: 'message',
    role: 'assistant',
    model,
    content: [{ type: 'text', text }],
    stop_reason: 'end_turn',
    usage: { input_tokens: 10, output_tokens: 20 },
  });
export const openaiCompletion = (text, model = 'gpt-4o') =>
  json({
    id: 'chatcmpl-e2e',
    object: 'chat.completion',
    created: 1,
    model,
    choices: [{ index: 0, message: { role: 'assistant', content: text }, finish_reason: 'stop' }],
    usage: { prompt_tokens: 10, completion_tokens: 20, total_tokens: 30 },
  });

// Streamed answers: the events of each provider's stream, one text delta an element of `chunks`.
export function anthropicEvents(chunks, model = 'claude-sonnet-4-5') {
  return [
    sse('message_start', {
      type: 'message_start',
      message: {
        id: 'msg_e2e',
        type: 'message',
        role: 'assistant',
        model,
        content: [],
        usage: { input_tokens: 10, output_tokens: 1 },
      },
    }),
    sse('content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }),
    ...chunks.map((text) =>
      sse('content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } }),
    ),
    sse('content_block_stop', { type: 'content_block_stop', index: 0 }),
    sse('message_delta', {
      type: 'message_delta',
      delta: { stop_reason: 'end_turn' },
      usage: { output_tokens: chunks.length },
    }),
    sse('message_stop', { type: 'message_stop' }),
  ];
}
export function openaiEvents(chunks, model = 'gpt-4o') {
  const frame = (delta, finish = null) =>
    sse('', {
      id: 'chatcmpl-e2e',
      object: 'chat.completion.chunk',
      created: 1,
      model,
      choices: [{ index: 0, delta, finish_reason: finish }],
    });
  return [
    frame({ role: 'assistant', content: '' }),
    ...chunks.map((content) => frame({ content })),
    frame({}, 'stop'),
    'data: [DONE]\n\n',
  ];
}
export const anthropicStream = (chunks, model) => eventStream(anthropicEvents(chunks, model).join(''));
export const openaiStream = (chunks, model) => eventStream(openaiEvents(chunks, model).join(''));

// Splits a text into pieces of about `size` characters (a model's deltas).
export function chunksOf(text, size = 24) {
  const out = [];
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out;
}

class Providers {
  constructor(child, lines, port) {
    this.child = child;
    this.lines = lines;
    this.port = port;
    this.serial = 0;
  }

  async command(line) {
    this.child.stdin.write(`${line}\n`);
    const { value, done } = await this.lines.next();
    if (done) throw new Error(`the fake provider ended during "${line}"`);
    if (value !== 'ok') throw new Error(`the fake provider: ${value}`);
  }

  // Replaces the replies of the paths `map` names (path -> list of replies; the last repeats).
  async script(map) {
    const file = path.join(state, `fake-script-${++this.serial}.json`);
    fs.writeFileSync(file, JSON.stringify(map));
    await this.command(`script ${file}`);
  }

  // Every request seen since the last clear: { method, path, headers, body, received_us,
  // parts_sent_us } (wall-clock microseconds: the request read whole, each reply part written).
  async requests(pathFilter) {
    const file = path.join(state, `fake-requests-${++this.serial}.json`);
    await this.command(`dump ${file}`);
    const all = JSON.parse(fs.readFileSync(file, 'utf8'));
    return pathFilter ? all.filter((r) => r.path === pathFilter) : all;
  }

  async clear() {
    await this.command('clear');
  }

  // Lets the next reply part scripted with `after_ack` be written.
  async acknowledge() {
    await this.command('ack');
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const ended = new Promise((r) => this.child.once('exit', r));
    this.child.stdin.end();
    await ended;
  }
}

// Starts the fake on 127.0.0.1:443 over TLS with the given script (see `script`).
export async function startProviders(map = {}) {
  const { cert, key } = certificates();
  const file = path.join(state, 'fake-script-0.json');
  fs.writeFileSync(file, JSON.stringify(map));
  const child = spawn(fakeProgram(), [file, '--port', '443', '--tls', cert, key], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const first = await Promise.race([
    lines.next(),
    new Promise((_, reject) =>
      child.once('exit', (code) => reject(new Error(`the fake provider exited with ${code}`))),
    ),
  ]);
  if (first.done || first.value !== '443') throw new Error(`the fake provider did not listen: ${first.value}`);
  return new Providers(child, lines, 443);
}

// Runs `body` with the fake serving `map`, and stops it afterwards.
export async function withProviders(map, body) {
  const providers = await startProviders(map);
  try {
    await body(providers);
  } finally {
    await providers.stop();
  }
}
