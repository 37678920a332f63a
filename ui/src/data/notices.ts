// Store events worth telling the user about, and the small shared rules around them: when a
// notification may be shown, which release phases changed between two live reads, new low
// ratings, health rates that turned bad, the wait of the background reading, the tray summary,
// the attention list of an app, and the addresses of the store consoles.
import { translate } from '../lib/i18n';
import { isObj, type UiSettings } from './normalize';
import { explainStoreError } from './store-errors';

type Obj = Record<string, unknown>;
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const txt = (v: unknown): string => (typeof v === 'string' ? v : v == null ? '' : String(v));

export type NoticeKind = 'rejected' | 'approved' | 'live' | 'halted' | 'state' | 'lowReviews' | 'crash' | 'test';

function minutesOf(hhmm: string): number {
  const [h, m] = hhmm.split(':').map(Number);
  return h * 60 + m;
}

export function notificationGate(
  notify: UiSettings['notify'],
  kind: NoticeKind,
  opts: { muteUntil: number; now: number },
): boolean {
  if (kind === 'test') return true;
  const switches: Record<string, boolean | undefined> = {
    rejected: notify.rejected,
    approved: notify.approved,
    live: notify.live,
    halted: notify.live,
    crash: notify.crash,
    state: notify.reviewState,
    lowReviews: notify.lowReviews,
  };
  if (!switches[kind]) return false;
  if (opts.muteUntil > opts.now) return false;
  const q = notify.quietHours;
  if (q.enabled) {
    const d = new Date(opts.now);
    const minute = d.getHours() * 60 + d.getMinutes();
    const from = minutesOf(q.from);
    const to = minutesOf(q.to);
    const quiet = from <= to ? minute >= from && minute < to : minute >= from || minute < to;
    if (quiet) return false;
  }
  return true;
}

export interface PhaseChange {
  project: string;
  name: string;
  store: string;
  version: string;
  from: string;
  to: string;
  kind: string;
  reason?: string;
}

const watched = new Set(['review', 'sent', 'released', 'approved', 'rejected', 'live', 'halted']);

function phaseKind(phase: string): string {
  if (phase === 'rejected' || phase === 'approved' || phase === 'halted') return phase;
  if (phase === 'live' || phase === 'rollout') return 'live';
  return 'state';
}

export function releasePhaseChanges(previous: unknown, next: unknown): PhaseChange[] {
  if (!isObj(previous) || !isObj(next)) return [];
  const before = new Map<string, Obj>();
  for (const app of list(previous.apps).filter(isObj)) before.set(txt(app.project), app);
  const out: PhaseChange[] = [];
  for (const app of list(next.apps).filter(isObj)) {
    const old = before.get(txt(app.project));
    if (!old) continue;
    const rows = (a: Obj) => (isObj(a.release) ? list(a.release.all).filter(isObj) : []);
    const oldRows = rows(old);
    for (const r of rows(app)) {
      const o = oldRows.find((x) => x.store === r.store && x.version === r.version);
      if (!o || o.phase === r.phase) continue;
      const from = txt(o.phase);
      const to = txt(r.phase);
      if (!watched.has(from) && !watched.has(to)) continue;
      if (r.developerRejected === true) continue;
      const name = isObj(app.app) ? txt(app.app.name) : txt(app.project);
      const change: PhaseChange = { project: txt(app.project), name, store: txt(r.store), version: txt(r.version), from, to, kind: phaseKind(to) };
      if (typeof r.reason === 'string' && r.reason.trim()) change.reason = r.reason.trim();
      out.push(change);
    }
  }
  return out;
}

export function releaseNotice(c: PhaseChange): { title: string; body: string } {
  const store = c.store === 'ios' || c.store === 'apple' ? 'App Store' : 'Google Play';
  const v = { name: c.name, store, version: c.version };
  switch (c.kind) {
    case 'rejected':
      return {
        title: translate('notify.rejectedTitle', v),
        body: `${translate('notify.rejectedBody', v)}${c.reason ? ` ${c.reason}` : ''}`,
      };
    case 'approved':
    case 'live':
    case 'halted':
      return { title: translate(`notify.${c.kind}Title`, v), body: translate(`notify.${c.kind}Body`, v) };
    default:
      return { title: translate('notify.releaseTitle', v), body: translate('notify.releaseBody', { ...v, phase: translate(`phase.${c.to}`) }) };
  }
}

export function newLowRatings(previous: unknown, next: unknown): Obj[] {
  if (!Array.isArray(previous)) return [];
  const seen = new Set(previous.filter(isObj).map((r) => `${txt(r.store)}\u0000${txt(r.id)}`));
  return list(next)
    .filter(isObj)
    .filter((r) => typeof r.rating === 'number' && r.rating <= 2 && !seen.has(`${txt(r.store)}\u0000${txt(r.id)}`));
}

const thresholds = { crash: 0.0109, anr: 0.0047 };

function rateOf(health: unknown, metric: 'crash' | 'anr'): number | null {
  if (!isObj(health) || !isObj(health.play) || typeof health.play.error === 'string') return null;
  const key = metric === 'crash' ? 'userPerceivedCrashRate' : 'userPerceivedAnrRate';
  const rows = list(health.play[metric]).filter((r): r is Obj => isObj(r) && !(isObj(r.dims) && r.dims.deviceModel));
  for (let i = rows.length - 1; i >= 0; i--) {
    const values = isObj(rows[i].values) ? (rows[i].values as Obj) : rows[i];
    const v = values[`${key}28dUserWeighted`] ?? values[key];
    if (typeof v === 'number' && Number.isFinite(v)) return v;
  }
  return null;
}

export function healthTurnedBad(previous: unknown, next: unknown): Array<'crash' | 'anr'> {
  const out: Array<'crash' | 'anr'> = [];
  for (const m of ['crash', 'anr'] as const) {
    const before = rateOf(previous, m);
    const now = rateOf(next, m);
    if (before === null || now === null) continue;
    if (now >= thresholds[m] && before < thresholds[m]) out.push(m);
  }
  return out;
}

export function backgroundDelay(everyMinutes: number, failures: number, random: number): number {
  const base = Math.min(7200000, everyMinutes * 60000 * 2 ** Math.min(Math.max(failures, 0), 4));
  return Math.round(base * (0.9 + 0.2 * random));
}

const phaseRank = ['live', 'rollout', 'halted', 'released', 'approved', 'review', 'sent', 'rejected', 'testing', 'draft'];

export function buildTraySummary(
  apps: ReadonlyArray<{ key: string; name: string; status: unknown }>,
  muted: boolean,
  labels: Record<string, string>,
): Obj {
  let review = 0;
  let attention = 0;
  const rows = apps.map((a) => {
    const all = isObj(a.status) && isObj(a.status.release) ? list(a.status.release.all).filter(isObj) : [];
    const best = (store: string) =>
      all
        .filter((r) => r.store === store)
        .map((r) => txt(r.phase))
        .sort((x, y) => (phaseRank.indexOf(x) + 100) % 100 - ((phaseRank.indexOf(y) + 100) % 100))[0] ?? null;
    const phases = all.map((r) => txt(r.phase));
    if (phases.some((p) => p === 'review' || p === 'sent')) review++;
    if (phases.some((p) => p === 'rejected' || p === 'halted')) attention++;
    return { key: a.key, name: a.name, state: { ios: best('ios'), android: best('android') } };
  });
  const tooltip = muted ? labels.mutedTip : attention ? labels.tipAttention : review ? labels.tipReview : 'tidewarden';
  return { tooltip, attention, muted, apps: rows, labels };
}

/** An entry of a new live read keeps the earlier rows of a store it could not read now. */
export function mergeLivePortfolioEntry(previous: unknown, next: unknown, previousAt: string | null): unknown {
  if (!isObj(next) || !isObj(previous) || !isObj(next.release) || next.release.source !== 'live') return next;
  const errors = isObj(next.release.storeErrors) ? next.release.storeErrors : {};
  let all = list(next.release.all);
  const oldAll = isObj(previous.release) ? list(previous.release.all).filter(isObj) : [];
  for (const side of ['ios', 'android']) {
    if (!errors[side] || all.some((r) => isObj(r) && r.store === side)) continue;
    const kept = oldAll.filter((r) => r.store === side).map((r) => ({ ...r, stale: true, staleAt: r.staleAt ?? previousAt }));
    all = [...all, ...kept];
  }
  return { ...next, release: { ...next.release, all } };
}

export interface AttentionItem {
  app: string;
  projectId: string;
  tone: 'bad' | 'warn';
  text: string;
  tab: string;
}

export function attentionItems(key: string, name: string, saved: unknown, live: unknown, health?: unknown): AttentionItem[] {
  if (!isObj(saved) && !isObj(live)) return [];
  const out: AttentionItem[] = [];
  const item = (tone: 'bad' | 'warn', text: string, tab: string) => out.push({ app: name, projectId: key, tone, text, tab });
  const s = isObj(saved) ? saved : {};
  for (const e of list(s.errors)) item('bad', txt(e), 'checks');
  const check = isObj(s.check) ? s.check : {};
  for (const p of list(check.problems)) item('bad', txt(p), 'checks');
  for (const w of list(check.warnings).slice(0, 3)) item('warn', txt(w), 'checks');
  const fromLive = isObj(live) ? live : isObj(s.release) && s.release.source === 'live' ? s : null;
  if (fromLive && isObj(fromLive.release)) {
    const errors = isObj(fromLive.release.storeErrors) ? fromLive.release.storeErrors : {};
    for (const [side, error] of Object.entries(errors)) {
      if (!error) continue;
      const store = side === 'ios' ? 'App Store' : 'Google Play';
      item('warn', translate('att.storeError', { store, error: explainStoreError(txt(isObj(error) ? error.error : error)).split('\n')[0] }), 'releases');
    }
    for (const r of list(fromLive.release.all).filter(isObj)) {
      const store = r.store === 'ios' ? 'App Store' : 'Google Play';
      if (r.phase === 'rejected') item('bad', translate('att.rejected', { store, version: txt(r.version) }), 'releases');
      if (r.phase === 'halted') item('bad', translate('att.halted', { store, version: txt(r.version) }), 'releases');
    }
    const catalog = isObj(fromLive.catalog) ? fromLive.catalog : null;
    if (catalog && catalog.inOrder === false) {
      const count = list(catalog.missing).length + list(catalog.oneSided).length;
      item('warn', translate('att.catalog', { count }), 'catalog');
    }
  }
  if (health !== undefined) {
    const crash = rateOf(health, 'crash');
    const anr = rateOf(health, 'anr');
    if (crash !== null && crash >= thresholds.crash * 0.8) item(crash >= thresholds.crash ? 'bad' : 'warn', translate('att.crash'), 'health');
    if (anr !== null && anr >= thresholds.anr * 0.8) item(anr >= thresholds.anr ? 'bad' : 'warn', translate('att.anr'), 'health');
  }
  return out;
}

/** The address of a store console page; ids that are not plain digits or names are left out. */
export function consoleAddress(kind: string, ids: { playDeveloperId?: unknown; playAppId?: unknown; appleAppId?: unknown } = {}): string {
  const dev = typeof ids.playDeveloperId === 'string' && /^\d{1,25}$/.test(ids.playDeveloperId.trim()) ? ids.playDeveloperId.trim() : null;
  const app = typeof ids.playAppId === 'string' && /^\d{1,30}$/.test(ids.playAppId.trim()) ? ids.playAppId.trim() : null;
  const apple = typeof ids.appleAppId === 'string' || typeof ids.appleAppId === 'number' ? String(ids.appleAppId) : null;
  const play = 'https://play.google.com/console';
  switch (kind) {
    case 'apple.app':
    case 'apple.distribution':
      return apple ? `https://appstoreconnect.apple.com/apps/${encodeURIComponent(apple)}/distribution` : 'https://appstoreconnect.apple.com/apps';
    case 'play.publishing':
      if (dev && app) return `${play}/developers/${dev}/app/${app}/publishing`;
      return dev ? `${play}/developers/${dev}/app-list` : `${play}/developers`;
    case 'play.dashboard':
    default:
      if (dev && app) return `${play}/developers/${dev}/app/${app}/app-dashboard`;
      return dev ? `${play}/developers/${dev}/app-list` : `${play}/developers`;
  }
}
