/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';

// The build says one line (errors and warnings still show in full): vite's own report lists
// every one of the diagram renderer's chunks, about 40 lines a user has no use for.
function buildSummary(): Plugin {
  let started = 0;
  return {
    name: 'build-summary',
    apply: 'build',
    buildStart() {
      started = performance.now();
    },
    writeBundle(_options, bundle) {
      const files = Object.values(bundle);
      const bytes = files.reduce(
        (sum, f) => sum + (f.type === 'chunk' ? new TextEncoder().encode(f.code).length : f.source.length),
        0,
      );
      const seconds = ((performance.now() - started) / 1000).toFixed(1);
      console.log(`page built: ${files.length} files, ${Math.round(bytes / 1024)} kB in dist/ (${seconds} s)`);
    },
  };
}

// Served from the app:// scheme under a strict content security policy: relative paths, no
// inline scripts (the module-preload polyfill would be one). The target is the WebKitGTK of
// Debian 12, roughly Safari 16.
export default defineConfig(({ command }) => ({
  base: './',
  logLevel: command === 'build' ? 'warn' : 'info',
  plugins: [buildSummary()],
  build: {
    target: 'safari16',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    // The largest chunks are diagram types the renderer imports only when one is drawn, read
    // from the program's memory, not downloaded: splitting them saves nothing.
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: 'jsdom',
    // Time-outs only end a hang: no test or hook nears them on a slow or busy machine.
    testTimeout: 10 * 60_000,
    hookTimeout: 10 * 60_000,
    reporters: ['default', './page/testing/timeoutReporter.mjs'],
    // Style sheets are read as text by the tests that check them.
    css: { include: [/\.css(\?|$)/] },
    include: ['page/**/*.test.ts', 'page/**/*.test.tsx'],
    alias: [
      {
        find: /^mermaid\/dist\/chunks\/.+$/,
        replacement: decodeURIComponent(new URL('./page/testing/emptyModule.ts', import.meta.url).pathname),
      },
    ],
  },
}));
