// Host answers as the screens may rely on them: every list, record and setting read from the
// host passes through here, and nothing here throws whatever shape it is given.
export interface ProjectRecord {
  id: string;
  path: string;
  name: string;
  playAccount: string | null;
  appleAccount: string | null;
  tidewardenPin: string | null;
  added: string;
  missing: boolean;
}

export interface AccountRecord {
  id: string;
  kind: 'play' | 'apple';
  label: string;
  created: string;
  studio: string | null;
  profile: string | null;
  developerId?: string | null;
}

export interface StudioRecord {
  id: string;
  name: string;
  color: string;
  logo: string | null;
  created: string;
}

export interface Overrides {
  pairs: Array<{ ios: string; android: string }>;
  unpairs: Array<{ ios: string; android: string }>;
  links: Array<{ key: string; project: string }>;
  appStudio: Array<{ key: string; studio: string }>;
  ignored: string[];
}

export type UiSettings = {
  refresh: {
    autoMinutes: number;
    onLaunch: boolean;
    parallel: number;
    icons: boolean;
    autoRead: boolean;
    everyMinutes: number;
  };
  cache: { keepDays: number };
  notify: {
    reviewState: boolean;
    rejected: boolean;
    approved: boolean;
    live: boolean;
    lowReviews: boolean;
    crash: boolean;
    quietHours: { enabled: boolean; from: string; to: string };
  };
  channel: 'stable' | 'beta' | 'dev';
};

export const studioColours = ['indigo', 'violet', 'rose', 'amber', 'emerald', 'teal', 'sky', 'slate'] as const;

export function defaultUiSettings(): UiSettings {
  return {
    refresh: { autoMinutes: 0, onLaunch: false, parallel: 4, icons: true, autoRead: true, everyMinutes: 15 },
    cache: { keepDays: 30 },
    notify: {
      reviewState: true,
      rejected: true,
      approved: true,
      live: true,
      lowReviews: true,
      crash: true,
      quietHours: { enabled: false, from: '23:00', to: '08:00' },
    },
    channel: 'stable',
  };
}

export function emptyOverrides(): Overrides {
  return { pairs: [], unpairs: [], links: [], appStudio: [], ignored: [] };
}

type Obj = Record<string, unknown>;

export const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
export const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
export const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
export const isTime = (v: unknown): v is string => typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v);

export function pick<T>(value: unknown, test: (v: unknown) => v is T, fallback: T): T {
  return test(value) ? value : fallback;
}

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

export function normalizeProjects(value: unknown): ProjectRecord[] {
  const seen = new Set<string>();
  const out: ProjectRecord[] = [];
  for (const item of list(value)) {
    if (!isObj(item) || typeof item.id !== 'string' || typeof item.path !== 'string') continue;
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    const trimmed = typeof item.name === 'string' ? item.name.trim() : '';
    const last = item.path.split(/[\\/]/).filter((p) => p !== '').pop() ?? item.path;
    out.push({
      id: item.id,
      path: item.path,
      name: trimmed || last,
      playAccount: text(item.playAccount),
      appleAccount: text(item.appleAccount),
      tidewardenPin: text(item.tidewardenPin),
      added: typeof item.added === 'string' ? item.added : '',
      missing: item.missing === true,
    });
  }
  return out;
}

export function normalizeAccounts(value: unknown): AccountRecord[] {
  const out: AccountRecord[] = [];
  for (const item of list(value)) {
    if (!isObj(item) || typeof item.id !== 'string' || (item.kind !== 'play' && item.kind !== 'apple')) continue;
    out.push({
      id: item.id,
      kind: item.kind,
      label: typeof item.label === 'string' ? item.label : item.id,
      created: typeof item.created === 'string' ? item.created : '',
      studio: text(item.studio),
      profile: text(item.profile),
      developerId: text(item.developerId),
    });
  }
  return out;
}

function pairList(v: unknown): Array<{ ios: string; android: string }> {
  return list(v)
    .filter((p): p is Obj => isObj(p) && typeof p.ios === 'string' && typeof p.android === 'string')
    .map((p) => ({ ios: p.ios as string, android: p.android as string }));
}

export function normalizeOverrides(value: unknown): Overrides {
  if (!isObj(value)) return emptyOverrides();
  return {
    pairs: pairList(value.pairs),
    unpairs: pairList(value.unpairs),
    links: list(value.links)
      .filter((p): p is Obj => isObj(p) && typeof p.key === 'string' && typeof p.project === 'string')
      .map((p) => ({ key: p.key as string, project: p.project as string })),
    appStudio: list(value.appStudio)
      .filter((p): p is Obj => isObj(p) && typeof p.key === 'string' && typeof p.studio === 'string')
      .map((p) => ({ key: p.key as string, studio: p.studio as string })),
    ignored: list(value.ignored).filter((k): k is string => typeof k === 'string'),
  };
}

export function normalizeSettings(value: unknown): UiSettings {
  const d = defaultUiSettings();
  if (!isObj(value)) return d;
  const section = (v: unknown): Obj => (isObj(v) ? v : {});
  const r = section(value.refresh);
  const c = section(value.cache);
  const n = section(value.notify);
  const q = section(n.quietHours);
  const every = r.everyMinutes;
  return {
    refresh: {
      autoMinutes: pick(r.autoMinutes, isFiniteNumber, d.refresh.autoMinutes),
      onLaunch: pick(r.onLaunch, isBool, d.refresh.onLaunch),
      parallel: pick(r.parallel, isFiniteNumber, d.refresh.parallel),
      icons: pick(r.icons, isBool, d.refresh.icons),
      autoRead: pick(r.autoRead, isBool, d.refresh.autoRead),
      everyMinutes: [0, 5, 15, 30, 60].includes(every as number) ? (every as number) : 15,
    },
    cache: { keepDays: pick(c.keepDays, isFiniteNumber, d.cache.keepDays) },
    notify: {
      reviewState: pick(n.reviewState, isBool, true),
      rejected: pick(n.rejected, isBool, true),
      approved: pick(n.approved, isBool, true),
      live: pick(n.live, isBool, true),
      lowReviews: pick(n.lowReviews, isBool, true),
      crash: pick(n.crash, isBool, true),
      quietHours: {
        enabled: pick(q.enabled, isBool, false),
        from: pick(q.from, isTime, '23:00'),
        to: pick(q.to, isTime, '08:00'),
      },
    },
    channel: value.channel === 'dev' || value.channel === 'beta' ? value.channel : 'stable',
  };
}

export function normalizeWorkspace(value: unknown): { studios: StudioRecord[]; overrides: Overrides; settings: UiSettings } {
  const v = isObj(value) ? value : {};
  const studios: StudioRecord[] = [];
  for (const s of list(v.studios)) {
    if (!isObj(s) || typeof s.id !== 'string') continue;
    studios.push({
      id: s.id,
      name: typeof s.name === 'string' && s.name !== '' ? s.name : s.id,
      color: (studioColours as readonly string[]).includes(s.color as string) ? (s.color as string) : 'slate',
      logo: typeof s.logo === 'string' && s.logo.startsWith('data:image/') ? s.logo : null,
      created: typeof s.created === 'string' ? s.created : '',
    });
  }
  return { studios, overrides: normalizeOverrides(v.overrides), settings: normalizeSettings(v.settings) };
}

export interface StoreAppRecord {
  store: 'ios' | 'android';
  id: string;
  bundleId?: string | null;
  name: string;
  icon?: string | null;
}

/** The store apps of one saved store-app list entry ({value: {apps}, at}). */
export function storeAppsOf(entry: unknown): StoreAppRecord[] {
  if (!isObj(entry)) return [];
  const value = isObj(entry.value) ? entry.value : entry;
  const out: StoreAppRecord[] = [];
  for (const a of list(value.apps)) {
    if (!isObj(a) || (a.store !== 'ios' && a.store !== 'android')) continue;
    const id = typeof a.id === 'string' ? a.id : typeof a.id === 'number' ? String(a.id) : null;
    if (!id) continue;
    out.push({
      store: a.store,
      id,
      bundleId: typeof a.bundleId === 'string' ? a.bundleId : null,
      name: typeof a.name === 'string' ? a.name : id,
      icon: typeof a.icon === 'string' ? a.icon : null,
    });
  }
  return out;
}
