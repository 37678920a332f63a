import { describe, expect, it } from 'vitest';
import { appleSteps, itemLabel, parseAppleStatus, parsePlayStatus, playSteps, readyCount, submissionKind } from './submission';

const apple = {
  versions: [
    { id: 'v1', attributes: { versionString: '1.9.0', appStoreState: 'REJECTED' }, relationships: { build: { data: { id: 'b1' } } } },
    { id: 'v2', attributes: { versionString: 2, appVersionState: 'READY_FOR_SALE', platform: 'MAC_OS' } },
    { id: 7, attributes: {} },
    'junk',
  ],
  emptyDrafts: ['s3'],
  unresolved: [{ id: 's1', items: [{ id: 'i1', kind: 'appStoreVersion', state: 'REJECTED', versionId: 'v1' }, { id: 'i2', kind: 'inAppPurchaseVersion', state: 'REJECTED', versionId: 'iap9' }] }],
  subs: [
    { id: 's1', attributes: { state: 'UNRESOLVED_ISSUES', submittedDate: '2026-01-01' } },
    { id: 's3', attributes: { state: 'READY_FOR_REVIEW' } },
    { attributes: { state: 'IN_REVIEW' } },
  ],
  buildVersions: { b1: '1.9.0' },
  builds: [{ id: 'b1', attributes: { version: 190, processingState: 'VALID' } }, { id: 'b2', attributes: { version: '191', processingState: 'PROCESSING' } }, { id: 'b3', attributes: {} }],
  attachedBuilds: [{ id: 'b1', attributes: { version: '999' } }],
};

describe('App Store submission state', () => {
  it.each([
    ['WAITING_FOR_REVIEW', false, 'waiting'],
    ['IN_REVIEW', false, 'inReview'],
    ['UNRESOLVED_ISSUES', false, 'unresolved'],
    ['READY_FOR_REVIEW', false, 'draft'],
    ['READY_FOR_REVIEW', true, 'emptyDraft'],
    ['COMPLETE', false, 'done'],
    ['CANCELING', false, 'other'],
  ])('%s (empty %s) is %s', (state, empty, kind) => expect(submissionKind(state, empty)).toBe(kind));

  it('parses leniently: entries without ids drop, numbers read as text, the first build of an id is kept', () => {
    const s = parseAppleStatus(apple);
    expect(s.versions.map((v) => [v.id, v.version, v.state, v.platform])).toEqual([
      ['v1', '1.9.0', 'REJECTED', 'IOS'],
      ['v2', '2', 'READY_FOR_SALE', 'MAC_OS'],
    ]);
    expect(s.submissions.map((x) => x.kind)).toEqual(['unresolved', 'emptyDraft']);
    expect(s.builds.map((b) => [b.number, b.valid, b.version, b.attachedTo])).toEqual([
      ['190', true, '1.9.0', '1.9.0'],
      ['191', false, '', ''],
    ]);
    expect(s.unresolved?.id).toBe('s1');
    expect(s.toSend?.id).toBe('v1');
    expect(itemLabel(s.unresolved!.items[0], s.versions)).toBe('app version 1.9.0 (iOS)');
    expect(itemLabel(s.unresolved!.items[1], s.versions)).toBe('in-app purchase iap9');
  });

  it('steps and the ready count include the hidden steps while a submission is busy', () => {
    const s = parseAppleStatus(apple);
    expect(appleSteps(s, null)).toEqual(['ready', 'warn', 'todo', 'ready', 'todo']);
    expect(appleSteps(s, '190')).toEqual(['ready', 'warn', 'ready', 'ready', 'ready']);
    expect(appleSteps(s, '191')[2]).toBe('todo');
    const busy = parseAppleStatus({ subs: [{ id: 'x', attributes: { state: 'IN_REVIEW' } }] });
    const steps = appleSteps(busy, null);
    expect(steps).toEqual(['ready', 'blocked', 'blocked', 'blocked', 'todo']);
    expect(readyCount(steps)).toBe(1);
  });

  it('reads of any shape never throw', () => {
    for (const junk of [null, 1, 'x', [], { versions: 'x', subs: {}, builds: [null] }]) expect(() => parseAppleStatus(junk)).not.toThrow();
  });
});

describe('Google Play tracks', () => {
  it('collects digit-only codes once with their tracks, highest first, production when not a draft', () => {
    const s = parsePlayStatus({
      tracks: [
        { track: 'internal', releases: [{ versionCodes: ['2050', 2040, 'abc'], name: '2.5.0', status: 'completed' }] },
        { track: 'production', releases: [{ versionCodes: ['2040'], status: 'inProgress', userFraction: 0.2 }, { versionCodes: ['2050'], status: 'draft' }] },
        'junk',
      ],
      category: { config: 'GAME_CASUAL' },
    });
    expect(s.codes.map((c) => [c.code, c.tracks, c.inProduction, c.name])).toEqual([
      ['2050', ['internal', 'production'], false, '2.5.0'],
      ['2040', ['internal', 'production'], true, '2.5.0'],
    ]);
    expect(s.production.map((r) => [r.status, r.fraction])).toEqual([
      ['inProgress', 0.2],
      ['draft', null],
    ]);
    expect(s.category).toBe('GAME_CASUAL');
  });

  it.each([
    [true, 1, '2050', ['ready', 'ready', 'ready', 'ready']],
    [false, 1, null, ['warn', 'todo', 'ready', 'todo']],
    [null, 0, null, ['warn', 'blocked', 'ready', 'todo']],
  ])('managed %s, %i codes, chosen %s', (managed, n, chosen, want) => {
    const codes = n ? [{ code: '2050', tracks: [], name: '', inProduction: false }] : [];
    expect(playSteps(managed as boolean | null, codes, chosen)).toEqual(want);
  });
});
