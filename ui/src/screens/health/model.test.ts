import { describe, expect, it } from 'vitest';
import {
  appleSignatureView,
  crashRuleFor,
  deviceRows,
  deviceScale,
  goalTone,
  issueForAi,
  matchCrashRule,
  playIssueView,
  thresholdTone,
  toSample,
  vitalsSeries,
} from './model';

const row = (date: string, values: Record<string, unknown>, dims: Record<string, unknown> = {}) => ({ date, values, dims });

describe('tones and series', () => {
  it.each([
    [0.0088, 'warn'],
    [0.0087, 'ok'],
    [0.0109, 'bad'],
    [null, 'neutral'],
    [NaN, 'neutral'],
  ])('crash rate %s is %s', (v, tone) => expect(thresholdTone(v as number, 0.0109)).toBe(tone));

  it('leaves device rows out and takes the newest 28-day value', () => {
    const s = vitalsSeries(
      [
        row('2026-01-03', { userPerceivedCrashRate: 0.02 }),
        row('2026-01-01', { userPerceivedCrashRate: 0.01, userPerceivedCrashRate28dUserWeighted: 0.009 }),
        row('2026-01-02', { userPerceivedCrashRate: 0.5 }, { deviceModel: 'x' }),
        row('2026-01-02', { userPerceivedCrashRate: 0.011, userPerceivedCrashRate28dUserWeighted: 0.0095 }),
        row('2026-01-04', { other: 1 }),
        'junk',
      ],
      'userPerceivedCrashRate',
      0.0109,
    );
    expect(s.dates).toEqual(['2026-01-01', '2026-01-02', '2026-01-03']);
    expect(s.values).toEqual([0.01, 0.011, 0.02]);
    expect(s.current).toBe(0.0095);
    expect(s.tone).toBe('warn');
  });
  it('falls back to the newest daily value, and to nothing', () => {
    expect(vitalsSeries([row('2026-01-01', { userPerceivedAnrRate: 0.001 }), row('2026-01-02', { userPerceivedAnrRate: 0.006 })], 'userPerceivedAnrRate', 0.0047).current).toBe(0.006);
    expect(vitalsSeries(undefined, 'userPerceivedAnrRate', 0.0047)).toMatchObject({ current: null, tone: 'neutral', dates: [] });
    expect(vitalsSeries({ not: 'a list' }, 'userPerceivedAnrRate', 0.0047).values).toEqual([]);
  });
  it('scales the device bars to the largest shown value, at least 8 %', () => {
    const rows = deviceRows([{ model: 'a', crash: 0.05, anr: 0.09 }, { model: 'b' }, { crash: 'x', anr: 0.065 }]);
    expect(rows).toEqual([
      { model: 'a', value: 0.09, tone: 'bad' },
      { model: 'b', value: 0, tone: 'ok' },
      { model: '?', value: 0.065, tone: 'warn' },
    ]);
    expect(deviceScale(rows)).toBe(0.09);
    expect(deviceScale([{ value: 0.01 }])).toBe(0.08);
    expect(deviceRows(null)).toEqual([]);
  });
  it.each([
    ['poor', 'bad'],
    ['fair', 'warn'],
    ['good', 'ok'],
    ['', 'neutral'],
    [1, 'neutral'],
  ])('goal %s is %s', (goal, tone) => expect(goalTone(goal)).toBe(tone));
});

describe('issues', () => {
  const stack40 = Array.from({ length: 40 }, (_, i) =>
    i === 11 ? 'Caused by: java.lang.NullPointerException at com.getcapacitor.Bridge.getPermissionStates(Bridge.java:1)' : `  at frame${i + 1}`,
  );
  it('makes the common view of both stores', () => {
    const v = playIssueView({ id: 7, cause: '', location: 'a.b.C', type: 'ANR', reports: 3, firstOs: '12', uri: 'https://x' });
    expect(v).toMatchObject({ store: 'play', title: 'a.b.C', kind: 'ANR', where: 'a.b.C', reports: 3, os: { first: '12' }, sampleArgs: { issue: '7' } });
    expect(playIssueView(null)).toMatchObject({ title: '?', kind: '?', sampleArgs: undefined, os: undefined });
    expect(appleSignatureView({ id: 's', type: 'hang', weight: 0.42, build: '55' })).toMatchObject({ title: 'hang', kind: 'hang', weight: 0.42, sampleArgs: { signature: 's' } });
  });
  it('finds the crash rule within the first 30 stack lines only', () => {
    const view = playIssueView({ cause: 'Crash' });
    expect(crashRuleFor(view, { stack: stack40 })?.id).toBe('capacitor-permission-states-npe');
    const late = [...Array.from({ length: 30 }, () => 'x'), stack40[11]];
    expect(crashRuleFor(view, { stack: late })).toBeNull();
    expect(matchCrashRule('NullPointerException', null, 'com.getcapacitor.Bridge.getPermissionStates')?.id).toBe('capacitor-permission-states-npe');
    expect(matchCrashRule('NullPointerException')).toBeNull();
  });
  it('reads a sample whose stack is no list', () => {
    expect(toSample({ sample: { stack: 'nope', version: 3 } })).toEqual({ version: '3', device: undefined, os: undefined, stack: [] });
    expect(toSample({})).toBeNull();
  });
  it('writes the text for an AI agent byte for byte', () => {
    const view = playIssueView({
      id: 'c1',
      type: 'crash',
      cause: 'NPE',
      location: 'Bridge.java',
      reports: 12,
      users: 9,
      firstVersion: '40',
      lastOs: '34',
      lastSeen: '2026-01-02T00:00:00Z',
      uri: 'https://play.google.com/x',
    });
    const text = issueForAi('Harbor Lights', view, { version: '41', device: 'pixel', stack: stack40 });
    expect(text).toBe(
      [
        '## Google Play crash: NPE',
        '',
        '- App: Harbor Lights',
        '- Location: Bridge.java',
        '- Reports: 12, users: 9',
        '- versionCode: 40 to ?',
        '- Android API: ? to 34',
        '- Last report: 2026-01-02T00:00:00Z',
        `- Likely cause: ${crashRuleFor(view, { stack: stack40 })?.cause}`,
        `- Suggested fix: ${crashRuleFor(view, { stack: stack40 })?.fix}`,
        '',
        'Sample report (version 41, pixel), top frames:',
        '',
        '```',
        ...stack40.slice(0, 15),
        '... 25 more frames',
        '```',
        '',
        'Console: https://play.google.com/x',
        '',
      ].join('\n'),
    );
    expect(issueForAi('A', appleSignatureView({ signature: 'S', type: 't', weight: 0.1234 }), null)).toBe(
      '## App Store t: S\n\n- App: A\n- Share of reports: 12.3 %\n',
    );
  });
});
