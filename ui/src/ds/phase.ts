// The text and tone of a store release's phase.
import { formatRelativeTime, formatShare } from '../lib/format';
import { translate } from '../lib/i18n';
import type { Tone } from './tone';

export const phaseTones = {
  live: 'ok',
  rollout: 'accent',
  halted: 'bad',
  released: 'info',
  approved: 'ok',
  review: 'warn',
  sent: 'warn',
  rejected: 'bad',
  testing: 'info',
  draft: 'neutral',
  other: 'neutral',
} as const satisfies Record<string, Tone>;

export type Phase = keyof typeof phaseTones;

/** A store release as the phase helpers read it. */
export interface ReleaseRecord {
  phase?: string | null;
  store?: string | null;
  fraction?: number | null;
  pageStaleAt?: string | number | null;
  managed?: boolean | null;
  liveVersion?: string | null;
  track?: string | null;
  state?: string | null;
}

export interface PhaseText {
  text: string;
  tone: Tone;
}

function knownPhase(phase: unknown): Phase {
  return typeof phase === 'string' && Object.hasOwn(phaseTones, phase) ? (phase as Phase) : 'other';
}

export function phaseText(release?: ReleaseRecord | null): PhaseText {
  if (!release) return { text: translate('phase.none'), tone: 'neutral' };
  const phase = knownPhase(release.phase);
  const ios = release.store === 'ios';
  const android = release.store === 'android';
  const fraction = release.fraction;
  // A share that is not a fraction of the users (missing, negative, not a number) is not shown.
  const share =
    typeof fraction === 'number' && fraction >= 0 && fraction < 1 ? ` ${formatShare(fraction)}` : '';
  if (phase === 'rollout') {
    return { text: translate(ios ? 'phase.phased' : 'phase.rollout') + share, tone: 'accent' };
  }
  if (phase === 'halted') {
    return { text: translate(ios ? 'phase.paused' : 'phase.halted') + share, tone: 'bad' };
  }
  const stale = release.pageStaleAt
    ? ` · ${translate('phase.pageStale', { when: formatRelativeTime(release.pageStaleAt) })}`
    : '';
  if (android && phase === 'released') {
    return { text: translate('phase.pageUnknown') + stale, tone: 'neutral' };
  }
  if (android && (phase === 'review' || phase === 'sent')) {
    const text = release.managed
      ? translate('phase.reviewManaged')
      : release.liveVersion
        ? translate('phase.reviewLive', { version: release.liveVersion })
        : translate('phase.playPending');
    return { text: text + stale, tone: 'warn' };
  }
  if (android && phase === 'live' && stale) {
    return { text: translate('phase.live') + stale, tone: 'ok' };
  }
  if (phase === 'testing' && release.track) {
    return { text: `${translate('phase.testing')} · ${release.track}`, tone: 'info' };
  }
  return { text: translate(`phase.${phase}`), tone: phaseTones[phase] };
}
