// The catalog's parity rows: every configured product and subscription, then the items only the
// stores have, each with one state per store from the comparison with both stores.
import type { IconName } from '../../ds/icons';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const ids = (v: unknown): string[] => list(v).filter((x): x is string => typeof x === 'string' && x !== '');

export type CellState = 'ok' | 'warn' | 'error' | 'na' | 'unknown';
export type CatalogKind = 'product' | 'subscription' | 'extra';

export interface CatalogCell {
  state: CellState;
  notes: string[];
}

export interface CatalogRow {
  id: string;
  kind: CatalogKind;
  config: boolean;
  /** The stores whose configured id list holds this id. */
  configured: { ios: boolean; android: boolean };
  ios: CatalogCell;
  android: CatalogCell;
  maxDiff: number | null;
}

const levelRank: Record<string, number> = { ok: 1, warn: 2, error: 3 };

/** Whether the comparison was read: an object that carries a rows or a parity list. */
export function diffRead(diff: unknown): boolean {
  return isObj(diff) && (Array.isArray(diff.rows) || Array.isArray(diff.parity));
}

export function catalogRows(summary: unknown, diff: unknown): CatalogRow[] {
  const s = isObj(summary) ? summary : {};
  const read = diffRead(diff);
  const d = isObj(diff) ? diff : {};
  const diffRowsOf = list(d.rows).filter(isObj);
  const parity = list(d.parity).filter(isObj);
  const catalog = isObj(s.catalog) ? s.catalog : null;
  // Without per-store lists every configured item counts as configured on both stores.
  const onStore = (store: 'ios' | 'android', id: string) => (catalog ? ids(catalog[store]).includes(id) : true);

  const rows: Array<{ id: string; kind: CatalogKind }> = [];
  const seen = new Set<string>();
  const add = (id: string, kind: CatalogKind) => {
    if (seen.has(id)) return;
    seen.add(id);
    rows.push({ id, kind });
  };
  for (const id of ids(s.productIds)) add(id, 'product');
  for (const id of ids(s.subscriptionIds)) add(id, 'subscription');
  for (const r of diffRowsOf) if (typeof r.id === 'string' && r.id) add(r.id, 'extra');

  const cell = (id: string, store: 'apple' | 'play', configured: boolean): CatalogCell => {
    const mine = read ? diffRowsOf.filter((r) => r.id === id && r.store === store) : [];
    if (mine.length === 0) return { state: configured ? 'unknown' : 'na', notes: [] };
    let worst = 'ok';
    for (const r of mine) {
      const level = typeof r.level === 'string' && levelRank[r.level] ? r.level : 'ok';
      if (levelRank[level] > levelRank[worst]) worst = level;
    }
    const notes = mine
      .filter((r) => r.level === 'warn' || r.level === 'error')
      .map((r) => (typeof r.msg === 'string' ? r.msg : ''))
      .filter(Boolean);
    return { state: worst as CellState, notes };
  };

  return rows.map(({ id, kind }) => {
    const config = kind !== 'extra';
    const configured = { ios: config && onStore('ios', id), android: config && onStore('android', id) };
    let maxDiff: number | null = null;
    for (const p of parity) {
      if (p.id !== id || typeof p.diffPct !== 'number' || !Number.isFinite(p.diffPct)) continue;
      if (maxDiff === null || p.diffPct > maxDiff) maxDiff = p.diffPct;
    }
    return {
      id,
      kind,
      config,
      configured,
      ios: cell(id, 'apple', configured.ios),
      android: cell(id, 'play', configured.android),
      maxDiff,
    };
  });
}

/** "In parity": configured rows with no error or warning on either store, of all configured rows. */
export function parityCount(rows: readonly CatalogRow[]): { n: number; m: number; all: number } {
  const configured = rows.filter((r) => r.config);
  const bad = (c: CatalogCell) => c.state === 'error' || c.state === 'warn';
  return { n: configured.filter((r) => !bad(r.ios) && !bad(r.android)).length, m: configured.length, all: rows.length };
}

/** The tone of a parity card: bad with an error cell, warn with a warning or for a store-only item. */
export function rowTone(row: CatalogRow): 'bad' | 'warn' | 'ok' {
  if (row.ios.state === 'error' || row.android.state === 'error') return 'bad';
  if (row.ios.state === 'warn' || row.android.state === 'warn' || row.kind === 'extra') return 'warn';
  return 'ok';
}

export const catalogStateLook: Record<CellState, { icon: IconName; key: string; tone: 'ok' | 'warn' | 'bad' | 'neutral' | 'info' }> = {
  ok: { icon: 'check', key: 'cat.ok', tone: 'ok' },
  warn: { icon: 'alert', key: 'cat.warn', tone: 'warn' },
  error: { icon: 'x', key: 'cat.error', tone: 'bad' },
  na: { icon: 'dot', key: 'cat.na', tone: 'neutral' },
  unknown: { icon: 'info', key: 'cat.unknown', tone: 'info' },
};

/**
 * The edit path of a catalog item, or none when the id cannot be written into a path: an id
 * holding "]" would end the selector early and address some other item.
 */
export function itemPath(kind: 'product' | 'subscription', id: string, group?: string): string | null {
  if (id.includes(']') || (group !== undefined && group.includes(']'))) return null;
  return kind === 'product' ? `products[id=${id}]` : `subscriptions[name=${group ?? ''}].subscriptions[id=${id}]`;
}

/** The path of a subscription group, or none when its name cannot be written into a path. */
export function groupPath(name: string): string | null {
  return name.includes(']') ? null : `subscriptions[name=${name}]`;
}
