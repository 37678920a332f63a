import { describe, expect, it } from 'vitest';
import { dateTicks, editableTest, funnel, growthSeries, indexScale, indexToMean, rankScale, stateTone, toggleVariant, toTests, trafficValue } from './model';

describe('scales', () => {
  it.each([
    [[[null]], { max: 150, ticks: [0, 50, 100, 150] }],
    [[[180]], { max: 200, ticks: [0, 50, 100, 150, 200] }],
    [[[201]], { max: 300, ticks: [0, 100, 200, 300] }],
    [[[401]], { max: 600, ticks: [0, 200, 400, 600] }],
    [[[90], [950]], { max: 1200, ticks: [0, 300, 600, 900, 1200] }],
  ])('index scale of %j', (lines, want) => expect(indexScale(lines)).toEqual(want));
  it.each([
    [[[3]], { worst: 10, ticks: [1, 3, 6, 9] }],
    [[[11]], { worst: 20, ticks: [1, 10, 20] }],
    [[[51]], { worst: 75, ticks: [1, 25, 50, 75] }],
    [[[101, null]], { worst: 150, ticks: [1, 50, 100, 150] }],
  ])('rank scale of %j', (lines, want) => expect(rankScale(lines)).toEqual(want));
  it.each([
    [0, 5, [0]],
    [1, 5, [0]],
    [2, 5, [0, 1]],
    [10, 4, [0, 3, 6, 9]],
    [3, 1, [0, 2]],
    [28, 5, [0, 7, 14, 20, 27]],
  ])('date ticks of %i days, %i wanted', (n, wanted, want) => expect(dateTicks(n, wanted)).toEqual(want));
  it('indexes to the mean of the finite values', () => {
    expect(indexToMean([1, 3, null, NaN])).toEqual([50, 150, null, null]);
    expect(indexToMean([0, 0])).toEqual([null, null]);
  });
});

describe('funnel', () => {
  const answer = {
    series: {
      apple: [
        { date: '2026-01-01', impressions: 100, downloads: 10 },
        { date: '2026-01-02', impressions: 0, downloads: 5 },
        { date: '2026-01-03', impressions: 200, downloads: 30 },
      ],
      play: 'no',
    },
    effects: [
      { store: 'apple', event: { date: '2026-01-02', subject: 'A', commit: 'c1' } },
      { store: 'apple', event: { date: '2026-01-03', subject: 'again', commit: 'c1' } },
      { store: 'apple', event: { date: '2025-12-01', subject: 'old', commit: 'c2' } },
      { store: 'play', event: { date: '2026-01-02', subject: 'P', commit: 'c3' } },
    ],
  };
  it('builds the store series with its events', () => {
    const s = growthSeries(answer, 'apple');
    expect(s.conversion).toEqual([0.1, null, 0.15]);
    expect(s.events).toEqual([{ date: '2026-01-02', subject: 'A', commit: 'c1' }]);
    expect(growthSeries(answer, 'play').dates).toEqual([]);
    expect(growthSeries(null, 'play').dates).toEqual([]);
  });
  it('leaves an odd middle day out of both halves', () => {
    expect(funnel(growthSeries(answer, 'apple'))).toEqual({
      days: 3,
      half: 1,
      reach: 300,
      installs: 45,
      conversion: 0.15,
      reachChange: 100,
      installsChange: 200,
      conversionChange: 5,
    });
    expect(funnel(growthSeries({ series: { apple: [{ date: 'd', impressions: 0, downloads: 1 }] } }, 'apple'))).toMatchObject({
      half: 0,
      conversion: null,
      reachChange: null,
      conversionChange: null,
    });
  });
});

describe('product page tests', () => {
  it('rounds traffic to a whole percentage from 1 to 100', () => {
    expect([12.5, '12.4', '', 'x', 0, 250, '99.6', null].map(trafficValue)).toEqual([13, 12, 30, 30, 1, 100, 100, 30]);
  });
  it('keeps at most three variants', () => {
    expect(toggleVariant(['a', 'b', 'c'], 'd', true)).toEqual(['a', 'b', 'c']);
    expect(toggleVariant(['a'], 'b', true)).toEqual(['a', 'b']);
    expect(toggleVariant(['a', 'b'], 'a', false)).toEqual(['b']);
  });
  it('finds the editable test and the tones', () => {
    const tests = toTests({
      tests: [
        { name: 'run', state: 'RUNNING', startDate: '2026-01-01' },
        { name: 'done', state: 'COMPLETED' },
        { name: 'edit', state: 'PREPARE_FOR_SUBMISSION', treatments: [{ name: 't', locales: ['en', 'de'] }, 'x'] },
      ],
    });
    expect(editableTest(tests)?.name).toBe('edit');
    expect(tests[2].treatments).toEqual([{ name: 't', locales: 2 }]);
    expect(['REJECTED', 'STOPPED', 'IN_REVIEW', 'APPROVED', 'X'].map(stateTone)).toEqual(['bad', 'neutral', 'warn', 'ok', 'info']);
    expect(toTests(null)).toEqual([]);
  });
});
