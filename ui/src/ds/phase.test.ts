import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../lib/i18n';
import { phaseTones, phaseText, type ReleaseRecord } from './phase';

const hourAgo = () => Date.now() - 3_600_000;

describe('phaseText', () => {
  afterEach(() => setLanguage('en'));

  it('says "not on this store" without a release', () => {
    expect(phaseText(null)).toEqual({ text: 'Not on this store', tone: 'neutral' });
    expect(phaseText(undefined)).toEqual({ text: 'Not on this store', tone: 'neutral' });
  });

  // Every phase on both stores, without fraction, stale page, track or review details.
  it.each([
    ['live', 'ios', 'Live', 'ok'],
    ['live', 'android', 'Live', 'ok'],
    ['rollout', 'ios', 'Phased', 'accent'],
    ['rollout', 'android', 'Rollout', 'accent'],
    ['halted', 'ios', 'Paused', 'bad'],
    ['halted', 'android', 'Halted', 'bad'],
    ['released', 'ios', "Couldn't check the store page", 'info'],
    ['released', 'android', "Couldn't check the store page", 'neutral'],
    ['approved', 'ios', 'Approved', 'ok'],
    ['approved', 'android', 'Approved', 'ok'],
    ['review', 'ios', 'In review', 'warn'],
    ['review', 'android', 'Not live yet: in review or blocked before review', 'warn'],
    ['sent', 'ios', 'In review', 'warn'],
    ['sent', 'android', 'Not live yet: in review or blocked before review', 'warn'],
    ['rejected', 'ios', 'Rejected', 'bad'],
    ['rejected', 'android', 'Rejected', 'bad'],
    ['testing', 'ios', 'Testing', 'info'],
    ['testing', 'android', 'Testing', 'info'],
    ['draft', 'ios', 'Draft', 'neutral'],
    ['draft', 'android', 'Draft', 'neutral'],
    ['other', 'ios', 'Other', 'neutral'],
    ['other', 'android', 'Other', 'neutral'],
  ])('%s on %s reads %j (%s)', (phase, store, text, tone) => {
    expect(phaseText({ phase, store })).toEqual({ text, tone });
  });

  it('covers every phase of the tone table', () => {
    expect(Object.keys(phaseTones).sort()).toEqual(
      ['approved', 'draft', 'halted', 'live', 'other', 'rejected', 'released', 'review', 'rollout', 'sent']
        .concat('testing'),
    );
  });

  it.each<[ReleaseRecord, string, string]>([
    [{ phase: 'rollout', store: 'ios', fraction: 0.05 }, 'Phased 5%', 'accent'],
    [{ phase: 'rollout', store: 'ios', fraction: 1 }, 'Phased', 'accent'],
    [{ phase: 'rollout', store: 'android', fraction: 0.055 }, 'Rollout 5.5%', 'accent'],
    [{ phase: 'rollout', store: 'android', fraction: 0 }, 'Rollout 0%', 'accent'],
    [{ phase: 'halted', store: 'android', fraction: 0.2 }, 'Halted 20%', 'bad'],
    [{ phase: 'halted', store: 'ios', fraction: 0.5 }, 'Paused 50%', 'bad'],
    [{ phase: 'rollout', store: 'android', fraction: -0.3 }, 'Rollout', 'accent'],
    [{ phase: 'rollout', store: 'android', fraction: Number.NaN }, 'Rollout', 'accent'],
    [{ phase: 'rollout', store: 'android', fraction: null }, 'Rollout', 'accent'],
  ])('shares a rollout below 100 %%: %j', (release, text, tone) => {
    expect(phaseText(release)).toEqual({ text, tone });
  });

  it('names the managed review, the live version and the track', () => {
    expect(phaseText({ phase: 'sent', store: 'android', managed: true }).text).toBe(
      'In review / ready to publish (managed publishing)',
    );
    expect(phaseText({ phase: 'review', store: 'android', liveVersion: '1.2.0' }).text).toBe(
      'Not live yet (live: 1.2.0): in review or blocked before review',
    );
    expect(phaseText({ phase: 'testing', store: 'ios', track: 'Internal' })).toEqual({
      text: 'Testing · Internal',
      tone: 'info',
    });
  });

  it('adds the stale store page to android reviews, releases and live versions only', () => {
    const stale = " · couldn't check the store page, as of 1 hr. ago";
    const review = { phase: 'review', store: 'android', liveVersion: '1.2.0', pageStaleAt: hourAgo() };
    expect(phaseText(review)).toEqual({
      text: `Not live yet (live: 1.2.0): in review or blocked before review${stale}`,
      tone: 'warn',
    });
    expect(phaseText({ phase: 'released', store: 'android', pageStaleAt: hourAgo() })).toEqual({
      text: `Couldn't check the store page${stale}`,
      tone: 'neutral',
    });
    expect(phaseText({ phase: 'live', store: 'android', pageStaleAt: hourAgo() })).toEqual({
      text: `Live${stale}`,
      tone: 'ok',
    });
    const ios = { phase: 'live', store: 'ios', pageStaleAt: hourAgo() };
    expect(phaseText(ios)).toEqual({ text: 'Live', tone: 'ok' });
  });

  it('reads an unknown phase as "other"', () => {
    expect(phaseText({ phase: 'beta-ish', store: 'ios' })).toEqual({ text: 'Other', tone: 'neutral' });
    expect(phaseText({})).toEqual({ text: 'Other', tone: 'neutral' });
  });

  it('speaks Turkish with the Turkish percent format', () => {
    setLanguage('tr');
    expect(phaseText({ phase: 'rollout', store: 'android', fraction: 0.25 })).toEqual({
      text: 'Kademeli %25',
      tone: 'accent',
    });
  });
});
