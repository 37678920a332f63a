// Every class name the UI's source writes must have a rule in the stylesheet: a name with no rule
// draws nothing (a list keeps its bullets, a hidden label shows), and nothing else would notice.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const src = join(import.meta.dirname, '..');
const css = readFileSync(join(import.meta.dirname, 'style.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
const styled = new Set([...css.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1]));

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    // Tests and the component gallery write odd names on purpose.
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) && e.name !== 'gallery.tsx' ? [path] : [];
  });
}

/** The end of the call whose opening parenthesis is just before `from`. */
function callEnd(text: string, from: number): number {
  let depth = 1;
  let i = from;
  while (depth > 0 && i < text.length) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') depth--;
    i++;
  }
  return i;
}

/** Class names written as literals: className="…", className={`…`} and the strings inside cx(…). */
function classNames(text: string): string[] {
  const names: string[] = [];
  const add = (literal: string) => names.push(...literal.split(/\s+/).filter(Boolean));
  for (const m of text.matchAll(/className="([^"]*)"/g)) add(m[1]);
  for (const m of text.matchAll(/className=\{`([^`]*)`\}/g)) add(m[1].replace(/\$\{[^}]*\}/g, ' '));
  for (const m of text.matchAll(/\bcx\(/g)) {
    const start = m.index + m[0].length;
    const args = text.slice(start, callEnd(text, start));
    for (const lit of args.matchAll(/'([^']*)'/g)) {
      // A literal compared with (x === 'ios' && 'glyph-ios') is a value, not a class name.
      const end = lit.index + lit[0].length;
      if (/[=!]==\s*$/.test(args.slice(0, lit.index)) || /^\s*[=!]==/.test(args.slice(end))) continue;
      if (!lit[1].includes('$')) add(lit[1]);
    }
  }
  // A name cut by a template part ("tone-" + tone) is checked by its own rules, not here.
  return names.filter((n) => /^[a-z][\w-]*[a-z0-9]$/i.test(n));
}

const used = new Map<string, Set<string>>();
for (const file of sources(src)) {
  for (const name of classNames(readFileSync(file, 'utf8'))) {
    if (!used.has(name)) used.set(name, new Set());
    used.get(name)!.add(relative(src, file));
  }
}

// Names allowed without a rule of their own; this list may only shrink. Each draws nothing by
// design, so a missing rule cannot show as a fault:
const knownUnstyled = new Set([
  // States that parent rules, tests or data attributes read; the look comes from the classes beside
  // them (tone-*, train-*, data-shape), so the marker itself needs no rule.
  'dirty', 'landscape', 'portrait', 'train',
  // Names of a part for tests and the screens' own scopes: the element is drawn by the design
  // classes it also carries (ds-sec, stack, table, btn, card, plain-list, clickable, pips > *).
  'acct-add', 'art-icon', 'ck-score', 'folder-list', 'gr-effects', 'pf-row-ph', 'pip', 'run-panel',
  'rv-summary', 'scr-deps-act', 'scr-deps-dl', 'set-updates-card', 'tc-more', 'tc-muted', 'tc-refresh',
  // The frame of a screen mounted alone by the test seam.
  'app-screen',
  // A chart's SVG area, filled by its own attribute (the gradient under the line).
  'area',
]);

describe('class names', () => {
  it('finds the names the views write', () => {
    // The reader itself: a view's list and a hidden label are among what it sees.
    expect(used.get('plain-list')?.size).toBeGreaterThan(2);
    expect(used.has('sr')).toBe(true);
  });

  it('has a stylesheet rule for every class name the UI writes', () => {
    const missing = [...used.entries()]
      .filter(([name]) => !styled.has(name) && !knownUnstyled.has(name))
      .map(([name, files]) => `${name} (${[...files].join(', ')})`);
    expect(missing).toEqual([]);
  });

  it('keeps the list of unstyled names current', () => {
    const stale = [...knownUnstyled].filter((name) => styled.has(name) || !used.has(name));
    expect(stale).toEqual([]);
  });
});
