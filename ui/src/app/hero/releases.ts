// Where a store's releases stand: the current and next release, and the pipeline stage.
import type { Tone } from '../../ds/tone';
import type { ReleaseRecord } from '../shell-data';

export const releaseStages = ['build', 'testing', 'review', 'live', 'rollout'] as const;
export type ReleaseStage = (typeof releaseStages)[number];

const livePhases = ['live', 'rollout', 'halted', 'released'];

/** Compares dotted versions by their numbers, then as text. */
export function compareVersions(a: string, b: string): number {
  const pa = a.split(/[.\-+]/);
  const pb = b.split(/[.\-+]/);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] ?? '0';
    const y = pb[i] ?? '0';
    const nx = Number(x);
    const ny = Number(y);
    const diff = Number.isFinite(nx) && Number.isFinite(ny) ? nx - ny : x.localeCompare(y);
    if (diff !== 0) return diff;
  }
  return 0;
}

export function currentReleases(
  list: readonly ReleaseRecord[],
  store: string,
): { now: ReleaseRecord | null; next: ReleaseRecord | null } {
  const ordered = list
    .filter((r) => r.store === store && typeof r.version === 'string' && r.version !== '')
    .sort((a, b) => compareVersions(b.version as string, a.version as string));
  const now = ordered.find((r) => livePhases.includes(r.phase)) ?? null;
  const next = ordered.find((r) => !now || compareVersions(r.version as string, now.version as string) > 0) ?? null;
  return { now, next };
}

export interface StageOf {
  store: string;
  release: ReleaseRecord | null;
  at: number;
  tone: Tone;
  share: number | null;
  state?: string | null;
}

export function releaseStageOf(store: string, release: ReleaseRecord | null | undefined, draftInBeta = false): StageOf {
  const base = { store, release: release ?? null, state: (release as { state?: string } | null)?.state ?? null };
  if (!release) return { ...base, at: -1, tone: 'neutral', share: null };
  const fraction = typeof release.fraction === 'number' ? release.fraction : null;
  switch (release.phase) {
    case 'draft':
      return draftInBeta ? { ...base, at: 1, tone: 'info', share: null } : { ...base, at: 0, tone: 'neutral', share: null };
    case 'testing':
      return { ...base, at: 1, tone: 'info', share: null };
    case 'review':
    case 'sent':
      return { ...base, at: 2, tone: 'warn', share: null };
    case 'approved':
      return { ...base, at: 2, tone: 'ok', share: null };
    case 'rejected':
      return { ...base, at: 2, tone: 'bad', share: null };
    case 'released':
      return { ...base, at: 3, tone: release.publicPage === 'unknown' ? 'neutral' : 'info', share: null };
    case 'live':
      return { ...base, at: 4, tone: 'ok', share: 1 };
    case 'rollout':
      return { ...base, at: 4, tone: 'accent', share: fraction };
    case 'halted':
      return { ...base, at: 4, tone: 'bad', share: fraction };
    default:
      return { ...base, at: 0, tone: 'neutral', share: null };
  }
}
