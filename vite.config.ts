/// <reference types="vitest/config" />
import { defineConfig } from 'vite';

// Served from the app:// scheme under a strict content security policy: relative paths, no
// inline scripts (the module-preload polyfill would be one). The target is the WebKitGTK of
// Debian 12, roughly Safari 16.
export default defineConfig({
  base: './',
  build: {
    target: 'safari16',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    // Time-outs only end a hang: no test or hook nears them on a slow or busy machine.
    testTimeout: 10 * 60_000,
    hookTimeout: 10 * 60_000,
    reporters: ['default', './src/testing/timeoutReporter.mjs'],
    // Style sheets are read as text by the tests that check them.
    css: { include: [/\.css(\?|$)/] },
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    alias: [
      {
        find: /^mermaid\/dist\/chunks\/.+$/,
        replacement: decodeURIComponent(new URL('./src/testing/emptyModule.ts', import.meta.url).pathname),
      },
    ],
  },
});
