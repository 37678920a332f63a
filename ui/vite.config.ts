import { defineConfig, transformWithEsbuild, type Plugin } from 'vite';
import { readFileSync } from 'node:fs';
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

// Every icon of the set carries six drawings, one per weight; the pages draw three (see
// `IconWeight` in src/ds/icons.tsx), so the built pages keep only those three.
const iconDefs = /\/@phosphor-icons\/react\/dist\/defs\/[A-Za-z]+\.es\.js$/;
export const drawnWeights: readonly string[] = ['regular', 'bold', 'fill'];
type Node = { type: string; start: number; end: number; [k: string]: unknown };
function drawnIconWeights(): Plugin {
  return {
    name: 'drawn-icon-weights',
    apply: 'build',
    transform(code, id) {
      if (!iconDefs.test(id.replace(/\\/g, '/'))) return null;
      // `new Map([["bold", <drawing>], ["duotone", <drawing>], ...])`: keep the drawn entries.
      let out = code;
      let done = false;
      const walk = (node: unknown): void => {
        if (done || !node || typeof node !== 'object') return;
        const n = node as Node;
        if (n.type === 'NewExpression' && (n.callee as Node)?.type === 'Identifier' && (n.callee as { name?: string }).name === 'Map') {
          const list = (n.arguments as Node[])[0];
          if (list?.type === 'ArrayExpression') {
            const entries = list.elements as Node[];
            const weightOf = (e: Node) => ((e.elements as Node[])?.[0] as { value?: unknown })?.value;
            if (entries.every((e) => e?.type === 'ArrayExpression' && typeof weightOf(e) === 'string')) {
              const kept = entries.filter((e) => drawnWeights.includes(weightOf(e) as string));
              out = code.slice(0, list.start) + `[${kept.map((e) => code.slice(e.start, e.end)).join(',')}]` + code.slice(list.end);
              done = true;
              return;
            }
          }
        }
        for (const v of Object.values(n)) {
          if (Array.isArray(v)) v.forEach(walk);
          else if (v && typeof v === 'object' && 'type' in v) walk(v);
        }
      };
      walk(this.parse(code));
      return { code: out, map: null };
    },
  };
}

// Each file of texts holds both languages; the English and the Turkish dictionaries each take
// their own half, so that the Turkish one can load apart (src/lib/i18n.ts). The English one is
// in two files (en-start.ts, en-screens.ts), both taking the English half.
const dictionary = /\/src\/i18n\/(en|tr)(?:-[a-z]+)?\.ts$/;
const halfOf = /^(.*\/src\/i18n\/parts\/[a-z-]+\.ts)\?lang=(en|tr)$/;
function oneLanguageTexts(): Plugin {
  return {
    name: 'one-language-texts',
    apply: 'build',
    enforce: 'pre',
    async resolveId(source, importer) {
      const lang = importer && dictionary.exec(importer.replace(/\\/g, '/'))?.[1];
      if (!lang || !source.startsWith('./parts/')) return null;
      const resolved = await this.resolve(source, importer, { skipSelf: true });
      return resolved ? `${resolved.id}?lang=${lang}` : null;
    },
    async load(id) {
      const half = halfOf.exec(id.replace(/\\/g, '/'));
      if (!half) return null;
      const [, file, lang] = half;
      this.addWatchFile(file);
      // The files are plain literals (no imports); run one and keep the language's half.
      const { code } = await transformWithEsbuild(readFileSync(file, 'utf8'), file, { format: 'cjs', loader: 'ts' });
      const module = { exports: {} as { texts?: Record<string, Record<string, string>> } };
      new Function('module', 'exports', code)(module, module.exports);
      const texts = module.exports.texts?.[lang];
      if (!texts) this.error(`${file}: no "${lang}" texts`);
      return `export const texts = { ${lang}: ${JSON.stringify(texts)} };`;
    },
  };
}

export default defineConfig(({ mode }) => ({
  base: '/',
  plugins: [react(), drawnIconWeights(), oneLanguageTexts()],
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
    // Tests switch languages at once, without the page's start that waits for the Turkish texts,
    // and mount any screen without the loaders that wait for the later screens' English texts.
    alias: [
      { find: /^\.\.\/i18n\/turkish$/, replacement: resolve(import.meta.dirname, 'src/i18n/turkish-eager.ts') },
      { find: /^\.\.\/i18n\/english$/, replacement: resolve(import.meta.dirname, 'src/i18n/english-eager.ts') },
    ],
    include: ['src/**/*.test.{ts,tsx}', 'public/**/*.test.{ts,tsx}'],
    globals: false,
    setupFiles: ['src/test-setup.ts'],
    // A ceiling, not a speed check: a cold start on a busy machine must not fail a test.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
}));
