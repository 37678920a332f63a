// Where each version stands on each store: trains of one version with a lane per store, the
// history of every version, and what the rollout control offers for an entry.
import type { Tone } from '../../ds/tone';
import { translate } from '../../lib/i18n';
import type { Release } from '../portfolio/model';

export const phaseOrder = ['live', 'rollout', 'halted', 'released', 'approved', 'review', 'sent', 'rejected', 'testing', 'draft', 'other'];
const livePhases = ['live', 'rollout', 'halted', 'released'];
export const stages = ['build', 'testing', 'review', 'live', 'rollout'] as const;

const phaseRank = (p: string) => {
  const i = phaseOrder.indexOf(p);
  return i < 0 ? phaseOrder.length - 1 : i;
};

/** The numeric parts of a version, trailing zero parts dropped; letters count as 0. */
export function versionParts(v: string): number[] {
  const parts = v.split('.').map((x) => {
    const n = parseInt(x, 10);
    return Number.isFinite(n) ? n : 0;
  });
  while (parts.length > 1 && parts[parts.length - 1] === 0) parts.pop();
  return parts;
}

export function compareVersion(a: string, b: string): number {
  const pa = versionParts(a);
  const pb = versionParts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export const sameVersion = (a: string, b: string) => compareVersion(a, b) === 0;

export interface VersionGroup {
  /** The longest spelling among the entries. */
  version: string;
  spellings: string[];
  best: { ios: Release | null; android: Release | null };
}

/** One group per distinct version (same-version rule), newest first, with each store's best entry. */
export function versionGroups(entries: readonly Release[]): VersionGroup[] {
  const groups: VersionGroup[] = [];
  for (const e of entries) {
    const v = e.version ?? '';
    if (!v) continue;
    let g = groups.find((x) => sameVersion(x.version, v));
    if (!g) {
      g = { version: v, spellings: [], best: { ios: null, android: null } };
      groups.push(g);
    }
    if (!g.spellings.includes(v)) g.spellings.push(v);
    if (v.length > g.version.length) g.version = v;
    const side = e.store === 'ios' ? 'ios' : 'android';
    const had = g.best[side];
    if (!had || phaseRank(e.phase) < phaseRank(had.phase)) g.best[side] = e;
  }
  return groups.sort((a, b) => compareVersion(b.version, a.version));
}

export function trainsOf(entries: readonly Release[]): { current: VersionGroup | null; next: VersionGroup | null } {
  const groups = versionGroups(entries);
  const current = groups.find((g) => [g.best.ios, g.best.android].some((e) => e && livePhases.includes(e.phase))) ?? null;
  const next = groups.find((g) => !current || compareVersion(g.version, current.version) > 0) ?? null;
  return { current, next: next === current ? null : next };
}

export interface Lane {
  stage: number;
  tone: Tone;
  share: number | null;
}

/** The stage a phase reaches, its tone and share; `beta` = a TestFlight build of the version is in beta testing. */
export function laneOf(entry: Release | null, beta = false): Lane {
  if (!entry) return { stage: -1, tone: 'neutral', share: null };
  const fraction = typeof entry.fraction === 'number' && Number.isFinite(entry.fraction) ? entry.fraction : null;
  switch (entry.phase) {
    case 'draft':
      return entry.store === 'ios' && beta ? { stage: 1, tone: 'info', share: null } : { stage: 0, tone: 'neutral', share: null };
    case 'testing':
      return { stage: 1, tone: 'info', share: null };
    case 'review':
    case 'sent':
      return { stage: 2, tone: 'warn', share: null };
    case 'approved':
      return { stage: 2, tone: 'ok', share: null };
    case 'rejected':
      return { stage: 2, tone: 'bad', share: null };
    case 'released':
      return { stage: 3, tone: entry.publicPage === 'unknown' || entry.publicPage == null ? 'neutral' : 'info', share: null };
    case 'live':
      return { stage: 4, tone: 'ok', share: 1 };
    case 'rollout':
      return { stage: 4, tone: 'accent', share: fraction };
    case 'halted':
      return { stage: 4, tone: 'bad', share: fraction };
    default:
      return { stage: 0, tone: 'neutral', share: null };
  }
}

const betaStates = ['IN_BETA_TESTING', 'BETA_APPROVED', 'READY_FOR_BETA_TESTING'];

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

/** Versions that have a TestFlight build in beta testing, from the TestFlight read. */
export function betaVersions(read: unknown): string[] {
  if (!isObj(read)) return [];
  const builds = Array.isArray(read.builds) ? read.builds : [];
  const out: string[] = [];
  for (const b of builds) {
    if (!isObj(b)) continue;
    const a = isObj(b.attributes) ? { ...b, ...b.attributes } : b;
    const version = text(a.version ?? a.versionString ?? a.appVersion ?? a.marketingVersion);
    const states = [a.internalState, a.externalState, a.internalBuildState, a.externalBuildState].map(text);
    if (version && states.some((s) => betaStates.includes(s))) out.push(version);
  }
  return out;
}

export interface Gap {
  line: string;
  short: string;
}

/** What a lane without an entry of the train's version says. */
export function gapOf(
  store: 'ios' | 'android',
  version: string,
  entries: readonly Release[],
  storeError: boolean,
): Gap {
  const name = store === 'ios' ? 'App Store' : 'Google Play';
  const mine = entries.filter((e) => e.store === store && e.version);
  if (mine.length === 0) {
    return storeError
      ? { line: translate('tl.unreadable', { store: name }), short: translate('tl.unknown') }
      : { line: translate('tl.notOnStore'), short: translate('tl.notOnStore') };
  }
  const now = versionGroups(mine).find((g) => {
    const e = g.best[store];
    return e && livePhases.includes(e.phase);
  });
  const nowEntry = now?.best[store];
  if (now && nowEntry && !sameVersion(now.version, version)) {
    return {
      line: translate('tl.otherVersion', { now: now.version, phase: translate(`phase.${nowEntry.phase}`), version }),
      short: now.version,
    };
  }
  return { line: translate('tl.noVersion', { version, store: name }), short: translate('tl.notThisVersion') };
}

export const shareSteps = [1, 2, 5, 10, 20, 50] as const;
const playTracks = ['production', 'beta', 'alpha', 'internal'];

export interface ControlButton {
  id: string;
  label: string;
  hint?: string;
  method: 'owner.play_rollout' | 'owner.ios_phased';
  args: Record<string, unknown>;
  done: string;
  primary?: boolean;
}

export interface RolloutControl {
  now: string;
  /** Google Play in rollout: the steps above the current share and the first one. */
  choice: { steps: number[]; initial: number } | null;
  buttons: ControlButton[];
}

/**
 * What the rollout control offers for an entry. A Google Play entry on a named track other than
 * the four known ones gets nothing: its actions would go to production and act on another release.
 */
export function rolloutControl(entry: Release | null): RolloutControl | null {
  if (!entry) return null;
  if (entry.store === 'android') {
    if (entry.phase !== 'rollout' && entry.phase !== 'halted') return null;
    const named = entry.track ?? '';
    if (named && !playTracks.includes(named)) return null;
    const track = named || 'production';
    const share = typeof entry.fraction === 'number' && Number.isFinite(entry.fraction) ? entry.fraction : null;
    const pct = share === null ? 0 : Math.round(share * 100);
    const above = shareSteps.filter((s) => s > (share === null ? 0 : share * 100));
    const buttons: ControlButton[] = [];
    let choice: RolloutControl['choice'] = null;
    if (entry.phase === 'rollout') {
      if (above.length > 0) choice = { steps: [...above], initial: above[0] ?? 50 };
      buttons.push({
        id: 'halt',
        label: translate('roll.halt'),
        hint: translate('roll.haltHint'),
        method: 'owner.play_rollout',
        args: { action: 'halt', track },
        done: translate('roll.halted'),
      });
    } else {
      buttons.push({ id: 'resume', label: translate('roll.resume'), method: 'owner.play_rollout', args: { action: 'resume', track }, done: translate('roll.done') });
    }
    buttons.push({
      id: 'complete',
      label: translate('roll.complete'),
      hint: translate('roll.completeHint'),
      method: 'owner.play_rollout',
      args: { action: 'complete', track },
      done: translate('roll.done'),
    });
    return { now: translate('roll.playNow', { pct }), choice, buttons };
  }
  const version = entry.version ?? '';
  const phased = (entry as Release & { phased?: { state?: unknown; day?: unknown } | null }).phased;
  const state = isObj(phased) ? text(phased.state) : '';
  if (state === 'ACTIVE' || state === 'PAUSED') {
    const day = isObj(phased) && typeof phased.day === 'number' && Number.isFinite(phased.day) ? phased.day : 0;
    const buttons: ControlButton[] = [];
    if (state === 'ACTIVE') {
      buttons.push({
        id: 'pause',
        label: translate('roll.pause'),
        hint: translate('roll.pauseHint'),
        method: 'owner.ios_phased',
        args: { action: 'pause', version },
        done: translate('roll.paused'),
      });
    } else {
      buttons.push({ id: 'resume', label: translate('roll.resume'), method: 'owner.ios_phased', args: { action: 'resume', version }, done: translate('roll.done') });
    }
    buttons.push({
      id: 'everyone',
      label: translate('roll.everyone'),
      hint: translate('roll.everyoneHint'),
      method: 'owner.ios_phased',
      args: { action: 'complete', version },
      done: translate('roll.done'),
    });
    return { now: translate('roll.iosNow', { day }), choice: null, buttons };
  }
  if (!state && ['draft', 'review', 'approved'].includes(entry.phase) && /^\d+(\.\d+){0,2}$/.test(version)) {
    return {
      now: '',
      choice: null,
      buttons: [
        {
          id: 'phasedOn',
          label: translate('roll.phasedOn'),
          hint: translate('roll.phasedOnHint'),
          method: 'owner.ios_phased',
          args: { action: 'on', version },
          done: translate('roll.phasedOnDone'),
        },
      ],
    };
  }
  return null;
}

/** The raise button of a chosen step. */
export function raiseButton(entry: Release, pct: number): ControlButton {
  const named = entry.track ?? '';
  return {
    id: 'raise',
    label: translate('roll.toShare', { pct }),
    method: 'owner.play_rollout',
    args: { action: 'percent', percent: pct, track: named && playTracks.includes(named) ? named : 'production' },
    done: translate('roll.done'),
    primary: true,
  };
}
