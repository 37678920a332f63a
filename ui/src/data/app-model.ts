// One list of apps from app folders, store apps and the user's overrides: each folder is an
// app with the store apps that belong to it; the other store apps pair up into store-only apps
// or stand alone. Also the small changers of overrides and the portfolio's filter and grouping.
export { shortenPath, shortenPathsInText } from '../lib/paths';
// The ignore and unpair changers are shared with the shell's menus.
export { setIgnored, setSideIgnored, unpairApps } from '../app/overrides';
import { isObj, type AccountRecord, type Overrides, type ProjectRecord, type StoreAppRecord, type StudioRecord } from './normalize';

export type Side = 'ios' | 'android';

export interface StoreAppEntry {
  key: string;
  account: string;
  store: Side;
  app: StoreAppRecord;
}

export type Pairing = 'folder' | 'manual' | 'id' | 'close' | 'name' | 'single';

export interface AppRecord {
  key: string;
  target: string;
  name: string;
  project: ProjectRecord | null;
  ios: StoreAppEntry | null;
  android: StoreAppEntry | null;
  studio: string | null;
  pairing: Pairing;
  ignoreKeys: string[];
  ignored: boolean;
  ignoredStores: Side[];
  sideKeys: { ios: string | null; android: string | null };
  storeIcon: string | null;
}

export interface FolderSummary {
  apple?: { appId?: string | null; bundleId?: string | null } | null;
  play?: { packageName?: string | null } | null;
}

export interface BuildInputs {
  projects: readonly ProjectRecord[];
  accounts: readonly AccountRecord[];
  overrides: Overrides;
  /** Folder id → its summary from the portfolio status. */
  summaries?: Record<string, FolderSummary | null | undefined>;
  /** Account id → its store apps. */
  storeApps?: Record<string, readonly StoreAppRecord[] | null | undefined>;
}

export function bundleStem(text: unknown): string {
  if (typeof text !== 'string') return '';
  return text
    .toLowerCase()
    .replace(/[._-](ios|iphone|android|droid|app)$/, '')
    .replace(/[^a-z0-9]/g, '');
}

export function nameStem(text: unknown): string {
  if (typeof text !== 'string') return '';
  return text.toLowerCase().normalize('NFKD').replace(/[^a-z0-9]/g, '');
}

/** The store target of a store-only app, in the form the host parses. */
export function storeTargetOf(ios: StoreAppEntry | null, android: StoreAppEntry | null): string {
  const parts: string[] = [];
  if (ios) parts.push(`ios:${ios.account}:${ios.app.id}:${ios.app.bundleId ?? ''}`);
  if (android) parts.push(`android:${android.account}:${android.app.id}`);
  return `store:${parts.join(';')}`;
}

const str = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : typeof v === 'number' ? String(v) : null);

export function buildApps(inputs: BuildInputs): AppRecord[] {
  const { projects, accounts, overrides } = inputs;
  const ignored = new Set(overrides.ignored);
  const ignoredAccounts = new Set(overrides.ignored.filter((k) => k.startsWith('account:')).map((k) => k.slice(8)));
  const accountById = new Map(accounts.map((a) => [a.id, a]));
  const entries: StoreAppEntry[] = [];
  for (const account of accounts) {
    if (ignoredAccounts.has(account.id)) continue;
    for (const app of inputs.storeApps?.[account.id] ?? []) {
      if (!app || (app.store !== 'ios' && app.store !== 'android')) continue;
      entries.push({ key: `${app.store}:${account.id}:${app.id}`, account: account.id, store: app.store, app });
    }
  }
  const byKey = new Map(entries.map((e) => [e.key, e]));
  const claimed = new Set<string>();
  const claim = (e: StoreAppEntry | undefined | null): StoreAppEntry | null => {
    if (!e || claimed.has(e.key)) return null;
    claimed.add(e.key);
    return e;
  };
  const linkedKeys = new Set(overrides.links.map((l) => l.key));
  const studioOf = (accountId: string | null | undefined) => (accountId ? (accountById.get(accountId)?.studio ?? null) : null);
  const appStudio = (key: string) => overrides.appStudio.find((s) => s.key === key)?.studio ?? null;

  const apps: AppRecord[] = [];
  const summaryClaims: Array<(e: StoreAppEntry) => boolean> = [];

  for (const project of projects) {
    const summary = inputs.summaries?.[project.id] ?? null;
    const appleId = str(summary?.apple?.appId);
    const bundleId = str(summary?.apple?.bundleId);
    const pkg = str(summary?.play?.packageName);
    const links = overrides.links.filter((l) => l.project === project.id).map((l) => byKey.get(l.key));
    let ios = claim(links.find((e) => e && e.store === 'ios' && !claimed.has(e.key)));
    let android = claim(links.find((e) => e && e.store === 'android' && !claimed.has(e.key)));
    const find = (store: Side, test: (e: StoreAppEntry) => boolean, own: string | null) => {
      const found = entries.filter((e) => e.store === store && !claimed.has(e.key) && !linkedKeys.has(e.key) && test(e));
      return found.find((e) => e.account === own) ?? found[0];
    };
    if (!ios && (appleId || bundleId)) {
      ios = claim(
        appleId
          ? find('ios', (e) => e.app.id === appleId, project.appleAccount)
          : find('ios', (e) => e.app.bundleId === bundleId, project.appleAccount),
      );
    }
    if (!android && pkg) android = claim(find('android', (e) => e.app.id === pkg, project.playAccount));
    if (appleId || bundleId) summaryClaims.push((e) => e.store === 'ios' && ((!!appleId && e.app.id === appleId) || (!!bundleId && e.app.bundleId === bundleId)));
    if (pkg) summaryClaims.push((e) => e.store === 'android' && e.app.id === pkg);

    const studio =
      appStudio(`project:${project.id}`) ??
      studioOf(project.appleAccount) ??
      studioOf(project.playAccount) ??
      studioOf(ios?.account) ??
      studioOf(android?.account);
    const sideKeys = { ios: `project:${project.id}:ios`, android: `project:${project.id}:android` };
    const present: Side[] = [];
    if (ios || appleId || bundleId || project.appleAccount) present.push('ios');
    if (android || pkg || project.playAccount) present.push('android');
    const whole =
      ignored.has(`project:${project.id}`) || (present.length > 0 && present.every((s) => ignored.has(sideKeys[s])));
    const ignoredStores = whole ? [] : present.filter((s) => ignored.has(sideKeys[s]));
    apps.push({
      key: project.id,
      target: project.id,
      name: project.name,
      project,
      ios: ignoredStores.includes('ios') ? null : ios,
      android: ignoredStores.includes('android') ? null : android,
      studio,
      pairing: 'folder',
      ignoreKeys: [`project:${project.id}`, sideKeys.ios, sideKeys.android],
      ignored: whole,
      ignoredStores,
      sideKeys,
      storeIcon: ios?.app.icon ?? android?.app.icon ?? null,
    });
  }
  for (const e of entries) if (summaryClaims.some((t) => t(e))) claimed.add(e.key);

  const storeOnly = (ios: StoreAppEntry | null, android: StoreAppEntry | null, pairing: Pairing): AppRecord => {
    const target = storeTargetOf(ios, android);
    const sideKeys = { ios: ios ? `app:${ios.key}` : null, android: android ? `app:${android.key}` : null };
    const keys = [sideKeys.ios, sideKeys.android].filter((k): k is string => !!k);
    const present: Side[] = [];
    if (ios) present.push('ios');
    if (android) present.push('android');
    const whole = present.every((s) => ignored.has(sideKeys[s]!));
    const ignoredStores = whole ? [] : present.filter((s) => ignored.has(sideKeys[s]!));
    const studio =
      (ios ? appStudio(ios.key) : null) ?? (android ? appStudio(android.key) : null) ?? studioOf(ios?.account) ?? studioOf(android?.account);
    return {
      key: target,
      target,
      name: ios?.app.name || android?.app.name || '?',
      project: null,
      ios: ignoredStores.includes('ios') ? null : ios,
      android: ignoredStores.includes('android') ? null : android,
      studio,
      pairing,
      ignoreKeys: keys,
      ignored: whole,
      ignoredStores,
      sideKeys,
      storeIcon: ios?.app.icon ?? android?.app.icon ?? null,
    };
  };

  for (const pair of overrides.pairs) {
    const ios = byKey.get(pair.ios);
    const android = byKey.get(pair.android);
    if (!ios || !android || ios.store !== 'ios' || android.store !== 'android') continue;
    if (claimed.has(ios.key) || claimed.has(android.key)) continue;
    claim(ios);
    claim(android);
    apps.push(storeOnly(ios, android, 'manual'));
  }
  const unpaired = (i: string, a: string) => overrides.unpairs.some((u) => u.ios === i && u.android === a);
  const passes: Array<[Pairing, (i: StoreAppEntry, a: StoreAppEntry) => boolean]> = [
    ['id', (i, a) => !!i.app.bundleId && i.app.bundleId === a.app.id],
    ['close', (i, a) => bundleStem(i.app.bundleId) !== '' && bundleStem(i.app.bundleId) === bundleStem(a.app.id)],
    ['name', (i, a) => nameStem(i.app.name) !== '' && nameStem(i.app.name) === nameStem(a.app.name)],
  ];
  for (const [pairing, rule] of passes) {
    for (const ios of entries) {
      if (ios.store !== 'ios' || claimed.has(ios.key)) continue;
      const candidates = entries.filter(
        (a) => a.store === 'android' && !claimed.has(a.key) && !unpaired(ios.key, a.key) && rule(ios, a),
      );
      if (!candidates.length) continue;
      const studio = studioOf(ios.account);
      const android = candidates.find((a) => studio !== null && studioOf(a.account) === studio) ?? candidates[0];
      claim(ios);
      claim(android);
      apps.push(storeOnly(ios, android, pairing));
    }
  }
  for (const e of entries) {
    if (claimed.has(e.key)) continue;
    claimed.add(e.key);
    apps.push(storeOnly(e.store === 'ios' ? e : null, e.store === 'android' ? e : null, 'single'));
  }
  return apps;
}

/** Candidates for pairing a one-sided store-only app, best first. */
export function pairCandidates(app: AppRecord, apps: readonly AppRecord[]): AppRecord[] {
  if (app.project || (app.ios && app.android)) return [];
  const own = app.ios ?? app.android;
  if (!own) return [];
  const missing: Side = app.ios ? 'android' : 'ios';
  const scored = apps
    .filter((c) => c !== app && !c.project && !c.ignored && c[missing] && !c[missing === 'ios' ? 'android' : 'ios'])
    .map((c) => {
      const other = c[missing]!;
      let score = 0;
      const a = bundleStem(own.app.bundleId ?? (own.store === 'android' ? own.app.id : ''));
      const b = bundleStem(other.app.bundleId ?? (other.store === 'android' ? other.app.id : ''));
      if (a !== '' && a === b) score += 4;
      if (nameStem(own.app.name) !== '' && nameStem(own.app.name) === nameStem(other.app.name)) score += 2;
      if (app.studio && app.studio === c.studio) score += 1;
      return { c, score };
    });
  scored.sort((x, y) => y.score - x.score || x.c.name.localeCompare(y.c.name));
  return scored.map((s) => s.c);
}

export function pairApps(o: Overrides, iosKey: string, androidKey: string): Overrides {
  return {
    ...o,
    pairs: [...o.pairs.filter((p) => p.ios !== iosKey && p.android !== androidKey), { ios: iosKey, android: androidKey }],
    unpairs: o.unpairs.filter((u) => !(u.ios === iosKey && u.android === androidKey)),
  };
}

function storeKeysOf(app: AppRecord): string[] {
  return [app.ios?.key, app.android?.key].filter((k): k is string => !!k);
}

export function setAppStudio(o: Overrides, app: AppRecord, studio: string | null): Overrides {
  const keys = app.project ? [`project:${app.project.id}`] : storeKeysOf(app);
  const rest = o.appStudio.filter((s) => !keys.includes(s.key));
  return { ...o, appStudio: studio ? [...rest, ...keys.map((key) => ({ key, studio }))] : rest };
}

export function linkToFolder(o: Overrides, app: AppRecord, folderId: string): Overrides {
  const keys = storeKeysOf(app);
  return { ...o, links: [...o.links.filter((l) => !keys.includes(l.key)), ...keys.map((key) => ({ key, project: folderId }))] };
}

export interface PortfolioRow {
  app: AppRecord;
  blockers: number;
  attention: number;
  updated: string;
}

// One collator for every sort by name: `localeCompare` makes one per comparison. Its order is
// that of `localeCompare` without arguments.
let collator: Intl.Collator | null = null;
const nameOrder = () => (collator ??= new Intl.Collator());

export function filterPortfolioRows<R extends PortfolioRow>(
  rows: readonly R[],
  opts: { query?: string; studio?: string; sort?: 'attention' | 'recent' | 'name' },
): R[] {
  const q = (opts.query ?? '').trim().toLowerCase();
  const studio = opts.studio ?? 'all';
  const out = rows.filter((r) => {
    if (r.app.ignored) return false;
    if (studio === 'none' ? r.app.studio !== null : studio !== 'all' && r.app.studio !== studio) return false;
    if (!q) return true;
    const folder = r.app.project?.path.split(/[\\/]/).filter(Boolean).pop() ?? '';
    return [r.app.name, r.app.ios?.app.bundleId ?? '', r.app.android?.app.id ?? '', folder].some((t) =>
      t.toLowerCase().includes(q),
    );
  });
  const byName = (a: R, b: R) => nameOrder().compare(a.app.name, b.app.name);
  if (opts.sort === 'attention') out.sort((a, b) => b.blockers - a.blockers || b.attention - a.attention || byName(a, b));
  else if (opts.sort === 'recent') out.sort((a, b) => (a.updated < b.updated ? 1 : a.updated > b.updated ? -1 : byName(a, b)));
  else if (opts.sort === 'name') out.sort(byName);
  return out;
}

export function groupByStudio<R extends PortfolioRow>(
  rows: readonly R[],
  studios: readonly StudioRecord[],
): Array<{ studio: StudioRecord | null; rows: R[] }> {
  const known = new Set(studios.map((s) => s.id));
  const groups = studios.map((studio) => ({ studio: studio as StudioRecord | null, rows: rows.filter((r) => r.app.studio === studio.id) }));
  groups.push({ studio: null, rows: rows.filter((r) => !r.app.studio || !known.has(r.app.studio)) });
  return groups.filter((g) => g.rows.length > 0);
}

export function countByStudio(apps: readonly AppRecord[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const a of apps) {
    if (a.ignored) continue;
    const k = a.studio ?? '';
    out[k] = (out[k] ?? 0) + 1;
  }
  return out;
}

/** The summary of a portfolio entry in the form buildApps reads. */
export function summaryOf(entry: unknown): FolderSummary | null {
  if (!isObj(entry) || !isObj(entry.summary)) return null;
  return entry.summary as FolderSummary;
}
