// What the portfolio shows, worked out from the data layer's apps and statuses: the saved view
// choices, one row per app, the key figures, the feed of what changed and the "Fix first" list.
// Everything here is plain data in, plain data out, so every shape of status is tolerated.
import { compareVersions, currentReleases } from '../../app/hero/releases';
import type { ReleaseRecord } from '../../app/shell-data';
import type { AppRecord } from '../../data/app-model';
import type { AttentionItem } from '../../data/notices';
import type { IconName } from '../../ds/icons';
import type { Tone } from '../../ds/tone';
import { vitalsSeries } from '../health/model';

export const PREFS_KEY = 'tidewarden.portfolio.v1';

export type SortOrder = 'attention' | 'recent' | 'name';
export interface PortfolioPrefs {
  studio: string;
  sort: SortOrder;
  group: boolean;
  layout: 'cards' | 'table';
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** Reads the saved choices; anything missing or of another value falls back to its default. */
export function parsePrefs(raw: string | null | undefined): PortfolioPrefs {
  let v: unknown = null;
  try {
    v = raw ? JSON.parse(raw) : null;
  } catch {
    v = null;
  }
  const o = isObj(v) ? v : {};
  return {
    studio: typeof o.studio === 'string' ? o.studio : 'all',
    sort: o.sort === 'recent' || o.sort === 'name' ? o.sort : 'attention',
    group: o.group !== false,
    layout: o.layout === 'table' ? 'table' : 'cards',
  };
}

export function loadPrefs(): PortfolioPrefs {
  try {
    return parsePrefs(localStorage.getItem(PREFS_KEY));
  } catch {
    return parsePrefs(null);
  }
}

export function savePrefs(prefs: PortfolioPrefs): void {
  try {
    localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // The choice then lasts for the page's life only.
  }
}

/** The greeting's key by the local hour. */
export function greetingKey(hour: number): string {
  if (hour < 5) return 'pf.evening';
  if (hour < 12) return 'pf.morning';
  if (hour < 18) return 'pf.afternoon';
  return 'pf.evening';
}

export interface Release extends ReleaseRecord {
  version?: string | null;
  date?: string | null;
  build?: string | null;
  track?: string | null;
  state?: string | null;
  phased?: { state: string | null; day: number | null } | null;
  managed?: boolean | null;
  liveVersion?: string | null;
}

/** A release entry as the views read it: wrong types count as absent, numbers read as text. */
export function cleanRelease(v: unknown): Release | null {
  if (!isObj(v)) return null;
  const store = v.store === 'ios' || v.store === 'android' ? v.store : null;
  if (!store) return null;
  const fraction = typeof v.fraction === 'number' && Number.isFinite(v.fraction) ? v.fraction : null;
  return {
    store,
    version: text(v.version) || null,
    phase: typeof v.phase === 'string' && v.phase ? v.phase : 'other',
    fraction,
    date: text(v.date) || null,
    build: text(v.build) || null,
    track: text(v.track) || null,
    state: text(v.state) || null,
    publicPage: typeof v.publicPage === 'string' ? v.publicPage : v.publicPage === true ? 'checked' : v.publicPage === false ? 'unknown' : null,
    managed: typeof v.managed === 'boolean' ? v.managed : null,
    liveVersion: text(v.liveVersion) || null,
    pageStaleAt: text(v.pageStaleAt) || null,
    phased: isObj(v.phased)
      ? { state: text(v.phased.state) || null, day: typeof v.phased.day === 'number' && Number.isFinite(v.phased.day) ? v.phased.day : null }
      : null,
  } as Release;
}

/** Every release entry of a status. */
export function allReleases(status: unknown): Release[] {
  if (!isObj(status) || !isObj(status.release)) return [];
  return list(status.release.all)
    .map(cleanRelease)
    .filter((r): r is Release => r !== null);
}

/** The releases a row counts: the whole list, else the now and next release of each store. */
export function rowReleases(live: unknown): Release[] {
  const all = allReleases(live);
  if (all.length > 0) return all;
  if (!isObj(live) || !isObj(live.release)) return [];
  const picked: Release[] = [];
  for (const key of ['current', 'next']) {
    const r = live.release[key];
    for (const side of ['ios', 'android']) {
      const one = isObj(r) ? cleanRelease({ store: side, ...(isObj(r[side]) ? r[side] : {}) }) : null;
      if (one && one.version) picked.push(one);
    }
  }
  return picked;
}

export function storeErrorOf(live: unknown, side: 'ios' | 'android'): unknown {
  if (!isObj(live) || !isObj(live.release) || !isObj(live.release.storeErrors)) return null;
  return live.release.storeErrors[side] ?? null;
}

export interface Row {
  app: AppRecord;
  status: unknown;
  live: unknown;
  health: unknown;
  healthAt: string | null;
  items: AttentionItem[];
  attention: number;
  blockers: number;
  updated: string;
  releases: Release[];
}

export function makeRow(app: AppRecord, status: unknown, live: unknown, health: { data?: unknown; at?: string } | null, items: AttentionItem[]): Row {
  const releases = live ? rowReleases(live) : [];
  const dates = releases.map((r) => r.date ?? '').filter(Boolean).sort();
  const updated = dates[dates.length - 1] || app.project?.added || '';
  return {
    app,
    status,
    live,
    health: health?.data,
    healthAt: health?.at ?? null,
    items,
    attention: items.length,
    blockers: items.filter((i) => i.tone === 'bad').length,
    updated: typeof updated === 'string' ? updated : '',
    releases,
  };
}

/** Whether the row's app is on a store: a linked store app or the folder's platform. */
export function onStore(row: { app: AppRecord; status: unknown }, side: 'ios' | 'android'): boolean {
  if (row.app[side]) return true;
  const s = row.status;
  return isObj(s) && isObj(s.app) && isObj(s.app.platforms) && isObj(s.app.platforms[side]);
}

export interface Tiles {
  apps: number;
  ios: number;
  android: number;
  storeOnly: number;
  live: boolean;
  liveVersions: number;
  listings: number;
  rolling: Release[];
  rollingText: string;
  rollingFull: string;
  review: Release[];
  attention: number;
  blockers: number;
}

const storeShort = (side: unknown) => (side === 'ios' ? 'iOS' : 'Android');

export function rollingLines(rolling: readonly Release[]): { shown: string[]; more: number; full: string } {
  const versions: string[] = [];
  for (const r of rolling) {
    const v = r.version || '?';
    if (!versions.includes(v)) versions.push(v);
  }
  const line = (v: string) =>
    `${v} ${rolling
      .filter((r) => (r.version || '?') === v)
      .map((r) => `${storeShort(r.store)}${typeof r.fraction === 'number' ? ` ${Math.round(r.fraction * 100)}%` : ''}`)
      .join(' · ')}`;
  return { shown: versions.slice(0, 2).map(line), more: Math.max(0, versions.length - 2), full: versions.map(line).join('\n') };
}

export function computeTiles(rows: readonly Row[]): Tiles {
  const liveRows = rows.filter((r) => r.live);
  const current = liveRows.flatMap((r) => (['ios', 'android'] as const).map((s) => currentReleases(r.releases, s).now).filter(Boolean));
  const all = liveRows.flatMap((r) => r.releases);
  const rolling = all.filter((r) => r.phase === 'rollout');
  const lines = rollingLines(rolling);
  return {
    apps: rows.length,
    ios: rows.filter((r) => onStore(r, 'ios')).length,
    android: rows.filter((r) => onStore(r, 'android')).length,
    storeOnly: rows.filter((r) => !r.app.project).length,
    live: liveRows.length > 0,
    liveVersions: current.length,
    listings: rows.reduce((n, r) => n + (onStore(r, 'ios') ? 1 : 0) + (onStore(r, 'android') ? 1 : 0), 0),
    rolling,
    rollingText: lines.shown.join(' · '),
    rollingFull: lines.full,
    review: all.filter((r) => r.phase === 'review'),
    attention: rows.reduce((n, r) => n + r.attention, 0),
    blockers: rows.reduce((n, r) => n + r.blockers, 0),
  };
}

export interface FeedEvent {
  app: AppRecord;
  key: string;
  values: Record<string, string>;
  icon: IconName;
  tone: Tone;
  tab: 'releases' | 'health';
  at: string;
}

const phaseEvents: Record<string, [string, IconName, Tone]> = {
  live: ['pf.evLive', 'check', 'ok'],
  rollout: ['pf.evRollout', 'rocket', 'accent'],
  review: ['pf.evReview', 'clock', 'warn'],
  sent: ['pf.evReview', 'clock', 'warn'],
  approved: ['pf.evApproved', 'check', 'ok'],
  rejected: ['pf.evRejected', 'alertCircle', 'bad'],
  halted: ['pf.evHalted', 'pause', 'bad'],
  testing: ['pf.evTesting', 'flask', 'info'],
  draft: ['pf.evDraft', 'edit', 'neutral'],
};

export const CRASH_THRESHOLD = 0.0109;

/** The Play crash series of a health read (oldest first) and whether the read failed. */
export function crashSeries(health: unknown): { error: boolean; values: number[]; dates: string[]; current: number | null; noPlay: boolean } {
  const h = isObj(health) ? health : null;
  const play = h && (isObj(h.play) ? h.play : isObj(h.android) ? h.android : null);
  if (!play) return { error: false, values: [], dates: [], current: null, noPlay: true };
  if (typeof play.error === 'string' || isObj(play.error)) return { error: true, values: [], dates: [], current: null, noPlay: false };
  // The health read's own shape: daily rows, per device too, with the 28-day figure beside the day's.
  if (Array.isArray(play.crash)) {
    const s = vitalsSeries(play.crash, 'userPerceivedCrashRate', CRASH_THRESHOLD);
    return { error: false, values: s.values.slice(-14), dates: s.dates.slice(-14), current: s.current, noPlay: false };
  }
  const crash = isObj(play.crash) ? play.crash : isObj(play.crashRate) ? play.crashRate : {};
  const days = list(crash.days ?? crash.series).filter(isObj);
  const values: number[] = [];
  const dates: string[] = [];
  for (const d of days.slice(-14)) {
    const v = typeof d.value === 'number' ? d.value : typeof d.rate === 'number' ? d.rate : null;
    if (v === null || !Number.isFinite(v)) continue;
    values.push(v);
    dates.push(text(d.date));
  }
  const current = typeof crash.current === 'number' && Number.isFinite(crash.current) ? crash.current : values.length ? values[values.length - 1] : null;
  return { error: false, values, dates, current, noPlay: false };
}

export function crashTone(rate: number | null): Tone {
  if (rate === null) return 'neutral';
  if (rate >= CRASH_THRESHOLD) return 'bad';
  if (rate >= CRASH_THRESHOLD * 0.8) return 'warn';
  return 'ok';
}

export function feedEvents(rows: readonly Row[]): FeedEvent[] {
  const out: FeedEvent[] = [];
  for (const row of rows) {
    for (const r of row.releases) {
      const ev = phaseEvents[r.phase];
      if (!ev || !r.date) continue;
      const share = r.phase === 'rollout' ? `${Math.round((typeof r.fraction === 'number' ? r.fraction : 1) * 100)}%` : '';
      out.push({
        app: row.app,
        key: ev[0],
        values: { version: r.version || '?', store: r.store === 'ios' ? 'App Store' : 'Google Play', share },
        icon: ev[1],
        tone: ev[2],
        tab: 'releases',
        at: r.date,
      });
    }
    const crash = crashSeries(row.health);
    if (!crash.error && !crash.noPlay && crash.current !== null && row.healthAt) {
      out.push({
        app: row.app,
        key: 'pf.evCrash',
        values: { rate: `${(crash.current * 100).toFixed(2)}%` },
        icon: 'activity',
        tone: crashTone(crash.current),
        tab: 'health',
        at: row.healthAt,
      });
    }
    if (row.app.project?.added) {
      out.push({ app: row.app, key: 'pf.evAdded', values: {}, icon: 'folderPlus', tone: 'neutral', tab: 'releases', at: row.app.project.added });
    }
  }
  // Each time parsed once, not once per comparison.
  const time = (s: string) => {
    const t = Date.parse(s);
    return Number.isFinite(t) ? t : 0;
  };
  return out
    .map((ev) => ({ ev, t: time(ev.at) }))
    .sort((a, b) => b.t - a.t)
    .map((x) => x.ev);
}

/** Every attention item of the rows: blockers first, then warnings, then the rest, each in order. */
export function fixFirst(rows: readonly Row[]): AttentionItem[] {
  const all = rows.flatMap((r) => r.items);
  const rank = (i: AttentionItem) => (i.tone === 'bad' ? 0 : i.tone === 'warn' ? 1 : 2);
  return all.map((item, at) => ({ item, at })).sort((a, b) => rank(a.item) - rank(b.item) || a.at - b.at).map((x) => x.item);
}

/** The next version of a row's live releases (the higher of both stores' next). */
export function nextVersion(releases: readonly Release[]): string | null {
  let best: string | null = null;
  for (const side of ['ios', 'android']) {
    const n = currentReleases(releases, side).next?.version;
    if (n && (!best || compareVersions(n, best) > 0)) best = n;
  }
  return best;
}

export interface CatalogCell {
  products: number;
  subs: number;
  checked: boolean;
  inStep: boolean;
  differ: number;
}

export function catalogOf(live: unknown, status: unknown): CatalogCell | null {
  const pick = (s: unknown) => (isObj(s) && isObj(s.catalog) ? s.catalog : null);
  const cat = pick(live) ?? pick(status);
  const summary = isObj(status) && isObj(status.summary) ? status.summary : isObj(live) && isObj(live.summary) ? live.summary : null;
  if (!cat && !(summary && (typeof summary.products === 'number' || typeof summary.subscriptions === 'number'))) return null;
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const c = cat ?? {};
  const differ =
    list(c.missingIos).length + list(c.missingAndroid).length + list(c.onlyIos).length + list(c.onlyAndroid).length;
  return {
    products: num(c.products ?? summary?.products),
    subs: num(c.subscriptions ?? summary?.subscriptions),
    checked: c.checked === true || typeof c.inOrder === 'boolean',
    inStep: c.inOrder === true || (c.inOrder === undefined && differ === 0),
    differ,
  };
}
