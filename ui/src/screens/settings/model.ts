// The Settings page's pure rules: its sections, the search match and the scroll spy's choice.
import type { IconName } from '../../ds/icons';

export interface SettingsSection {
  id: string;
  icon: IconName;
  title: string;
}

export const SettingsSections: readonly SettingsSection[] = [
  { id: 'studios', icon: 'building', title: 'set.studios' },
  { id: 'pairing', icon: 'link', title: 'set.pairing' },
  { id: 'refresh', icon: 'refresh', title: 'set.refresh' },
  { id: 'cache', icon: 'database', title: 'set.cache' },
  { id: 'appearance', icon: 'sun', title: 'settings.appearance' },
  { id: 'notifications', icon: 'bell', title: 'set.notifications' },
  { id: 'dependencies', icon: 'package', title: 'nav.dependencies' },
  { id: 'cli', icon: 'terminal', title: 'set.cli' },
  { id: 'privacy', icon: 'shield', title: 'set.privacy' },
  { id: 'shortcuts', icon: 'keyboard', title: 'settings.shortcuts' },
  { id: 'updates', icon: 'download', title: 'set.updates' },
  { id: 'reset', icon: 'rotate', title: 'set.reset' },
];

/** The search's words: lower-cased, split at white space. Plain text, never a pattern. */
export function searchWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter(Boolean);
}

/** True when every word occurs in the title followed by the card's text. */
export function sectionMatches(words: readonly string[], title: string, text: string): boolean {
  const haystack = `${title} ${text}`.toLowerCase();
  return words.every((word) => haystack.includes(word));
}

export interface SpyGeometry {
  /** Card tops relative to the container's visible top, in section order. */
  tops: readonly number[];
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

/**
 * The active section's index: the last one near the end of the scroll range, else the last card
 * whose top lies within the upper third of the visible height (the first when none does).
 */
export function spyIndex({ tops, scrollTop, scrollHeight, clientHeight }: SpyGeometry): number {
  if (tops.length === 0) return -1;
  if (scrollTop + clientHeight >= scrollHeight - 2) return tops.length - 1;
  const line = clientHeight / 3;
  let active = 0;
  tops.forEach((top, i) => {
    if (top <= line) active = i;
  });
  return active;
}

/** How long scroll events leave the section list alone after a jump. */
export const JUMP_QUIET_MS = 1200;

export const everyMinutesChoices = [0, 5, 15, 30, 60] as const;
export const parallelChoices = [1, 2, 3, 4, 6, 8] as const;
export const keepDaysChoices = [7, 30, 90, 365, 0] as const;

/** "1 h" for 60, "{n} min" otherwise; 0 reads "Only at start". */
export function everyLabel(minutes: number): { key: string; n?: number } {
  if (minutes === 0) return { key: 'set.onlyOnStart' };
  if (minutes === 60) return { key: 'set.hour', n: 1 };
  return { key: 'set.min', n: minutes };
}

export function keepLabel(days: number): { key: string; n?: number } {
  if (days === 0) return { key: 'set.always' };
  if (days === 365) return { key: 'set.year' };
  return { key: 'set.days', n: days };
}

/** The dev-to-stable note shows for a dev build ("-dev." in its version) on the stable channel. */
export function showsDevToStable(channel: string, version: string | null | undefined): boolean {
  return channel === 'stable' && typeof version === 'string' && version.includes('-dev.');
}
