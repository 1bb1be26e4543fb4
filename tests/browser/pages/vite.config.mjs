// Builds the browser tests' pages (views.html, render.html) next to the program's own build.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  base: './',
  logLevel: 'warn',
  build: {
    outDir: path.resolve(here, '../../../build-browser-pages'),
    emptyOutDir: true,
    target: 'safari16',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: { input: [path.join(here, 'views.html'), path.join(here, 'render.html')] },
  },
});
