// Small shared rules of the data layer: the wait of the background reading, the merge of a live
// portfolio entry with the previous one, the attention list of an app, and the addresses of the
// store consoles. What becomes a desktop notification is decided in tray-publisher.ts.
import { translate } from '../lib/i18n';
import { appStoreConnectPage, playDashboardPage, playPublishingOverviewPage } from '../lib/links';
import { isObj } from './normalize';
import { explainStoreError } from './store-errors';

type Obj = Record<string, unknown>;
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const txt = (v: unknown): string => (typeof v === 'string' ? v : v == null ? '' : String(v));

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

export function backgroundDelay(everyMinutes: number, failures: number, random: number): number {
  const base = Math.min(7200000, everyMinutes * 60000 * 2 ** Math.min(Math.max(failures, 0), 4));
  return Math.round(base * (0.9 + 0.2 * random));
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

export type ConsoleLinkKind = 'apple.app' | 'play.dashboard' | 'play.publishing';

/** The ids a console page is built from, as the app model gives them. */
export interface ConsoleIds {
  playDeveloperId?: string | null;
  playAppId?: string | null;
  appleAppId?: string | null;
}

/** The address of a store console page. */
export function consoleAddress(kind: ConsoleLinkKind, ids: ConsoleIds): string {
  const play = { developerId: ids.playDeveloperId ?? null, appId: ids.playAppId ?? null };
  switch (kind) {
    case 'apple.app':
      return appStoreConnectPage(ids.appleAppId ?? null);
    case 'play.publishing':
      return playPublishingOverviewPage(play);
    case 'play.dashboard':
      return playDashboardPage(play);
  }
}

/** What `consoleIdsFor` reads of an app: its store ids and the accounts of its Google Play side. */
export interface ConsoleApp {
  ios?: { app: { id?: string | null } } | null;
  android?: { account?: string | null } | null;
  project?: { playAccount?: string | null } | null;
}

const digitsOf = (value: unknown, max: number): string | null => {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  return new RegExp(`^\\d{1,${max}}$`).test(trimmed) ? trimmed : null;
};

/**
 * The ids of an app's console pages: the Google Play developer id is the first of the status's
 * Android developer id and the Play account's that is 1 to 25 digits; the app ids come from the
 * status, the App Store app id also from the store app.
 */
export function consoleIdsFor(app: ConsoleApp, status: unknown, accounts: readonly { id: string; developerId?: string | null }[]): ConsoleIds {
  const platforms = isObj(status) && isObj(status.app) && isObj(status.app.platforms) ? status.app.platforms : {};
  const android = isObj(platforms.android) ? platforms.android : {};
  const ios = isObj(platforms.ios) ? platforms.ios : {};
  const playAccount = app.android?.account ?? app.project?.playAccount ?? null;
  const accountDeveloper = playAccount ? accounts.find((a) => a.id === playAccount)?.developerId : null;
  const asc = txt(ios.ascAppId) || app.ios?.app.id || null;
  return {
    playDeveloperId: digitsOf(android.developerId, 25) ?? digitsOf(accountDeveloper, 25),
    playAppId: digitsOf(android.appId, 30),
    appleAppId: asc,
  };
}
