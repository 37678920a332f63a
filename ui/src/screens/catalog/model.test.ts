import { describe, expect, it } from 'vitest';
import { catalogRows, itemPath, groupPath, parityCount, rowTone } from './model';

const summary = {
  productIds: ['coins', 'ios_only'],
  subscriptionIds: ['plus'],
  catalog: { ios: ['coins', 'ios_only', 'plus'], android: ['coins', 'plus'] },
};

const cells = (rows: ReturnType<typeof catalogRows>) => rows.map((r) => [r.id, r.kind, r.ios.state, r.android.state]);

describe('catalogRows', () => {
  it('without a comparison: configured items unknown where configured, not sold elsewhere', () => {
    const rows = catalogRows(summary, null);
    expect(cells(rows)).toEqual([
      ['coins', 'product', 'unknown', 'unknown'],
      ['ios_only', 'product', 'unknown', 'na'],
      ['plus', 'subscription', 'unknown', 'unknown'],
    ]);
    expect(rows[1].configured).toEqual({ ios: true, android: false });
    expect(rows.every((r) => r.maxDiff === null)).toBe(true);
  });

  it('takes the worst level per store with the texts of the rows that are not ok, then store-only items', () => {
    const diff = {
      rows: [
        { id: 'coins', store: 'apple', level: 'ok', msg: 'in step' },
        { id: 'coins', store: 'apple', level: 'warn', msg: 'price differs' },
        { id: 'coins', store: 'play', level: 'error', msg: 'missing' },
        { id: 'coins', store: 'play', level: 'warn', msg: 'name differs' },
        { id: 'plus', store: 'apple', level: 'ok', msg: 'in step' },
        { id: 'legacy', store: 'apple', level: 'warn', msg: 'not in the config' },
      ],
      parity: [
        { id: 'coins', region: 'US', diffPct: 12.5 },
        { id: 'coins', region: 'GB', diffPct: 30 },
        { id: 'plus', region: 'US', diffPct: 'x' },
      ],
    };
    const rows = catalogRows(summary, diff);
    expect(cells(rows)).toEqual([
      ['coins', 'product', 'warn', 'error'],
      ['ios_only', 'product', 'unknown', 'na'],
      ['plus', 'subscription', 'ok', 'unknown'],
      ['legacy', 'extra', 'warn', 'na'],
    ]);
    expect(rows[0].ios.notes).toEqual(['price differs']);
    expect(rows[0].android.notes).toEqual(['missing', 'name differs']);
    expect(rows[0].maxDiff).toBe(30);
    expect(rows[2].maxDiff).toBeNull();
    expect(rows[3].config).toBe(false);
    expect(rows.map(rowTone)).toEqual(['bad', 'ok', 'ok', 'warn']);
  });

  it('counts parity without store-only items, which still make it warn', () => {
    const rows = catalogRows(summary, {
      rows: [
        { id: 'coins', store: 'apple', level: 'ok' },
        { id: 'coins', store: 'play', level: 'ok' },
        { id: 'extra', store: 'apple', level: 'ok' },
      ],
    });
    expect(parityCount(rows)).toEqual({ n: 3, m: 3, all: 4 });
  });

  it('gives fallbacks for odd reads', () => {
    for (const odd of [null, 1, 'x', [], { productIds: 'x', catalog: [] }]) {
      expect(catalogRows(odd, odd)).toEqual([]);
    }
    // Without per-store lists every configured item counts as configured on both stores.
    expect(cells(catalogRows({ productIds: ['a', 'a', 7] }, { rows: [null, { id: 'a', store: 'apple', level: 'odd' }] }))).toEqual([
      ['a', 'product', 'ok', 'unknown'],
    ]);
  });
});

describe('edit paths', () => {
  it.each([
    ['product', 'coins_100', undefined, 'products[id=coins_100]'],
    ['product', 'com.studio.coins', undefined, 'products[id=com.studio.coins]'],
    ['subscription', 'plus.monthly', 'Plus', 'subscriptions[name=Plus].subscriptions[id=plus.monthly]'],
    ['product', 'bad]id', undefined, null],
    ['subscription', 'ok', 'bad]group', null],
  ] as const)('%s %s', (kind, id, group, path) => {
    expect(itemPath(kind, id, group)).toBe(path);
  });

  it('refuses a group name holding "]"', () => {
    expect(groupPath('Plus')).toBe('subscriptions[name=Plus]');
    expect(groupPath('a]b')).toBeNull();
  });
});
