import { describe, expect, it } from 'vitest';
import { crashSeries } from './model';

const day = (date: string, rate: number, rate28?: number) => ({
  date,
  values: { userPerceivedCrashRate: rate, ...(rate28 === undefined ? {} : { userPerceivedCrashRate28dUserWeighted: rate28 }) },
  dims: {},
});
const days = Array.from({ length: 28 }, (_, i) => day(`2026-01-${String(i + 1).padStart(2, '0')}`, i / 1000, 0.0124));
const device = { date: '2026-01-28', values: { userPerceivedCrashRate: 0.9 }, dims: { deviceModel: 'x/y' } };

describe('crashSeries', () => {
  it.each([
    ['no Play part', { apple: {} }, { noPlay: true, error: false, values: [], current: null }],
    ['a Play error', { play: { error: 'API off' } }, { noPlay: false, error: true, values: [], current: null }],
    [
      'daily rows: the last 14 days without device rows, the 28-day figure as current',
      { play: { crash: [...days, device] } },
      { noPlay: false, error: false, values: days.slice(-14).map((d) => d.values.userPerceivedCrashRate), current: 0.0124 },
    ],
    ['daily rows without a 28-day figure: the last day', { play: { crash: [day('2026-01-02', 0.02), day('2026-01-01', 0.01)] } }, { noPlay: false, error: false, values: [0.01, 0.02], current: 0.02 }],
    ['rows of another shape', { play: { crash: [{ date: 'x', values: { other: 1 } }, 'junk', null] } }, { noPlay: false, error: false, values: [], current: null }],
    ['a days object', { play: { crash: { days: [{ date: 'a', value: 0.003 }], current: 0.004 } } }, { noPlay: false, error: false, values: [0.003], current: 0.004 }],
  ])('%s', (_, health, want) => {
    expect(crashSeries(health)).toMatchObject(want);
  });
});
