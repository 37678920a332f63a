// Growth as pure functions: the store series of the analytics snapshots, the index and rank scales,
// date ticks, the funnel halves and the product page test rules.
import type { Tone } from '../../ds/tone';

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

import type { StoreKind } from '../../ds/names';

export type GrowthStore = StoreKind;

export interface GrowthSeries {
  dates: string[];
  reach: (number | null)[];
  installs: (number | null)[];
  conversion: (number | null)[];
  events: { date: string; subject: string; commit: string }[];
}

export function growthSeries(answer: unknown, store: GrowthStore): GrowthSeries {
  const a = isObj(answer) ? answer : {};
  const series = isObj(a.series) ? a.series : {};
  const rows = (Array.isArray(series[store]) ? (series[store] as unknown[]) : []).filter(isObj);
  const [rk, ik] = store === 'apple' ? ['impressions', 'downloads'] : ['visitors', 'acquisitions'];
  const dates = rows.map((r) => (typeof r.date === 'string' ? r.date : ''));
  const reach = rows.map((r) => num(r[rk]));
  const installs = rows.map((r) => num(r[ik]));
  const conversion = rows.map((_, i) => {
    const re = reach[i];
    const ins = installs[i];
    return re && ins !== null ? ins / re : null;
  });
  const first = dates[0] ?? '';
  const last = dates[dates.length - 1] ?? '';
  const seen = new Set<string>();
  const events: GrowthSeries['events'] = [];
  for (const e of Array.isArray(a.effects) ? a.effects : []) {
    if (!isObj(e) || e.store !== store || !isObj(e.event)) continue;
    const ev = e.event;
    const date = typeof ev.date === 'string' ? ev.date : '';
    const commit = typeof ev.commit === 'string' ? ev.commit : '';
    if (!date || date < first || date > last || seen.has(commit)) continue;
    seen.add(commit);
    events.push({ date, subject: typeof ev.subject === 'string' ? ev.subject : '', commit });
  }
  return { dates, reach, installs, conversion, events };
}

export function indexToMean(values: readonly (number | null | undefined)[]): (number | null)[] {
  const finite = values.filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
  const mean = finite.length ? finite.reduce((s, v) => s + v, 0) / finite.length : 0;
  return values.map((v) => (typeof v === 'number' && Number.isFinite(v) && mean !== 0 ? (v / mean) * 100 : null));
}

export function indexScale(lines: readonly (readonly (number | null)[])[]): { max: number; ticks: number[] } {
  let a = 150;
  for (const l of lines) for (const v of l) if (typeof v === 'number' && Number.isFinite(v)) a = Math.max(a, v);
  const step = a <= 200 ? 50 : a <= 400 ? 100 : Math.ceil(a / 4 / 100) * 100;
  const max = Math.ceil(a / step) * step;
  const ticks: number[] = [];
  for (let t = 0; t <= max; t += step) ticks.push(t);
  return { max, ticks };
}

export function rankScale(lines: readonly (readonly (number | null)[])[]): { worst: number; ticks: number[] } {
  let a = 10;
  for (const l of lines) for (const v of l) if (typeof v === 'number' && Number.isFinite(v)) a = Math.max(a, v);
  const step = a <= 10 ? 3 : a <= 50 ? 10 : a <= 100 ? 25 : 50;
  const worst = a <= 10 ? 10 : Math.ceil(a / step) * step;
  const ticks = [1];
  for (let t = step; t <= worst; t += step) if (!ticks.includes(t)) ticks.push(t);
  return { worst, ticks };
}

export function dateTicks(n: number, wanted: number): number[] {
  if (n <= 1) return [0];
  const s = Math.max(2, Math.min(n, wanted));
  const out: number[] = [];
  for (let i = 0; i < s; i += 1) {
    const v = Math.round((i * (n - 1)) / (s - 1));
    if (!out.includes(v)) out.push(v);
  }
  return out;
}

const sum = (xs: readonly (number | null)[]) => xs.reduce<number>((s, v) => s + (v ?? 0), 0);
const round1 = (v: number) => Math.round(v * 10) / 10;

export interface Funnel {
  days: number;
  half: number;
  reach: number;
  installs: number;
  conversion: number | null;
  reachChange: number | null;
  installsChange: number | null;
  conversionChange: number | null;
}

/** Sums and changes between the first and the last ⌊days/2⌋ days; an odd middle day is in neither half. */
export function funnel(s: GrowthSeries): Funnel {
  const days = s.dates.length;
  const h = Math.floor(days / 2);
  const reach = sum(s.reach);
  const installs = sum(s.installs);
  const change = (xs: (number | null)[]) => {
    if (h < 1) return null;
    const a = sum(xs.slice(0, h));
    const b = sum(xs.slice(days - h));
    return a === 0 ? null : round1(((b - a) / a) * 100);
  };
  let conversionChange: number | null = null;
  if (h >= 1) {
    const r1 = sum(s.reach.slice(0, h));
    const r2 = sum(s.reach.slice(days - h));
    if (r1 !== 0 && r2 !== 0) conversionChange = round1((sum(s.installs.slice(days - h)) / r2 - sum(s.installs.slice(0, h)) / r1) * 100);
  }
  return {
    days,
    half: h,
    reach,
    installs,
    conversion: reach ? installs / reach : null,
    reachChange: change(s.reach),
    installsChange: change(s.installs),
    conversionChange,
  };
}

export interface PpoTest {
  id: string;
  name: string;
  state: string;
  trafficProportion: number | null;
  startDate: string | null;
  endDate: string | null;
  treatments: { name: string; locales: number }[];
}

export function toTests(data: unknown): PpoTest[] {
  const list = isObj(data) && Array.isArray(data.tests) ? data.tests : [];
  return list.filter(isObj).map((t) => ({
    id: typeof t.id === 'string' ? t.id : '',
    name: typeof t.name === 'string' ? t.name : '?',
    state: typeof t.state === 'string' ? t.state : '',
    trafficProportion: num(t.trafficProportion),
    startDate: typeof t.startDate === 'string' && t.startDate ? t.startDate : null,
    endDate: typeof t.endDate === 'string' && t.endDate ? t.endDate : null,
    treatments: (Array.isArray(t.treatments) ? t.treatments : [])
      .filter(isObj)
      .map((x) => ({ name: typeof x.name === 'string' ? x.name : '?', locales: Array.isArray(x.locales) ? x.locales.length : 0 })),
  }));
}

export const isFinished = (t: PpoTest) => t.state === 'COMPLETED' || t.state === 'STOPPED';
export const isRunning = (t: PpoTest) => !!t.startDate && !t.endDate && !isFinished(t);
export const editableTest = (tests: readonly PpoTest[]) => tests.find((t) => !isRunning(t) && !isFinished(t)) ?? null;

export function stateTone(state: string): Tone {
  if (state === 'REJECTED') return 'bad';
  if (state === 'COMPLETED' || state === 'STOPPED') return 'neutral';
  if (state === 'WAITING_FOR_REVIEW' || state === 'IN_REVIEW') return 'warn';
  if (state === 'ACCEPTED' || state === 'APPROVED') return 'ok';
  return 'info';
}

/**
 * The traffic share of a new test. The confirm token signs whole numbers only, so the share is
 * rounded to a whole percentage within 1 to 100; an empty or invalid entry becomes 30.
 */
export function trafficValue(entry: unknown): number {
  const n = typeof entry === 'number' ? entry : typeof entry === 'string' && entry.trim() !== '' ? Number(entry) : NaN;
  if (!Number.isFinite(n)) return 30;
  return Math.min(100, Math.max(1, Math.round(n)));
}

/** Ticking keeps at most the first 3 of the selection. */
export function toggleVariant(selection: readonly string[], id: string, on: boolean): string[] {
  if (!on) return selection.filter((v) => v !== id);
  return selection.includes(id) ? [...selection] : [...selection, id].slice(0, 3);
}
