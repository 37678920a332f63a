// The game services read as the view shows it: switches, plans per store, findings and the
// Game Center locale map; every member optional and read leniently.
import type { Tone } from '../../ds/tone';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** A switch reported as true, false or anything else (unknown). */
export function switchChip(v: unknown): { key: string; tone: Tone } {
  if (v === true) return { key: 'gs.yes', tone: 'ok' };
  if (v === false) return { key: 'gs.no', tone: 'bad' };
  return { key: 'gs.unknown', tone: 'neutral' };
}

export function findingTone(level: unknown): Tone {
  return level === 'error' ? 'bad' : level === 'warn' ? 'warn' : 'ok';
}

const planChips: Record<string, { key: string; tone: Tone }> = {
  keep: { key: 'games.keep', tone: 'ok' },
  update: { key: 'games.update', tone: 'warn' },
  create: { key: 'games.create', tone: 'info' },
};

export interface StoreCell {
  key: string;
  tone: Tone | null;
  title?: string;
}

/** What an item's cell of one store shows. */
export function itemCell(item: Obj, store: 'apple' | 'play', storeReadOk: boolean): StoreCell {
  const belongs = store === 'apple' ? item.ios : item.android;
  if (belongs === false) return { key: 'games.notOnStore', tone: null };
  const plan = isObj(item[store]) ? (item[store] as Obj) : null;
  const chip = plan ? planChips[text(plan.action)] : undefined;
  if (chip) {
    const changed = list(plan?.changed).map(text).filter(Boolean).join(', ');
    return { key: chip.key, tone: chip.tone, title: text(plan?.action) !== 'keep' && changed ? changed : undefined };
  }
  return { key: storeReadOk ? 'games.notListed' : 'games.notRead', tone: null };
}

export function pendingLine(changes: unknown): { count: number; first: string } {
  const all = list(changes).map(text).filter(Boolean);
  return { count: all.length, first: all.slice(0, 4).join('; ') };
}

export function localeHint(suggested: unknown): string {
  return list(suggested)
    .filter(isObj)
    .map((s) => `${text(s.id)}: '${text(s.to)}'`)
    .join(', ');
}
