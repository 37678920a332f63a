import { describe, expect, it } from 'vitest';
import { baseName, gapTone, priceChangePct, priceDiffSummary, priceMatrix, pricesByRegion, priceStats, diffRows } from './model';

const row = (store: string, region: string, price: unknown, currency = 'USD', extra: Record<string, unknown> = {}) => ({
  product: 'gems',
  store,
  region,
  price,
  currency,
  ...extra,
});

describe('pricesByRegion', () => {
  it.each([
    ['4.99 against 5.99 is a warn gap', 4.99, 5.99, 'USD', 'USD', 16.7, 'warn'],
    ['4.99 against 6.99 is a bad gap', 4.99, 6.99, 'USD', 'USD', 28.6, 'bad'],
    ['9.99 against 10.49 shows no chip', 9.99, 10.49, 'USD', 'USD', 4.8, null],
    ['two currencies have no gap', 4.99, 99, 'USD', 'TRY', null, null],
    ['two zero prices have no gap', 0, 0, 'USD', 'USD', null, null],
  ])('%s', (_name, apple, play, ca, cp, gap, tone) => {
    const [r] = pricesByRegion({ rows: [row('apple', 'US', apple, ca), row('play', 'US', play, cp)] }, 'gems');
    expect(r.gapPct === null ? null : Math.round(r.gapPct * 10) / 10).toBe(gap);
    expect(gapTone(r.gapPct)).toBe(tone);
  });

  it('prefers a manual App Store price, keeps a scheduled one apart and sorts the territories', () => {
    const read = {
      rows: [
        row('apple', 'AR', 1, 'USD'),
        row('play', 'ZA', 20, 'ZAR'),
        row('apple', 'US', 5.99, 'USD', { kind: 'auto' }),
        row('apple', 'US', 4.99, 'USD', { kind: 'manual' }),
        row('apple', 'US', 6.99, 'USD', { startDate: '2030-01-01' }),
        row('play', 'US', 4.99),
        row('apple', 'DE', 4.99, 'EUR'),
        row('play', 'GB', 3.99, 'GBP'),
        { product: 'other', store: 'apple', region: 'JP', price: 100, currency: 'JPY' },
      ],
    };
    const rows = pricesByRegion(read, 'gems');
    expect(rows.map((r) => r.region)).toEqual(['US', 'GB', 'DE', 'AR', 'ZA']);
    expect(rows[0].apple?.price).toBe(4.99);
    expect(rows[0].scheduled?.price).toBe(6.99);
    expect(rows[0].gapPct).toBe(0);
    expect(rows[1].apple).toBeNull();
  });

  it('gives nothing for odd reads', () => {
    for (const odd of [null, 3, 'x', [], { rows: 'x' }, { rows: [null, 1, { product: 'gems' }] }]) {
      expect(pricesByRegion(odd, 'gems')).toEqual([]);
      expect(priceStats(odd)).toEqual({ products: 0, regions: 0, rows: 0, manual: 0, equalized: 0, gaps: 0, missing: 0 });
      expect(priceMatrix(odd)).toEqual({ regions: [], products: [] });
    }
  });
});

describe('priceMatrix and priceStats', () => {
  const read = {
    products: ['gems', 'pass'],
    rows: [
      row('apple', 'TR', 99, 'TRY'),
      row('play', 'TR', 79.99, 'TRY'),
      row('apple', 'US', 4.99),
      row('play', 'US', 5.99),
      row('apple', 'AR', 5, 'USD', { kind: 'auto' }),
      { product: 'pass', store: 'play', region: 'US', price: 2.99, currency: 'USD' },
    ],
    missing: [{ product: 'pass', store: 'apple' }],
  };

  it('shows only the key territories the read holds, in their order', () => {
    const m = priceMatrix(read);
    expect(m.regions).toEqual(['US', 'TR']);
    expect(m.products.map((p) => [p.product, Object.keys(p.rows)])).toEqual([
      ['gems', ['US', 'TR']],
      ['pass', ['US']],
    ]);
  });

  it('counts products, territories, rows, kinds, gaps from the threshold, and missing', () => {
    expect(priceStats(read)).toEqual({ products: 2, regions: 3, rows: 6, manual: 5, equalized: 1, gaps: 2, missing: 1 });
    expect(priceStats(read, 19).gaps).toBe(1);
  });
});

describe('the sheet comparison', () => {
  const d = (product: string, store: string, from: unknown, to: unknown, change: string) => ({ product, store, region: 'US', from, to, currency: 'USD', change });

  it('summarises changes, rises, falls and pairs', () => {
    const rows = diffRows({
      diff: [
        d('b', 'apple', 4.99, 5.99, 'change'),
        d('a', 'play', 5.99, 4.99, 'change'),
        d('a', 'play', null, 2.99, 'new'),
        d('c', 'apple', 1.99, 1.99, 'same'),
        d('c', 'apple', 1, 2, 'odd'),
      ],
    });
    expect(rows[4].change).toBe('same');
    expect(priceDiffSummary(rows, [{ store: 'apple', product: 'b' }])).toEqual({
      changed: 2,
      added: 1,
      same: 2,
      up: 2,
      down: 1,
      products: ['a', 'b'],
      pairs: 1,
    });
    expect(priceDiffSummary(rows, undefined).pairs).toBe(2);
  });

  it.each([
    [{ from: 4, to: 5 }, 25],
    [{ from: 5, to: 4 }, -20],
    [{ from: 0, to: 4 }, null],
    [{ from: null, to: 4 }, null],
    [{ to: 4 }, null],
    [{ from: 4, to: null }, null],
  ])('priceChangePct(%o) = %s', (r, pct) => {
    expect(priceChangePct(r)).toBe(pct);
  });

  it.each([
    ['/home/a/sheet.csv', 'sheet.csv'],
    ['C:\\x\\y.csv', 'y.csv'],
    ['', ''],
    [null, ''],
  ])('baseName(%s)', (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});
