import { describe, expect, it } from 'vitest';
import { ascDistributionLink, buildCardSnapshot, cardReviews, clipText, playDashboardLink, type CardApp } from './card-snapshot';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const iso = (hours: number) => new Date(NOW - hours * 3_600_000).toISOString();
const options = { at: '2026-03-10T11:00:00Z', busy: false, muted: false, build: null };

function app(key: string, entries: Record<string, unknown>[], extra: Partial<CardApp> = {}): CardApp {
  return { key, name: key.toUpperCase(), hue: 10, status: { release: { all: entries } }, reviews: null, health: null,
    asc: null, play: null, ...extra };
}

describe('card snapshot', () => {
  it('keeps six rejections but links every app with one', () => {
    const apps = Array.from({ length: 8 }, (_, i) => app(`a${i}`, [{ store: 'ios', phase: 'rejected', version: '1' }]));
    const s = buildCardSnapshot(apps, options, NOW);
    expect(s.rejections).toHaveLength(6);
    expect(s.links).toHaveLength(8);
    expect(Object.keys(s)).toEqual(['at', 'busy', 'muted', 'apps', 'rejections', 'releases', 'reviews', 'health', 'links', 'build']);
  });

  it('shows sent as review, drops released and orders by phase then name', () => {
    const s = buildCardSnapshot([
      app('b', [{ store: 'ios', phase: 'rollout', fraction: 0.004, version: '2' }, { store: 'ios', phase: 'released' }]),
      app('a', [{ store: 'android', phase: 'sent', version: '1' }, { store: 'ios', phase: 'halted', version: '1' }]),
    ], options, NOW);
    expect(s.releases.map((r) => [r.app, r.phase, r.fraction])).toEqual([
      ['a', 'halted', null], ['a', 'review', null], ['b', 'rollout', 0.004]]);
  });

  it('counts recent reviews and low ones by their dates', () => {
    const reviews = [
      { store: 'ios', rating: 5, date: new Date(NOW + 10 * 3_600_000).toISOString() },  // 10 h ahead: recent
      { store: 'ios', rating: 1, date: new Date(NOW + 48 * 3_600_000).toISOString() },  // two days ahead: ignored
      { store: 'ios', rating: 2, date: iso(240), title: '  Bad \n game ', body: 'really' },  // 10 days: low, not recent
      { store: 'ios', rating: 1, date: 'not a date' },
    ];
    const s = buildCardSnapshot([app('x', [], { reviews })], options, NOW);
    expect(s.reviews.recent).toBe(1);
    expect(s.reviews.low.map((r) => r.text)).toEqual(['Bad game · really']);
    expect(s.links.map((l) => l.key)).toEqual(['x']);
  });

  it('draws the same from the reviews it keeps as from the whole read, then and later', () => {
    const soon = new Date(NOW + 10 * 3_600_000).toISOString();
    const reviews = [
      { id: 'r1', store: 'ios', rating: 5, date: soon, author: 'a', body: 'fine' },
      { id: 'r2', store: 'android', rating: 1, date: new Date(NOW + 48 * 3_600_000).toISOString(), title: 'future', body: 'x' },
      { id: 'r3', store: 'ios', rating: 2, date: iso(240), title: '  Bad \n game ', body: 'really', reply: 'sorry' },
      { id: 'r4', store: 'android', rating: 1, date: iso(6 * 24), body: 'crashes' },
      { id: 'r5', store: 'ios', rating: 4, date: iso(3 * 24) },
      { id: 'r6', store: 'ios', rating: 1, date: iso(13.9 * 24), title: 'old but low' },
      { id: 'r7', store: 'ios', rating: 1, date: iso(15 * 24), title: 'too old' },
      { id: 'r8', store: 'ios', rating: 5, date: iso(29 * 24) },
      { id: 'r9', store: 'ios', rating: '1', date: iso(24), title: 'rating as text' },
      { store: 'ios', rating: 1, date: 'not a date' },
      'not a review',
    ];
    const kept = cardReviews(reviews, NOW);
    expect(kept).toHaveLength(7);
    for (const later of [NOW, NOW + 3 * 86_400_000, NOW + 10 * 86_400_000]) {
      const whole = buildCardSnapshot([app('x', [], { reviews })], options, later);
      expect(buildCardSnapshot([app('x', [], { reviews: kept })], options, later)).toEqual(whole);
    }
    expect(kept.find((r) => r.rating === 5)).toEqual({ date: soon, rating: 5 });
  });

  it('clips by UTF-16 units with an ellipsis', () => {
    expect(clipText('  a   b  ', 10)).toBe('a b');
    expect(clipText('abcdef', 4)).toBe('abc…');
  });

  it('builds console links only for the stores the app is on', () => {
    const st = { app: { platforms: { ios: { ascAppId: '64' }, android: { appId: '4972', developerId: ' 123 ' } } } };
    expect(ascDistributionLink(st, null, false)).toBe('https://appstoreconnect.apple.com/apps/64/distribution');
    expect(ascDistributionLink(null, null, true)).toBe('https://appstoreconnect.apple.com/apps');
    expect(ascDistributionLink(null, null, false)).toBeNull();
    expect(playDashboardLink(st, false, null)).toBe('https://play.google.com/console/u/0/developers/123/app/4972/app-dashboard');
    expect(playDashboardLink(null, true, '99')).toBe('https://play.google.com/console/u/0/developers/99/app-list');
    expect(playDashboardLink(null, true, 'abc')).toBe('https://play.google.com/console/u/0/developers');
    expect(playDashboardLink(null, false, '99')).toBeNull();
  });
});
