import { describe, expect, it } from 'vitest';
import { en } from './en';
import { en as start } from './en-start';
import { en as screens } from './en-screens';

// The frame and the Portfolio draw before the later screens' texts arrive (lib/i18n.ts,
// `loadScreenTexts`): a key of those texts in their code would show as the bare key.
const sources = import.meta.glob<string>(['../**/*.{ts,tsx}', '!../**/*.test.{ts,tsx}', '!../i18n/**'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

/** The files a file takes in by static imports (not `import()`), itself included. */
function staticClosure(entry: string): Set<string> {
  const seen = new Set<string>();
  const visit = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    const code = sources[file] ?? '';
    for (const match of code.matchAll(/^(?:import|export)\s[^;]*?\sfrom\s+'(\.[^']+)'/gm)) {
      const base = new URL(match[1], `file:///src/${file.slice(3)}`).pathname.replace('/src/', '../');
      const found = [`${base}.ts`, `${base}.tsx`, `${base}/index.ts`, base].find((f) => f in sources);
      if (found) visit(found);
    }
  };
  visit(entry);
  return seen;
}

describe('the later screens\' texts', () => {
  it('split the English dictionary in two without a key in both', () => {
    expect(Object.keys(start).filter((key) => Object.hasOwn(screens, key))).toEqual([]);
    expect(Object.keys(en).length).toBe(Object.keys(start).length + Object.keys(screens).length);
  });

  it('are not used by what draws before they arrive', () => {
    const files = new Set([...staticClosure('../main.tsx'), ...staticClosure('../screens/portfolio/PortfolioScreen.tsx')]);
    expect(files.has('../app/AppShell.tsx')).toBe(true);
    expect(files.has('../data/provider.tsx')).toBe(true);
    const used: string[] = [];
    for (const file of files) {
      const code = sources[file];
      for (const key of Object.keys(screens)) {
        const base = key.replace(/_one$/, '');
        if (code.includes(`'${base}'`) || code.includes(`"${base}"`)) used.push(`${file}: ${base}`);
      }
    }
    expect(used).toEqual([]);
  });
});
