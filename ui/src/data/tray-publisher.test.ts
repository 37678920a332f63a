import { describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../lib/i18n';
import {
  buildTraySummary,
  inQuietHours,
  makeNotifyIfAllowed,
  mostUrgentPhases,
  muteValue,
  loadMuteUntil,
  newLowReviews,
  notifyAfterRead,
  notifyReleaseChanges,
  normalizeVersion,
  parseHhmm,
  releaseChanges,
  shouldNotify,
  traySummaryTexts,
  vitalsTurnedBad,
  ReadNotifier,
  type NotifySettings,
} from './tray-publisher';

const status = (...entries: [string, string][]) => ({
  release: { all: entries.map(([store, phase]) => ({ store, phase })) },
});

const settings = (over: Partial<NotifySettings> = {}): NotifySettings => ({
  reviewState: true,
  rejected: true,
  approved: true,
  live: true,
  lowReviews: true,
  crash: true,
  quietHours: { enabled: false, from: '23:00', to: '08:00' },
  ...over,
});

describe('tray summary', () => {
  it('counts review and attention apps and names each store phase', () => {
    setLanguage('en');
    const summary = buildTraySummary(
      [
        { key: 'a', name: 'A', status: status(['ios', 'rejected']) },
        { key: 'b', name: 'B', status: status(['android', 'review']) },
        { key: 'c', name: 'C', status: null },
      ],
      false,
      traySummaryTexts(),
    );
    expect(summary.tooltip).toBe('tidewarden · 1 in review · 1 needs you');
    expect(summary.attention).toBe(1);
    expect(summary.apps.map((a) => a.state)).toEqual(['App Store: Rejected', 'Play: In review', 'no release read yet']);
    expect(summary.labels.open).toBe('Open tidewarden');
    expect(buildTraySummary([], true, traySummaryTexts()).tooltip).toBe('tidewarden · muted');
  });

  it.each([
    [[['ios', 'live'], ['ios', 'rejected']], 'rejected'],
    [[['ios', 'review'], ['ios', 'sent']], 'review'],
    [[['ios', 'weird'], ['ios', 'released']], 'released'],
  ] as [string, string][][] | unknown[][])('most urgent phase of %j is %s', (entries, phase) => {
    expect(mostUrgentPhases(status(...(entries as [string, string][]))).ios).toBe(phase);
  });

  it('writes Turkish texts in Turkish', () => {
    setLanguage('tr');
    const s = buildTraySummary([{ key: 'a', name: 'A', status: status(['ios', 'review']) }], true, traySummaryTexts());
    expect(s.tooltip).toBe('tidewarden · 1 incelemede · sessiz');
    expect(s.labels.quit).toBe("tidewarden'dan çık");
    setLanguage('en');
  });
});

describe('notification gate', () => {
  it.each([
    ['23:30', true],
    ['07:59', true],
    ['08:00', false],
    ['12:00', false],
  ])('quiet hours 23:00-08:00 at %s: %s', (time, quiet) => {
    const [h, m] = time.split(':').map(Number);
    expect(inQuietHours({ enabled: true, from: '23:00', to: '08:00' }, new Date(2026, 0, 1, h, m))).toBe(quiet);
  });

  it.each([
    [{ enabled: true, from: '22:00', to: '22:00' }],
    [{ enabled: true, from: '7:00', to: '09:00' }],
    [{ enabled: false, from: '00:00', to: '23:59' }],
  ])('never quiet with %j', (quiet) => {
    expect(inQuietHours(quiet, new Date(2026, 0, 1, 8, 0))).toBe(false);
  });

  it.each([['00:00', 0], ['23:59', 1439], ['24:00', null], ['7:00', null], ['07:0', null], [' 07:00', null]])(
    'parseHhmm(%s) = %s', (text, minutes) => expect(parseHhmm(text)).toBe(minutes));

  it('reads each kind from its own setting, mute and quiet hours', () => {
    const noon = new Date(2026, 0, 1, 12, 0).getTime();
    expect(shouldNotify(settings({ crash: false }), 'halted', 0, noon)).toBe(false);
    expect(shouldNotify(settings({ reviewState: false }), 'state', 0, noon)).toBe(false);
    expect(shouldNotify(settings(), 'unknown', 0, noon)).toBe(false);
    expect(shouldNotify(settings(), 'live', noon + 1, noon)).toBe(false);
    expect(shouldNotify(settings(), 'live', noon, noon)).toBe(true);
  });

  it('sends the route as JSON text and swallows a failure', async () => {
    const send = vi.fn().mockRejectedValue('no server');
    const notify = makeNotifyIfAllowed(() => settings(), () => 0, send, () => new Date(2026, 0, 1, 12).getTime());
    notify('live', 'T', 'B', { screen: 'app', appId: 'x', tab: 'releases' });
    notify('live', 'T', 'B');
    expect(send.mock.calls).toEqual([
      ['T', 'B', '{"screen":"app","appId":"x","tab":"releases"}'],
      ['T', 'B', null],
    ]);
  });
});

describe('mute', () => {
  it('is an hour ahead or nothing, and unreadable storage gives 0', () => {
    expect(muteValue(60, 1000)).toBe(1000 + 3_600_000);
    expect(muteValue(0, 1000)).toBe(0);
    expect(loadMuteUntil({ getItem: () => 'x' })).toBe(0);
    expect(loadMuteUntil({ getItem: () => '1234' })).toBe(1234);
    expect(loadMuteUntil({ getItem: () => { throw new Error('no'); } })).toBe(0);
  });
});

const live = (apps: { project: string; entries: Record<string, unknown>[] }[]) => ({
  apps: apps.map((a) => ({ project: a.project, app: { name: a.project.toUpperCase() }, release: { source: 'live', all: a.entries } })),
});

describe('release changes', () => {
  it.each([['1.2.0', '01.2', true], [' 1.2 ', '1.2', true], ['1.2b', '1.2', false], ['1.0.0', '1', true]])(
    'version %j matches %j: %s', (a, b, same) => expect(normalizeVersion(a) === normalizeVersion(b)).toBe(same));

  it('finds phase changes of the same version and skips developer rejections', () => {
    const before = live([{ project: 'p', entries: [{ store: 'ios', version: '1.2.0', phase: 'review' }, { store: 'android', version: '3', phase: 'review' }] }]);
    const after = live([{ project: 'p', entries: [
      { store: 'ios', version: '1.2', phase: 'rejected', reason: '  Guideline 2.1  ' },
      { store: 'android', version: '3', phase: 'draft', state: 'DEVELOPER_REJECTED' }] }]);
    expect(releaseChanges(undefined, after)).toEqual([]);
    expect(releaseChanges(before, after)).toEqual([
      { project: 'p', name: 'P', store: 'ios', version: '1.2', from: 'review', to: 'rejected', kind: 'rejected', reason: 'Guideline 2.1' },
    ]);
  });

  it('notifies at most five changes with their texts and routes', () => {
    setLanguage('en');
    const entries = (phase: string) => Array.from({ length: 7 }, (_, i) => ({ store: 'android', version: `1.${i}`, phase }));
    const calls: unknown[][] = [];
    notifyReleaseChanges(live([{ project: 'p', entries: entries('review') }]), live([{ project: 'p', entries: entries('live') }]),
      (...args) => calls.push(args), (project) => (project === 'p' ? 'key-p' : null));
    expect(calls).toHaveLength(5);
    expect(calls[0]).toEqual(['live', 'P: live', 'Google Play 1.0 is live.', { screen: 'app', appId: 'key-p', tab: 'releases' }]);
  });
});

describe('after a read', () => {
  const review = (id: string, rating: number, title = 't') => ({ store: 'ios', id, rating, title, body: 'b' });

  it('low reviews are new only against a previous list', () => {
    expect(newLowReviews(undefined, [review('1', 1)])).toEqual([]);
    expect(newLowReviews([], [review('1', 1), review('2', 3)])).toHaveLength(1);
    expect(newLowReviews([review('1', 1)], [review('1', 1)])).toEqual([]);
  });

  it('tells one low review with its stars and routes to reviews', () => {
    setLanguage('en');
    const notify = vi.fn();
    notifyAfterRead('reviews.list', [], [review('1', 2, 'Bad')], notify, 'Kelp', 'k');
    expect(notify).toHaveBeenCalledWith('lowReviews', 'Kelp: a new low rating', '★★ Bad b', { screen: 'app', appId: 'k', tab: 'reviews' });
  });

  it('health turned bad once both reads have a Play part', () => {
    const rows = (rate: number) => [
      { date: '2026-01-01', values: { userPerceivedCrashRate: rate, userPerceivedCrashRate28dUserWeighted: rate }, dims: {} },
      { date: '2026-01-01', values: { userPerceivedCrashRate: 0.5 }, dims: { deviceModel: 'x' } },
    ];
    const good = { play: { crash: rows(0.001), anr: [] } };
    const bad = { play: { crash: rows(0.02), anr: [{ date: '2026-01-02', userPerceivedAnrRate: 0.01 }] } };
    expect(vitalsTurnedBad(good, bad)).toEqual(['crash', 'anr']);
    expect(vitalsTurnedBad({ play: { error: 'off' } }, bad)).toEqual([]);
    expect(vitalsTurnedBad(bad, bad)).toEqual([]);
  });

  it('the read notifier remembers the last read and falls back to the cached copy', () => {
    const notify = vi.fn();
    const n = new ReadNotifier();
    n.afterRead('k1', 'reviews.list', [review('1', 1)], undefined, notify, 'A', 'a');
    expect(notify).not.toHaveBeenCalled();
    n.afterRead('k1', 'reviews.list', [review('1', 1), review('2', 1)], undefined, notify, 'A', 'a');
    expect(notify).toHaveBeenCalledTimes(1);
    n.afterRead('k2', 'reviews.list', [review('3', 1)], [], notify, 'B', 'b');
    expect(notify).toHaveBeenCalledTimes(2);
  });
});
