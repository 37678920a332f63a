// Every class name the UI's source writes must have a rule in the stylesheet: a name with no rule
// draws nothing (a list keeps its bullets, a hidden label shows), and nothing else would notice.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const src = join(import.meta.dirname, '..');
const css = readFileSync(join(import.meta.dirname, 'style.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
const styled = new Set([...css.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((m) => m[1]));

/** The text of `selector` with every parenthesised part cut out, and those parts. */
function splitParens(selector: string): [string, string[]] {
  let outside = '';
  const inside: string[] = [];
  let depth = 0;
  let part = '';
  for (const ch of selector) {
    if (ch === '(') depth++;
    if (depth > 0) part += ch;
    else outside += ch;
    if (ch === ')' && --depth === 0) {
      inside.push(part);
      part = '';
      outside += ' ';
    }
  }
  return [outside, inside];
}

// The classes each compound selector (.a.b:hover, ul.c) asks for together, over every rule. A class
// inside :not(), :has() or :is() counts as needing nothing beside it, which may only under-report.
const compounds: string[][] = [];
for (const m of css.matchAll(/([^{}]+)\{/g)) {
  const prelude = m[1].trim();
  if (prelude.startsWith('@') || /^(from|to|[\d.]+%)(\s*,\s*(from|to|[\d.]+%))*$/.test(prelude)) continue;
  const [outside, inside] = splitParens(prelude);
  for (const part of inside) for (const c of part.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) compounds.push([c[1]]);
  for (const compound of outside.split(/[\s,>+~]+/)) {
    const names = [...compound.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((c) => c[1]);
    if (names.length > 0) compounds.push(names);
  }
}

/**
 * Whether some rule styles `name` on an element that carries `classes`: a rule that needs other
 * classes too (.ds-sec.plain) does nothing for an element without them. An element with a class
 * the source builds at run time may carry any other class.
 */
function styledOn(name: string, classes: ReadonlySet<string>, open: boolean): boolean {
  return compounds.some((c) => c.includes(name) && (open || c.every((n) => classes.has(n))));
}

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

/** The class list of one element as the source writes it; `open` when part of it is built at run time. */
interface Written {
  names: string[];
  open: boolean;
}

/** Class lists written as literals: className="…", className={`…`} and the strings inside cx(…). */
function classNames(text: string): Written[] {
  const found: Written[] = [];
  // A name cut by a template part ("tone-" + tone) is checked by its own rules, not here.
  const words = (literal: string) => literal.split(/\s+/).filter((n) => /^[a-z][\w-]*[a-z0-9]$/i.test(n));
  // A component (<AppIcon className="sm" />) adds classes of its own to the ones it is given.
  const onComponent = (at: number) => /^<[A-Z]/.test(text.slice(text.lastIndexOf('<', at), at));
  for (const m of text.matchAll(/className="([^"]*)"/g)) found.push({ names: words(m[1]), open: onComponent(m.index) });
  for (const m of text.matchAll(/className=\{`([^`]*)`\}/g)) {
    found.push({ names: words(m[1].replace(/\$\{[^}]*\}/g, ' ')), open: m[1].includes('${') || onComponent(m.index) });
  }
  for (const m of text.matchAll(/\bcx\(/g)) {
    const start = m.index + m[0].length;
    const args = text.slice(start, callEnd(text, start));
    const names: string[] = [];
    let open = false;
    for (const lit of args.matchAll(/'([^']*)'/g)) {
      // A literal compared with (x === 'ios' && 'glyph-ios') is a value, not a class name.
      const end = lit.index + lit[0].length;
      if (/[=!]==\s*$/.test(args.slice(0, lit.index)) || /^\s*[=!]==/.test(args.slice(end))) continue;
      if (lit[1].includes('$')) open = true;
      else names.push(...words(lit[1]));
    }
    // Any argument besides the string literals and their conditions may add a class.
    const rest = args
      .replace(/'[^']*'/g, '')
      .replace(/`[^`]*`/g, ' open ')
      .replace(/[\w.?!]+\s*(===|!==|&&|\|\||\?|:)/g, '')
      .replace(/[\s,()!:]+/g, '');
    if (rest !== '' && rest !== ')') open = true;
    found.push({ names, open });
  }
  return found;
}

const used = new Map<string, Set<string>>();
// Names written only on elements that lack the classes every rule of theirs asks for beside them.
const unmatched = new Map<string, Set<string>>();
for (const file of sources(src)) {
  for (const element of classNames(readFileSync(file, 'utf8'))) {
    const classes = new Set(element.names);
    for (const name of element.names) {
      if (!used.has(name)) used.set(name, new Set());
      used.get(name)!.add(relative(src, file));
      if (styled.has(name) && !styledOn(name, classes, element.open)) {
        if (!unmatched.has(name)) unmatched.set(name, new Set());
        unmatched.get(name)!.add(relative(src, file));
      }
    }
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

  it('styles every written name on the element itself, not only beside a class it lacks', () => {
    const lone = [...unmatched.entries()]
      .filter(([name]) => !knownUnstyled.has(name))
      .map(([name, files]) => `${name} (${[...files].join(', ')})`);
    expect(lone).toEqual([]);
  });

  it('keeps the list of unstyled names current', () => {
    const stale = [...knownUnstyled].filter((name) => styled.has(name) || !used.has(name));
    expect(stale).toEqual([]);
  });
});
