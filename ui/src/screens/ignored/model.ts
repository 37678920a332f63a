// What the ignore list and the pairing controls offer.
import { pairCandidates, type AppRecord } from '../../data/app-model';
import type { Overrides } from '../../app/overrides';

/** At most this many pairing candidates are offered, best first. */
export const MAX_CANDIDATES = 30;

export function pairOptions(app: AppRecord, apps: readonly AppRecord[]): AppRecord[] {
  return pairCandidates(app, apps).slice(0, MAX_CANDIDATES);
}

/** A candidate as the select shows it: its name and its bundle id. */
export function candidateLabel(app: AppRecord): string {
  const id = app.ios?.app.bundleId ?? app.android?.app.id ?? app.android?.app.bundleId ?? '';
  return id ? `${app.name} · ${id}` : app.name;
}

/** The iOS and Android keys of two one-sided apps, whichever side each one has. */
export function pairKeys(a: AppRecord, b: AppRecord): { ios: string; android: string } | null {
  const ios = a.ios?.key ?? b.ios?.key;
  const android = a.android?.key ?? b.android?.key;
  return ios && android ? { ios, android } : null;
}

/** The ignored apps (whole or one side), by name. */
export function ignoredApps(apps: readonly AppRecord[]): AppRecord[] {
  return apps.filter((a) => a.ignored || a.ignoredStores.length > 0).sort((a, b) => a.name.localeCompare(b.name));
}

export const ignoredAccountIds = (o: Overrides): string[] =>
  o.ignored.filter((k) => k.startsWith('account:')).map((k) => k.slice('account:'.length));

/** "Restore all": nothing ignored any more, accounts and store sides included. */
export const restoreAll = (o: Overrides): Overrides => ({ ...o, ignored: [] });

export const pairingKey = (pairing: string): string => `pair.${pairing}`;
