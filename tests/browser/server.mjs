// A tiny static server for the built page on 127.0.0.1. HTML is sent with the program's content
// security policy and a fresh style nonce on every <style>, so the page runs under the same
// confinement as in the overlay.
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
};

export function policy(styleNonce) {
  return [
    "default-src 'self'",
    "connect-src 'self'",
    "script-src 'self' 'wasm-unsafe-eval'",
    `style-src 'self' 'unsafe-inline' 'nonce-${styleNonce}'`,
    "img-src 'self' data: blob:",
    "font-src 'self' data:",
    "worker-src 'self' blob:",
    "frame-src 'none'",
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'none'",
  ].join('; ');
}

function withNonce(html, nonce) {
  return html.replace(/<style\b([^>]*)>/gi, (_m, attrs) => {
    const rest = attrs.replace(/\snonce="[^"]*"/i, '');
    return `<style nonce="${nonce}"${rest}>`;
  });
}

// Serves `root` at / and each of `mounts` ({'/prefix/': folder}) under its prefix; answers
// unknown paths with 404 (no index fallback: a test should see a miss).
export async function startServer(root, mounts = {}) {
  const server = http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? '/', 'http://127.0.0.1');
      let rel = decodeURIComponent(url.pathname);
      let base = path.resolve(root);
      for (const [prefix, folder] of Object.entries(mounts)) {
        if (rel.startsWith(prefix)) {
          base = path.resolve(folder);
          rel = rel.slice(prefix.length - 1);
          break;
        }
      }
      if (rel === '/favicon.ico') {
        res.writeHead(204).end(); // the browser asks on its own; the program has none to serve
        return;
      }
      if (rel.endsWith('/')) rel += 'index.html';
      const file = path.resolve(base, '.' + rel);
      if (file !== base && !file.startsWith(base + path.sep)) {
        res.writeHead(403).end();
        return;
      }
      let body = await fs.readFile(file);
      const ext = path.extname(file).toLowerCase();
      const headers = { 'Content-Type': TYPES[ext] ?? 'application/octet-stream', 'Cache-Control': 'no-store' };
      if (ext === '.html') {
        const nonce = crypto.randomBytes(8).readBigUInt64BE().toString();
        body = Buffer.from(withNonce(body.toString('utf8'), nonce));
        headers['Content-Security-Policy'] = policy(nonce);
      }
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}
