// The stylesheet's font lists (`--font`, `--mono`) name families of every platform. WebKit looks
// up each family the machine lacks again for every size and weight it draws, which made the first
// layout of a workspace of 200 apps about 150 ms longer. At start each page narrows the lists to
// the families this machine draws, in the same order, so the fonts and their fallbacks stay the
// same.
import { ownSheet } from './own-sheet';

const FONT_LISTS = ['--font', '--mono'] as const;
// Two fallbacks of different widths: a family that is there changes the width of at least one.
const REFERENCES = ['monospace', 'serif'] as const;
const PROBE = 'mmmmmmmmmmlli10OQ@#WwiIjJ';
const SIZE = '72px';

/** The families of a CSS `font-family` list, each as written (quotes kept). */
export function splitFamilies(list: string): string[] {
  const families: string[] = [];
  let current = '';
  let quote: string | null = null;
  for (const c of list) {
    if (quote) {
      if (c === quote) quote = null;
      current += c;
    } else if (c === '"' || c === "'") {
      quote = c;
      current += c;
    } else if (c === ',') {
      families.push(current.trim());
      current = '';
    } else {
      current += c;
    }
  }
  families.push(current.trim());
  return families.filter((f) => f !== '');
}

/**
 * The width of `PROBE` in a CSS font shorthand, or null when the page does not take the font
 * (then nothing may be concluded from it).
 */
export type Measure = (font: string) => number | null;

/**
 * The families of `families` the page draws with: one is left out only when text set in it
 * measures exactly as its fallback does, for both fallbacks. The last family (the generic one)
 * always stays.
 */
export function drawnFamilies(families: readonly string[], measure: Measure): string[] {
  const last = families.length - 1;
  return families.filter((family, i) => {
    if (i === last) return true;
    return REFERENCES.some((reference) => {
      const own = measure(`${SIZE} ${family}, ${reference}`);
      const fallback = measure(`${SIZE} ${reference}`);
      return own === null || fallback === null || own !== fallback;
    });
  });
}

function canvasMeasure(): Measure | null {
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = document.createElement('canvas').getContext('2d');
  } catch {
    context = null;
  }
  if (!context) return null;
  const drawOn = context;
  const widths = new Map<string, number | null>();
  const sentinel = '1px serif';
  return (font) => {
    const known = widths.get(font);
    if (known !== undefined) return known;
    drawOn.font = sentinel;
    const before = drawOn.font;
    drawOn.font = font;
    // A font the canvas refused leaves the sentinel in place.
    const width = drawOn.font === before ? null : drawOn.measureText(PROBE).width;
    widths.set(font, width);
    return width;
  };
}

/**
 * Narrows the page's font lists to the families drawn on this machine. The page may not carry
 * inline styles, so the narrowed lists go into one `:root` rule at the end of its own stylesheet.
 */
export function narrowFontLists(): void {
  if (typeof document === 'undefined') return;
  const measure = canvasMeasure();
  const sheet = ownSheet();
  if (!measure || !sheet) return;
  const style = getComputedStyle(document.documentElement);
  const declarations: string[] = [];
  for (const name of FONT_LISTS) {
    const families = splitFamilies(style.getPropertyValue(name));
    if (families.length < 2) continue;
    const drawn = drawnFamilies(families, measure);
    if (drawn.length < families.length) declarations.push(`${name}: ${drawn.join(', ')};`);
  }
  if (declarations.length === 0) return;
  try {
    sheet.insertRule(`:root { ${declarations.join(' ')} }`, sheet.cssRules.length);
  } catch {
    // The full lists stay: slower to lay out, drawn the same.
  }
}
