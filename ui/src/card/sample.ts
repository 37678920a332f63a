// A sample snapshot for opening the card page outside the window shell while designing it.
import type { CardSnapshot } from '../data/card-snapshot';

export function sampleSnapshot(empty: boolean, busy: boolean): CardSnapshot {
  const now = Date.now();
  const iso = (hoursAgo: number) => new Date(now - hoursAgo * 3_600_000).toISOString().replace(/\.\d+Z$/, 'Z');
  const full: CardSnapshot = {
    at: iso(0.2),
    busy,
    muted: false,
    apps: 3,
    rejections: [
      { app: 'harbor', name: 'Harbor Lights', hue: 204, store: 'ios', version: '2.4.0',
        reason: 'Guideline 2.1 - Performance - App Completeness' },
    ],
    releases: [
      { app: 'kelp', name: 'Kelp Forest Rush', hue: 141, store: 'android', version: '1.9.2', phase: 'rollout', fraction: 0.2 },
      { app: 'moon', name: 'Moon Tide Solitaire', hue: 262, store: 'ios', version: '3.0.1', phase: 'review', fraction: null },
    ],
    reviews: { recent: 4, low: [{ app: 'kelp', name: 'Kelp Forest Rush', store: 'android', rating: 2,
      text: 'Crashes on level 12 · Lost my progress twice', date: iso(5) }] },
    health: [{ app: 'kelp', name: 'Kelp Forest Rush', hue: 141, kinds: ['crash'] }],
    links: [
      { key: 'harbor', name: 'Harbor Lights', hue: 204, asc: 'https://appstoreconnect.apple.com/apps/6450112233/distribution', play: null },
      { key: 'kelp', name: 'Kelp Forest Rush', hue: 141, asc: null, play: 'https://play.google.com/console/u/0/developers' },
    ],
    build: { version: '0.8.77', channel: 'stable' },
  };
  return empty ? { ...full, rejections: [], releases: [], reviews: { recent: 0, low: [] }, health: [], links: [] } : full;
}
