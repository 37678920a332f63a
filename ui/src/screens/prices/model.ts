// The price read as the Prices tab shows it: one row per territory of a product with both
// stores' prices and the gap between them, the key territories of the overview, the tiles'
// figures and the summary of a price sheet's comparison. Nothing here throws on odd reads.

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** A price as a number: finite numbers and numeric texts; anything else is none. */
export function priceNumber(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && /^\s*-?\d+(\.\d+)?\s*$/.test(v)) return Number(v);
  return null;
}

/** The gap at which a region is shown, in percent: warn from here, bad above `badGap`. */
export const GAP_THRESHOLD = 10;
export const BAD_GAP = 25;

/** The key territories, in the order the overview shows them. */
export const KEY_REGIONS = ['US', 'GB', 'DE', 'FR', 'JP', 'KR', 'BR', 'IN', 'TR', 'MX'] as const;

export interface PriceRow {
  product: string;
  store: string;
  region: string;
  price: number | null;
  currency: string;
  kind: string;
  startDate: string | null;
}

export interface RegionRow {
  region: string;
  apple: PriceRow | null;
  play: PriceRow | null;
  scheduled: PriceRow | null;
  gapPct: number | null;
}

export interface PriceRead {
  products: string[];
  rows: PriceRow[];
  missing: Array<{ product: string; store: string }>;
  csv: string | null;
}

function toRow(v: unknown): PriceRow | null {
  if (!isObj(v)) return null;
  const product = text(v.product);
  const region = text(v.region);
  if (!product || !region) return null;
  const start = text(v.startDate ?? v.start_date);
  return {
    product,
    store: text(v.store),
    region,
    price: priceNumber(v.price),
    currency: text(v.currency),
    kind: v.kind === 'auto' ? 'auto' : 'manual',
    startDate: start || null,
  };
}

/** The read's data in a fixed shape; products also come from rows that name one not listed. */
export function priceRead(read: unknown): PriceRead {
  const d = isObj(read) ? read : {};
  const rows = list(d.rows).map(toRow).filter((r): r is PriceRow => r !== null);
  const products: string[] = [];
  for (const p of [...list(d.products).map(text), ...rows.map((r) => r.product)]) if (p && !products.includes(p)) products.push(p);
  const missing = list(d.missing)
    .filter(isObj)
    .map((m) => ({ product: text(m.product), store: text(m.store) }))
    .filter((m) => m.product !== '');
  return { products, rows, missing, csv: typeof d.csv === 'string' && d.csv ? d.csv : null };
}

/** Fixed order of the key territories, then the others by name. */
export function compareRegions(a: string, b: string): number {
  const ia = (KEY_REGIONS as readonly string[]).indexOf(a);
  const ib = (KEY_REGIONS as readonly string[]).indexOf(b);
  if (ia >= 0 || ib >= 0) return (ia < 0 ? Infinity : ia) - (ib < 0 ? Infinity : ib);
  return a < b ? -1 : a > b ? 1 : 0;
}

/** |a − b| / the larger × 100 for two prices in one currency; none otherwise. */
export function gapOf(apple: PriceRow | null, play: PriceRow | null): number | null {
  if (!apple || !play || apple.price === null || play.price === null) return null;
  if (!apple.currency || apple.currency !== play.currency) return null;
  const larger = Math.max(apple.price, play.price);
  if (!(larger > 0)) return null;
  return (Math.abs(apple.price - play.price) / larger) * 100;
}

function regionRows(rows: readonly PriceRow[], product: string): RegionRow[] {
  const by = new Map<string, RegionRow>();
  for (const r of rows) {
    if (r.product !== product) continue;
    let row = by.get(r.region);
    if (!row) {
      row = { region: r.region, apple: null, play: null, scheduled: null, gapPct: null };
      by.set(r.region, row);
    }
    if (r.store === 'apple') {
      if (r.startDate) {
        if (!row.scheduled || r.startDate < (row.scheduled.startDate ?? '')) row.scheduled = r;
      } else if (!row.apple || (row.apple.kind === 'auto' && r.kind !== 'auto')) {
        row.apple = r;
      }
    } else if (r.store === 'play' && !r.startDate && !row.play) {
      row.play = r;
    }
  }
  const out = [...by.values()];
  for (const row of out) row.gapPct = gapOf(row.apple, row.play);
  return out.sort((a, b) => compareRegions(a.region, b.region));
}

export function pricesByRegion(read: unknown, product: string): RegionRow[] {
  return regionRows(priceRead(read).rows, product);
}

export interface PriceMatrix {
  regions: string[];
  products: Array<{ product: string; rows: Record<string, RegionRow> }>;
}

export function priceMatrix(read: unknown): PriceMatrix {
  const r = priceRead(read);
  const present = new Set(r.rows.map((row) => row.region));
  const regions = KEY_REGIONS.filter((code) => present.has(code));
  return {
    regions,
    products: r.products.map((product) => {
      const rows: Record<string, RegionRow> = {};
      for (const row of regionRows(r.rows, product)) if (regions.includes(row.region as (typeof KEY_REGIONS)[number])) rows[row.region] = row;
      return { product, rows };
    }),
  };
}

export interface PriceStats {
  products: number;
  regions: number;
  rows: number;
  manual: number;
  equalized: number;
  gaps: number;
  missing: number;
}

export function priceStats(read: unknown, threshold = GAP_THRESHOLD): PriceStats {
  const r = priceRead(read);
  let gaps = 0;
  for (const product of r.products) {
    for (const row of regionRows(r.rows, product)) if (row.gapPct !== null && row.gapPct >= threshold) gaps += 1;
  }
  const equalized = r.rows.filter((row) => row.kind === 'auto').length;
  return {
    products: r.products.length,
    regions: new Set(r.rows.map((row) => row.region)).size,
    rows: r.rows.length,
    manual: r.rows.length - equalized,
    equalized,
    gaps,
    missing: r.missing.length,
  };
}

/** The tone of a gap: none under the threshold, warn from it, bad above 25 %. */
export function gapTone(gap: number | null | undefined): 'bad' | 'warn' | null {
  if (gap === null || gap === undefined || !Number.isFinite(gap) || gap < GAP_THRESHOLD) return null;
  return gap > BAD_GAP ? 'bad' : 'warn';
}

// The price sheet's comparison ------------------------------------------------------------------

export interface DiffRow {
  product: string;
  store: string;
  region: string;
  startDate: string | null;
  from: number | null;
  to: number | null;
  currency: string;
  change: string;
}

export function diffRows(data: unknown): DiffRow[] {
  const d = isObj(data) ? data : {};
  return list(d.diff)
    .filter(isObj)
    .map((r) => ({
      product: text(r.product),
      store: text(r.store),
      region: text(r.region),
      startDate: text(r.startDate ?? r.start_date) || null,
      from: priceNumber(r.from),
      to: priceNumber(r.to),
      currency: text(r.currency),
      change: r.change === 'change' || r.change === 'new' ? r.change : 'same',
    }));
}

export interface DiffSummary {
  changed: number;
  added: number;
  same: number;
  up: number;
  down: number;
  products: string[];
  pairs: number;
}

export function priceDiffSummary(rows: readonly DiffRow[], pairs: unknown): DiffSummary {
  const s: DiffSummary = { changed: 0, added: 0, same: 0, up: 0, down: 0, products: [], pairs: 0 };
  const products = new Set<string>();
  const seen = new Set<string>();
  for (const r of rows) {
    if (r.change === 'change') s.changed += 1;
    else if (r.change === 'new') s.added += 1;
    else s.same += 1;
    if (r.change !== 'same') {
      products.add(r.product);
      seen.add(`${r.store}\u0000${r.product}`);
    }
    if (r.from !== null && r.to !== null) {
      if (r.from < r.to) s.up += 1;
      else if (r.from > r.to) s.down += 1;
    }
  }
  s.products = [...products].sort();
  // The pairs the tool says it would write; without that list, those the rows show.
  s.pairs = Array.isArray(pairs) ? pairs.length : seen.size;
  return s;
}

export function priceChangePct(row: { from?: number | null; to?: number | null }): number | null {
  const from = row.from;
  const to = row.to;
  if (from === null || from === undefined || from === 0 || !Number.isFinite(from)) return null;
  if (to === null || to === undefined || !Number.isFinite(to)) return null;
  return ((to - from) / from) * 100;
}

/** The last part of a path, for showing a sheet's name. */
export function baseName(path: unknown): string {
  if (typeof path !== 'string' || path === '') return '';
  const parts = path.split(/[\\/]/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : '';
}
