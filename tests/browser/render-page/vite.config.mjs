// Builds the answer-rendering test page the way the program's page is built.
import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  logLevel: 'warn',
  build: { target: 'safari16', modulePreload: { polyfill: false }, assetsInlineLimit: 0, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
});
