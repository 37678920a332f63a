// The workspace's overrides as the page edits them: ignore keys, pairing and studio links.
// Each helper returns a new record and leaves the given one alone.

export interface StorePair {
  ios: string;
  android: string;
}

export interface Overrides {
  ignored: string[];
  pairs: StorePair[];
  unpairs: StorePair[];
  links: { key: string; project: string }[];
  appStudio: { key: string; studio: string }[];
}

export function emptyOverrides(): Overrides {
  return { ignored: [], pairs: [], unpairs: [], links: [], appStudio: [] };
}

/** The record from a host answer; members that are not lists read as empty. */
export function overridesFrom(value: unknown): Overrides {
  const record = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const list = <T>(name: string): T[] => (Array.isArray(record[name]) ? (record[name] as T[]) : []);
  return {
    ignored: list<unknown>('ignored').filter((k): k is string => typeof k === 'string'),
    pairs: list('pairs'),
    unpairs: list('unpairs'),
    links: list('links'),
    appStudio: list('appStudio'),
  };
}

export function setIgnored(overrides: Overrides, keys: readonly string[], on: boolean): Overrides {
  const ignored = on
    ? [...overrides.ignored, ...keys.filter((k, i) => !overrides.ignored.includes(k) && keys.indexOf(k) === i)]
    : overrides.ignored.filter((k) => !keys.includes(k));
  return { ...overrides, ignored };
}

/** What `setSideIgnored` needs of an app. */
export interface SideApp {
  project?: { id: string } | null;
  sideKeys?: { ios?: string | null; android?: string | null };
}

export function setSideIgnored(
  overrides: Overrides,
  app: SideApp,
  store: 'ios' | 'android',
  on: boolean,
): Overrides {
  const side = app.sideKeys?.[store];
  if (!side) return overrides;
  let ignored = [...overrides.ignored];
  if (app.project) {
    const whole = `project:${app.project.id}`;
    const both = [`${whole}:ios`, `${whole}:android`];
    if (ignored.includes(whole)) {
      ignored = ignored.filter((k) => k !== whole);
      for (const k of both) if (!ignored.includes(k)) ignored.push(k);
    }
    ignored = on ? (ignored.includes(side) ? ignored : [...ignored, side]) : ignored.filter((k) => k !== side);
    if (both.every((k) => ignored.includes(k))) {
      ignored = [...ignored.filter((k) => !both.includes(k)), whole];
    }
  } else {
    ignored = on ? (ignored.includes(side) ? ignored : [...ignored, side]) : ignored.filter((k) => k !== side);
  }
  return { ...overrides, ignored };
}

export function unpairApps(overrides: Overrides, ios: string, android: string): Overrides {
  const pairs = overrides.pairs.filter((p) => !(p.ios === ios && p.android === android));
  const known = overrides.unpairs.some((p) => p.ios === ios && p.android === android);
  return { ...overrides, pairs, unpairs: known ? overrides.unpairs : [...overrides.unpairs, { ios, android }] };
}
