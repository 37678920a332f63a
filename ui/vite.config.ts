import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';

// Chunks every page shares get fixed names so the embedded file set stays stable:
// `design` (React, the bundler's runtime helpers, the page side of the host bridge,
// preferences) and `card-api`.
const designChunk =
  /(node_modules\/(react|react-dom|scheduler)\/|@phosphor-icons\/react\/dist\/lib\/|\/src\/lib\/(bridge|prefs)|commonjsHelpers)/;
const cardApiChunk = /\/src\/lib\/card-api\.ts$/;
// The icons the tray menu shares with the main page and with the card keep their own files.
const sharedIconChunk = /\/@phosphor-icons\/react\/dist\/csr\/(X|AppWindow)\.es\.js$/;

export default defineConfig(({ mode }) => ({
  base: '/',
  plugins: [react()],
  // scripts/run_tests.sh points the cache out of the checkout, which the tests must not write.
  cacheDir: process.env.TIDEWARDEN_UI_CACHE,
  define: {
    __TEST_HOOKS__: JSON.stringify(mode === 'test'),
  },
  build: {
    outDir: process.env.TIDEWARDEN_UI_OUT ?? resolve(import.meta.dirname, 'dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        card: resolve(import.meta.dirname, 'card.html'),
        menu: resolve(import.meta.dirname, 'tray-menu.html'),
      },
      output: {
        manualChunks(id: string) {
          const path = id.replace(/\\/g, '/');
          if (designChunk.test(path)) return 'design';
          if (cardApiChunk.test(path)) return 'card-api';
          const icon = sharedIconChunk.exec(path);
          if (icon) return `${icon[1]}.es`;
          return undefined;
        },
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'public/**/*.test.{ts,tsx}'],
    globals: false,
    setupFiles: ['src/test-setup.ts'],
    // A ceiling, not a speed check: a cold start on a busy machine must not fail a test.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
}));
