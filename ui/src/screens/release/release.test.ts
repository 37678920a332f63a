import { describe, expect, it } from 'vitest';
import type { Release } from '../portfolio/model';
import { cleanRelease } from '../portfolio/model';
import { betaVersions, compareVersion, gapOf, laneOf, raiseButton, rolloutControl, trainsOf, versionGroups } from './model';

const r = (o: Record<string, unknown>) => cleanRelease({ store: 'android', ...o }) as Release;

describe('phase to stage', () => {
  it.each([
    ['draft', 'android', false, 0, 'neutral', null],
    ['draft', 'ios', true, 1, 'info', null],
    ['draft', 'android', true, 0, 'neutral', null],
    ['testing', 'android', false, 1, 'info', null],
    ['review', 'ios', false, 2, 'warn', null],
    ['sent', 'ios', false, 2, 'warn', null],
    ['approved', 'ios', false, 2, 'ok', null],
    ['rejected', 'ios', false, 2, 'bad', null],
    ['live', 'android', false, 4, 'ok', 1],
    ['rollout', 'android', false, 4, 'accent', 0.2],
    ['halted', 'android', false, 4, 'bad', 0.2],
    ['other', 'android', false, 0, 'neutral', null],
    ['something-new', 'android', false, 0, 'neutral', null],
  ])('%s on %s (beta %s) reaches stage %i, %s', (phase, store, beta, stage, tone, share) => {
    const lane = laneOf(r({ phase, store, fraction: 0.2 }), beta as boolean);
    expect([lane.stage, lane.tone, lane.share]).toEqual([stage, tone, share]);
  });

  it('released is neutral while the public page is unknown, info once checked; no entry is a gap', () => {
    expect(laneOf(r({ phase: 'released', publicPage: false })).tone).toBe('neutral');
    expect(laneOf(r({ phase: 'released', publicPage: true })).tone).toBe('info');
    expect(laneOf({ ...r({ phase: 'released' }), publicPage: 'checked' }).tone).toBe('info');
    expect(laneOf(null).stage).toBe(-1);
  });

  it('TestFlight builds count when either beta state says testing, whatever the shape', () => {
    expect(
      betaVersions({
        builds: [
          { version: '2.5.0', internalState: 'IN_BETA_TESTING' },
          { attributes: { version: 3 }, externalState: 'BETA_APPROVED' },
          { version: '4.0', internalState: 'PROCESSING' },
          'junk',
        ],
      }),
    ).toEqual(['2.5.0', '3']);
    expect(betaVersions(null)).toEqual([]);
  });
});

describe('versions and trains', () => {
  it('compares numerically with missing parts as 0 and letters as 0', () => {
    expect(compareVersion('2.0', '2.0.0')).toBe(0);
    expect(compareVersion('1.10', '1.9')).toBeGreaterThan(0);
    expect(compareVersion('1.2b', '1.2')).toBe(0);
  });

  it('2.0 on the App Store and 2.0.0 on Google Play form one train and one history row', () => {
    const all = [r({ store: 'ios', version: '2.0', phase: 'live' }), r({ version: '2.0.0', phase: 'rollout', fraction: 0.5 })];
    const groups = versionGroups(all);
    expect(groups).toHaveLength(1);
    expect(groups[0].version).toBe('2.0.0');
    expect(groups[0].spellings).toEqual(['2.0', '2.0.0']);
    expect(trainsOf(all).current?.version).toBe('2.0.0');
    expect(trainsOf(all).next).toBeNull();
  });

  it('the best entry of a version is its earliest phase; the next train is the highest above the current', () => {
    const all = [
      r({ version: '1.4', phase: 'draft' }),
      r({ version: '1.4', phase: 'live' }),
      r({ store: 'ios', version: '1.3', phase: 'live' }),
      r({ store: 'ios', version: '1.5', phase: 'review' }),
    ];
    const { current, next } = trainsOf(all);
    expect(current?.version).toBe('1.4');
    expect(current?.best.android?.phase).toBe('live');
    expect(next?.version).toBe('1.5');
  });

  it('gap lines: unreadable store, not on store, another version now, not this version yet', () => {
    const all = [r({ store: 'ios', version: '1.3', phase: 'live' }), r({ store: 'ios', version: '1.5', phase: 'draft' })];
    expect(gapOf('android', '1.3', all, true).line).toBe("Couldn't read Google Play: state unknown");
    expect(gapOf('android', '1.3', all, false).line).toBe('Not on this store');
    expect(gapOf('ios', '1.4', all, false)).toEqual({ line: '1.3 · Live (1.4 not submitted)', short: '1.3' });
    const onlyDraft = [r({ store: 'ios', version: '1.5', phase: 'draft' })];
    expect(gapOf('ios', '1.6', onlyDraft, false).line).toBe('1.6 is not on App Store yet');
  });
});

describe('rollout control', () => {
  const labels = (c: ReturnType<typeof rolloutControl>) => c?.buttons.map((b) => b.label);

  it('a Google Play rollout at 20 % offers 50 only; at 50 % no raise, but Halt and Everyone', () => {
    const at20 = rolloutControl(r({ phase: 'rollout', fraction: 0.2, track: 'production' }));
    expect(at20?.now).toBe('Rollout 20 %');
    expect(at20?.choice).toEqual({ steps: [50], initial: 50 });
    expect(labels(at20)).toEqual(['Halt', 'Everyone (100 %)']);
    const at50 = rolloutControl(r({ phase: 'rollout', fraction: 0.5 }));
    expect(at50?.choice).toBeNull();
    expect(labels(at50)).toEqual(['Halt', 'Everyone (100 %)']);
  });

  it('an unknown share counts as 0 and offers every step', () => {
    const c = rolloutControl(r({ phase: 'rollout', fraction: null }));
    expect(c?.now).toBe('Rollout 0 %');
    expect(c?.choice?.steps).toEqual([1, 2, 5, 10, 20, 50]);
  });

  it('a halted rollout offers Resume and Everyone, not Halt', () => {
    const c = rolloutControl(r({ phase: 'halted', fraction: 0.1, track: 'beta' }));
    expect(labels(c)).toEqual(['Resume', 'Everyone (100 %)']);
    expect(c?.buttons.map((b) => b.args)).toEqual([
      { action: 'resume', track: 'beta' },
      { action: 'complete', track: 'beta' },
    ]);
  });

  it.each([
    ['production', 'production'],
    ['beta', 'beta'],
    ['alpha', 'alpha'],
    ['internal', 'internal'],
    [null, 'production'],
    ['', 'production'],
  ])('track %s is sent as %s', (track, sent) => {
    const e = r({ phase: 'rollout', fraction: 0.05, track });
    expect(rolloutControl(e)?.buttons[0].args.track).toBe(sent);
    expect(raiseButton(e, 10).args).toEqual({ action: 'percent', percent: 10, track: sent });
  });

  it('an entry on another named track gets no control: its actions would reach production', () => {
    expect(rolloutControl(r({ phase: 'rollout', fraction: 0.05, track: 'closed-testing-eu' }))).toBeNull();
    expect(rolloutControl(r({ phase: 'halted', fraction: 0.05, track: 'qa' }))).toBeNull();
  });

  it('App Store phased release: ACTIVE pauses, PAUSED resumes, both release to everyone', () => {
    const active = rolloutControl(r({ store: 'ios', version: '3.0.1', phase: 'rollout', phased: { state: 'ACTIVE', day: 3 } }));
    expect(active?.now).toBe('Phased release, day 3 of 7');
    expect(active?.buttons.map((b) => [b.label, b.method, b.args])).toEqual([
      ['Pause', 'owner.ios_phased', { action: 'pause', version: '3.0.1' }],
      ['Release to everyone', 'owner.ios_phased', { action: 'complete', version: '3.0.1' }],
    ]);
    const paused = rolloutControl(r({ store: 'ios', version: '3.0.1', phase: 'rollout', phased: { state: 'PAUSED', day: 'x' } }));
    expect(paused?.now).toBe('Phased release, day 0 of 7');
    expect(labels(paused)).toEqual(['Resume', 'Release to everyone']);
  });

  it.each([
    ['draft', '2.5', true],
    ['review', '2.5.0', true],
    ['approved', '2', true],
    ['review', '1.2.3.4', false],
    ['review', '1.2b', false],
    ['live', '2.5', false],
  ])('an App Store %s of %s offers phased release: %s', (phase, version, offered) => {
    const c = rolloutControl(r({ store: 'ios', version, phase }));
    expect(c?.buttons[0]?.args ?? null).toEqual(offered ? { action: 'on', version } : null);
  });

  it('Google Play entries outside a rollout and missing entries get nothing', () => {
    expect(rolloutControl(r({ phase: 'live' }))).toBeNull();
    expect(rolloutControl(null)).toBeNull();
  });
});
