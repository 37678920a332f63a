// The main window's side of the tray and of desktop notifications: the tray summary built from
// the apps the page knows, the notification mute, and the rules that decide which store
// changes become a desktop notification. Pure functions first, then the hooks that the data
// provider mounts.
import { useCallback, useEffect, useRef, useState } from 'react';
import { hostApi, onTrayAction, unsubscribe } from '../lib/host-api';
import { currentLanguage, translate } from '../lib/i18n';
import { routeJson, type Route } from '../lib/routes';
import { browserClock, type Clock } from './clock';

// ---- Shapes this module reads (only the members it needs) ----------------------------------

export interface ReleaseEntry {
  store?: unknown;
  phase?: unknown;
  version?: unknown;
  state?: unknown;
  reason?: unknown;
  fraction?: unknown;
}

export interface StatusRecord {
  release?: { source?: unknown; all?: unknown } | null;
  [member: string]: unknown;
}

export interface TrayApp {
  key: string;
  name: string;
  status: StatusRecord | null | undefined;
}

export interface TraySummary {
  tooltip: string;
  attention: number;
  muted: boolean;
  apps: { key: string; name: string; state: string }[];
  labels: Record<string, string>;
}

export interface SummaryTexts {
  phase: (phase: string) => string;
  store: (store: string) => string;
  none: string;
  muted: string;
  review: (count: number) => string;
  attention: (count: number) => string;
  labels: Record<string, string>;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

// ---- Tray summary -----------------------------------------------------------------------

const urgency: Readonly<Record<string, number>> = {
  rejected: 0,
  halted: 1,
  review: 2,
  sent: 2,
  approved: 3,
  rollout: 4,
  live: 5,
  released: 6,
};

/** Lower is more urgent; unknown phases come last. */
export function phaseUrgency(phase: unknown): number {
  return typeof phase === 'string' && Object.hasOwn(urgency, phase) ? urgency[phase] : 9;
}

export function releaseEntries(status: StatusRecord | null | undefined): ReleaseEntry[] {
  const all = isRecord(status) && isRecord(status.release) ? status.release.all : undefined;
  return Array.isArray(all) ? all.filter(isRecord) : [];
}

/** Per store, the most urgent phase of the status's release entries (the first of equals). */
export function mostUrgentPhases(status: StatusRecord | null | undefined): { ios?: string; android?: string } {
  const out: { ios?: string; android?: string } = {};
  for (const entry of releaseEntries(status)) {
    const store = entry.store;
    const phase = entry.phase;
    if ((store !== 'ios' && store !== 'android') || typeof phase !== 'string') continue;
    const current = out[store];
    if (current === undefined || phaseUrgency(phase) < phaseUrgency(current)) out[store] = phase;
  }
  return out;
}

export function buildTraySummary(apps: readonly TrayApp[], muted: boolean, texts: SummaryTexts): TraySummary {
  let inReview = 0;
  let attention = 0;
  const rows = apps.map((app) => {
    const phases = mostUrgentPhases(app.status);
    const both = [phases.ios, phases.android];
    if (both.some((p) => p === 'review' || p === 'sent')) inReview += 1;
    if (both.some((p) => p === 'rejected' || p === 'halted')) attention += 1;
    const parts: string[] = [];
    for (const store of ['ios', 'android'] as const) {
      const phase = phases[store];
      if (phase !== undefined) parts.push(`${texts.store(store)}: ${texts.phase(phase)}`);
    }
    return { key: app.key, name: app.name, state: parts.length ? parts.join(' · ') : texts.none };
  });
  const tip = ['tidewarden'];
  if (inReview > 0) tip.push(texts.review(inReview));
  if (attention > 0) tip.push(texts.attention(attention));
  if (muted) tip.push(texts.muted);
  return { tooltip: tip.join(' · '), attention, muted, apps: rows, labels: texts.labels };
}

/** The summary's texts in the current language. */
export function traySummaryTexts(): SummaryTexts {
  return {
    phase: (phase) => translate(`phase.${phase}`),
    store: (store) => (store === 'ios' ? 'App Store' : 'Play'),
    none: translate('tray.noState'),
    muted: translate('tray.mutedTip'),
    review: (count) => translate('tray.tipReview', { count }),
    attention: (count) => translate('tray.tipAttention', { count }),
    labels: {
      open: translate('tray.open'),
      readNow: translate('tray.readNow'),
      apps: translate('tray.apps'),
      noApps: translate('tray.noApps'),
      mute: translate('tray.mute'),
      unmute: translate('tray.unmute'),
      update: translate('tray.update'),
      settings: translate('tray.settings'),
      quit: translate('tray.quit'),
    },
  };
}

// ---- Mute -------------------------------------------------------------------------------

export const MUTE_KEY = 'tidewarden.muteUntil';

export function loadMuteUntil(storage: Pick<Storage, 'getItem'> | null = safeStorage()): number {
  try {
    const raw = storage?.getItem(MUTE_KEY);
    if (raw === null || raw === undefined) return 0;
    const value = Number(raw);
    return Number.isFinite(value) ? value : 0;
  } catch {
    return 0;
  }
}

export function muteValue(minutes: number, now: number): number {
  return minutes > 0 ? now + minutes * 60_000 : 0;
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * `muteUntil` and `setMute` for the data provider: kept in local storage, and set back to 0
 * half a second after the mute ends, so that everything that reads it follows (the stored
 * text stays; it lies in the past by then).
 */
export function useMute(clock: Clock = browserClock): { muteUntil: number; setMute: (minutes: number) => void } {
  const [muteUntil, setMuteUntil] = useState<number>(() => loadMuteUntil());
  useEffect(() => {
    const left = muteUntil - clock.now();
    if (left <= 0) return undefined;
    const timer = clock.setTimer(() => setMuteUntil(0), left + 500);
    return () => clock.clearTimer(timer);
  }, [muteUntil, clock]);
  const setMute = useCallback(
    (minutes: number) => {
      const value = muteValue(minutes, clock.now());
      setMuteUntil(value);
      try {
        safeStorage()?.setItem(MUTE_KEY, String(value));
      } catch {
        // A full or refused storage only loses the mute at the next start.
      }
    },
    [clock],
  );
  return { muteUntil, setMute };
}

/** What the tray and the card ask the page to do: read everything, or toggle the mute. */
export function useTrayActions(readAll: () => unknown, muteUntil: number, setMute: (minutes: number) => void,
  now: () => number = Date.now): void {
  const latest = useRef({ readAll, muteUntil, setMute, now });
  latest.current = { readAll, muteUntil, setMute, now };
  useEffect(() => {
    const subscription = onTrayAction((action) => {
      const l = latest.current;
      if (action === 'read') {
        try {
          Promise.resolve(l.readAll()).catch(() => {});
        } catch {
          // a read that cannot start is repaired by the next one
        }
      } else {
        l.setMute(l.muteUntil > l.now() ? 0 : 60);
      }
    });
    subscription.catch(() => {});
    return () => unsubscribe(subscription);
  }, []);
}

const publishSummary = (summary: TraySummary): Promise<unknown> => hostApi.trayUpdate(summary);

/**
 * Publishes the tray summary whenever its inputs or the language change, once the data layer
 * is ready. The host skips a summary equal to the last one, so publishing often costs little.
 */
export function useTrayPublisher(ready: boolean, apps: readonly TrayApp[], muteUntil: number,
  publish: (summary: TraySummary) => Promise<unknown> = publishSummary, now: () => number = Date.now): void {
  const language = currentLanguage();
  useEffect(() => {
    if (!ready) return;
    let summary: TraySummary;
    try {
      summary = buildTraySummary(apps, muteUntil > now(), traySummaryTexts());
    } catch {
      return;
    }
    publish(summary).catch(() => {});
  }, [ready, apps, muteUntil, publish, now, language]);
}

// ---- Notification rules -----------------------------------------------------------------

export interface QuietHours {
  enabled: boolean;
  from: string;
  to: string;
}

export interface NotifySettings {
  reviewState: boolean;
  rejected: boolean;
  approved: boolean;
  live: boolean;
  lowReviews: boolean;
  crash: boolean;
  quietHours: QuietHours;
}

export type NotifyKind = 'rejected' | 'approved' | 'live' | 'halted' | 'state' | 'lowReviews' | 'crash';

export function notifyKindEnabled(settings: NotifySettings, kind: string): boolean {
  switch (kind) {
    case 'rejected': return settings.rejected === true;
    case 'approved': return settings.approved === true;
    case 'live': return settings.live === true;
    case 'halted':
    case 'crash': return settings.crash === true;
    case 'state': return settings.reviewState === true;
    case 'lowReviews': return settings.lowReviews === true;
    default: return false;
  }
}

/** Minutes of the day of "HH:MM", or null. */
export function parseHhmm(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const m = /^([01]\d|2[0-3]):([0-5]\d)$/.exec(value);
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

export function inQuietHours(quiet: QuietHours | null | undefined, now: Date): boolean {
  if (!quiet || quiet.enabled !== true) return false;
  const from = parseHhmm(quiet.from);
  const to = parseHhmm(quiet.to);
  if (from === null || to === null || from === to) return false;
  const minutes = now.getHours() * 60 + now.getMinutes();
  return from < to ? from <= minutes && minutes < to : minutes >= from || minutes < to;
}

export function isMuted(muteUntil: number, now: number): boolean {
  return muteUntil > now;
}

export function shouldNotify(settings: NotifySettings, kind: string, muteUntil: number, now: number): boolean {
  return notifyKindEnabled(settings, kind) && !inQuietHours(settings.quietHours, new Date(now)) && !isMuted(muteUntil, now);
}

export type Notify = (kind: NotifyKind, title: string, body: string, route?: Route) => void;

/** The data provider's `notifyIfAllowed`. */
export function makeNotifyIfAllowed(settings: () => NotifySettings | null | undefined, muteUntil: () => number,
  send: (title: string, body: string, target: string | null) => Promise<unknown> = (t, b, target) =>
    hostApi.notify(t, b, target),
  now: () => number = Date.now): Notify {
  return (kind, title, body, route) => {
    const current = settings();
    if (!current || !shouldNotify(current, kind, muteUntil(), now())) return;
    send(title, body, route ? routeJson(route) : null).catch(() => {});
  };
}

export function storeDisplayName(store: unknown): string {
  return store === 'ios' ? 'App Store' : 'Google Play';
}

export function notifyKindOfPhase(phase: string): NotifyKind {
  if (phase === 'rejected') return 'rejected';
  if (phase === 'approved') return 'approved';
  if (phase === 'live' || phase === 'rollout') return 'live';
  if (phase === 'halted') return 'halted';
  return 'state';
}

export function normalizeVersion(version: string): string {
  const trimmed = version.trim();
  const parts = trimmed.split('.');
  if (!parts.every((p) => /^\d+$/.test(p))) return trimmed;
  const numbers = parts.map((p) => String(Number(p)));
  while (numbers.length > 1 && numbers[numbers.length - 1] === '0') numbers.pop();
  return numbers.join('.');
}

const watchedPhases = new Set(['review', 'sent', 'released', 'approved', 'rejected', 'live', 'halted']);

export interface ReleaseChange {
  project: string;
  name: string;
  store: string;
  version: string;
  from: string;
  to: string;
  kind: NotifyKind;
  reason?: string;
}

interface PortfolioApp {
  project?: unknown;
  app?: { name?: unknown } | null;
  release?: { source?: unknown; all?: unknown } | null;
}

function portfolioApps(result: unknown): PortfolioApp[] {
  const apps = isRecord(result) ? result.apps : undefined;
  return Array.isArray(apps) ? apps.filter(isRecord) : [];
}

/** Release changes between two live portfolio results (none without a previous one). */
export function releaseChanges(previous: unknown, next: unknown): ReleaseChange[] {
  if (previous === null || previous === undefined) return [];
  const before = new Map<string, PortfolioApp>();
  for (const app of portfolioApps(previous)) if (typeof app.project === 'string') before.set(app.project, app);
  const changes: ReleaseChange[] = [];
  for (const app of portfolioApps(next)) {
    if (typeof app.project !== 'string') continue;
    const old = before.get(app.project);
    if (!old || old.release?.source !== 'live' || app.release?.source !== 'live') continue;
    const oldEntries = releaseEntries(old as StatusRecord);
    for (const entry of releaseEntries(app as StatusRecord)) {
      if (typeof entry.version !== 'string') continue;
      const version = entry.version;
      const match = oldEntries.find(
        (o) => o.store === entry.store && typeof o.version === 'string' &&
          (o.version === version || normalizeVersion(o.version) === normalizeVersion(version)),
      );
      if (!match) continue;
      const from = text(match.phase);
      const to = text(entry.phase);
      if (from === to || entry.state === 'DEVELOPER_REJECTED') continue;
      if (!watchedPhases.has(from) && !watchedPhases.has(to)) continue;
      const name = text(app.app?.name) || app.project;
      const change: ReleaseChange = { project: app.project, name, store: text(entry.store), version, from, to,
        kind: notifyKindOfPhase(to) };
      const reason = typeof entry.reason === 'string' ? entry.reason.trim() : '';
      if (reason !== '') change.reason = reason.slice(0, 160);
      changes.push(change);
    }
  }
  return changes;
}

export function releaseNotificationText(change: ReleaseChange): { title: string; body: string } {
  const values = { name: change.name, store: storeDisplayName(change.store), version: change.version };
  switch (change.kind) {
    case 'rejected': {
      const body = translate('notify.rejectedBody', values);
      return { title: translate('notify.rejectedTitle', values), body: change.reason ? `${body} ${change.reason}` : body };
    }
    case 'approved':
      return { title: translate('notify.approvedTitle', values), body: translate('notify.approvedBody', values) };
    case 'live':
      return { title: translate('notify.liveTitle', values), body: translate('notify.liveBody', values) };
    case 'halted':
      return { title: translate('notify.haltedTitle', values), body: translate('notify.haltedBody', values) };
    default:
      return {
        title: translate('notify.releaseTitle', values),
        body: translate('notify.releaseBody', { ...values, phase: translate(`phase.${change.to}`) }),
      };
  }
}

/**
 * After a live portfolio read: notifies the first five release changes. `appKeyOf` finds the
 * app-list key of a project (null when the list has no such app).
 */
export function notifyReleaseChanges(previous: unknown, next: unknown, notify: Notify,
  appKeyOf: (project: string) => string | null): void {
  for (const change of releaseChanges(previous, next).slice(0, 5)) {
    const { title, body } = releaseNotificationText(change);
    const key = appKeyOf(change.project);
    notify(change.kind, title, body, key ? { screen: 'app', appId: key, tab: 'releases' } : undefined);
  }
}

interface Review {
  store?: unknown;
  id?: unknown;
  rating?: unknown;
  title?: unknown;
  body?: unknown;
}

/** Reviews of the new list with at most two stars that the previous list did not hold. */
export function newLowReviews(previous: unknown, next: unknown): Review[] {
  if (!Array.isArray(previous) || !Array.isArray(next)) return [];
  const seen = new Set(previous.filter(isRecord).map((r) => `${String(r.store)}\u0000${String(r.id)}`));
  return next
    .filter(isRecord)
    .filter((r) => typeof r.rating === 'number' && r.rating <= 2 && !seen.has(`${String(r.store)}\u0000${String(r.id)}`));
}

const vitals = [
  { kind: 'crash', series: 'crash', metric: 'userPerceivedCrashRate', threshold: 0.0109 },
  { kind: 'anr', series: 'anr', metric: 'userPerceivedAnrRate', threshold: 0.0047 },
] as const;

function playPart(health: unknown): Record<string, unknown> | null {
  if (!isRecord(health) || !isRecord(health.play)) return null;
  if (typeof health.play.error === 'string') return null;
  return health.play;
}

// A daily row carries its figures either flat or under `values`, and its device model either
// flat or under `dims`.
function figure(row: Record<string, unknown>, name: string): unknown {
  if (row[name] !== undefined) return row[name];
  return isRecord(row.values) ? row.values[name] : undefined;
}

function deviceModel(row: Record<string, unknown>): unknown {
  if (row.deviceModel !== undefined && row.deviceModel !== null) return row.deviceModel;
  return isRecord(row.dims) ? row.dims.deviceModel : undefined;
}

function currentRate(play: Record<string, unknown>, series: string, metric: string): number | null {
  const raw = play[series];
  const rows = (Array.isArray(raw) ? raw : isRecord(raw) && Array.isArray(raw.rows) ? raw.rows : [])
    .filter(isRecord)
    .filter((r) => typeof figure(r, metric) === 'number' && (deviceModel(r) === undefined || deviceModel(r) === null))
    .sort((a, b) => String(a.date ?? '').localeCompare(String(b.date ?? '')));
  if (rows.length === 0) return null;
  const weighted = `${metric}28dUserWeighted`;
  for (let i = rows.length - 1; i >= 0; i -= 1) {
    const value = figure(rows[i], weighted);
    if (typeof value === 'number') return value;
  }
  return figure(rows[rows.length - 1], metric) as number;
}

/** The Play vitals kinds over their bad-behaviour threshold in a health value, crash first. */
export function healthAlertKinds(health: unknown): ('crash' | 'anr')[] {
  const play = playPart(health);
  if (!play) return [];
  const out: ('crash' | 'anr')[] = [];
  for (const v of vitals) {
    const rate = currentRate(play, v.series, v.metric);
    if (rate !== null && rate >= v.threshold) out.push(v.kind);
  }
  return out;
}

/** Kinds that are bad now and were not before (both reads need a readable Play part). */
export function vitalsTurnedBad(previous: unknown, next: unknown): ('crash' | 'anr')[] {
  if (!playPart(previous) || !playPart(next)) return [];
  const before = healthAlertKinds(previous);
  return healthAlertKinds(next).filter((k) => !before.includes(k));
}

/** The notifications after one successful read of "reviews.list" or "health" of one app. */
export function notifyAfterRead(method: string, previous: unknown, next: unknown, notify: Notify, name: string,
  appKey: string | null): void {
  if (method === 'reviews.list' && Array.isArray(next)) {
    const fresh = newLowReviews(previous, next);
    if (fresh.length === 0) return;
    const first = fresh[0];
    const stars = '★'.repeat(Math.max(0, Math.floor(first.rating as number)));
    const body = `${stars} ${text(first.title)} ${text(first.body)}`.trim();
    notify('lowReviews', translate('notify.lowTitle', { name, count: fresh.length }), body,
      appKey ? { screen: 'app', appId: appKey, tab: 'reviews' } : undefined);
  } else if (method === 'health' && isRecord(next)) {
    const kinds = vitalsTurnedBad(previous, next);
    if (kinds.length === 0) return;
    notify('crash', translate('notify.crashTitle', { name }), kinds.map((k) => translate(`health.${k}`)).join(', '),
      appKey ? { screen: 'app', appId: appKey, tab: 'health' } : undefined);
  }
}

/**
 * The one owner of "what did this read say last time": remembers the data of each read key's
 * last successful read since the page loaded, falls back to the cached copy, and runs the
 * notification step before remembering the new data.
 */
export class ReadNotifier {
  private remembered = new Map<string, unknown>();

  /** Whether this page has seen a successful read of the key. */
  has(readKey: string): boolean {
    return this.remembered.has(readKey);
  }

  /** The data of the key's last successful read in this page. */
  last(readKey: string): unknown {
    return this.remembered.get(readKey);
  }

  afterRead(readKey: string, method: string, next: unknown, cached: unknown, notify: Notify, name: string,
    appKey: string | null): void {
    const previous = this.remembered.has(readKey) ? this.remembered.get(readKey) : cached;
    notifyAfterRead(method, previous ?? undefined, next, notify, name, appKey);
    this.remembered.set(readKey, next);
  }
}
