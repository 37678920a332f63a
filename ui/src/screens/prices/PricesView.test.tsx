import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { DryRunPreview } from '../../app/dialogs/DryRunPreview';
import { ToastStack } from '../../app/toasts/ToastStack';
import type { AppRecord } from '../../data/app-model';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost, type Handler } from '../../data/fake-host';
import { DataProvider } from '../../data/provider';
import PricesView, { sheetInFolder } from './PricesView';

// A limit, not a delay: each wait ends as soon as its condition holds.
const wait = { timeout: 10000 };
let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

const app = { key: 'p1', target: 'p1', name: 'G', ios: null, android: null, project: { id: 'p1', path: '/games/g' } } as unknown as AppRecord;
const status = { summary: { products: 1, subscriptions: 0 }, app: { platforms: { ios: {}, android: {} } } };
const ok = (data: unknown) => ({ ok: true, exitCode: 0, data });

const current = ok({
  products: ['gems'],
  rows: [
    { product: 'gems', store: 'apple', region: 'US', price: 4.99, currency: 'USD', kind: 'manual' },
    { product: 'gems', store: 'play', region: 'US', price: 6.99, currency: 'USD' },
    { product: 'gems', store: 'apple', region: 'AR', price: 4.99, currency: 'USD', kind: 'auto' },
    { product: 'gems', store: 'play', region: 'AR', price: 4000, currency: 'ARS' },
  ],
  missing: [{ product: 'pass', store: 'play' }],
  csv: '/games/g/store/prices.csv',
});

function diffOf(n: number) {
  return ok({
    diff: Array.from({ length: n }, (_, i) => ({ product: 'gems', store: 'play', region: `R${i}`, from: 1, to: 2, currency: 'USD', change: 'change' })),
    changed: [{ store: 'play', product: 'gems' }],
    csv: '/tmp/sheet.csv',
  });
}

function start(extra: Record<string, Handler> = {}) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({ settings: { refresh: { autoRead: true } } }),
    cache_get: () => null,
    sidecar_call: (args) => (args.method === 'prices.current' ? current : args.method === 'prices.diff' ? diffOf(230) : ok({})),
    ...extra,
  });
  render(
    <DataProvider clock={new JumpClock()}>
      <DryRunPreview />
      <ToastStack />
      <PricesView app={app} tab="prices" status={status} live={null} projectId="p1" target="p1" />
    </DataProvider>,
  );
}

describe('PricesView', { timeout: 30000 }, () => {
  it('shows tiles, gaps in one currency only, and the missing products', async () => {
    start();
    await waitFor(() => expect(screen.getByText('Products x key territories')).toBeTruthy(), wait);
    const tiles = [...document.querySelectorAll('.kpi')].map((k) => [k.querySelector('.k-value')?.textContent, k.querySelector('.k-sub')?.textContent]);
    expect(tiles).toEqual([
      ['1', '4 prices read'],
      ['2', 'App Store equalized prices included'],
      ['1', '≥ 10 % apart in the same currency'],
      ['1', 'pass (Play)'],
    ]);
    const rows = [...document.querySelectorAll('[data-testid=pr-regions] tbody tr')].map((r) => [r.getAttribute('data-region'), r.className]);
    expect(rows).toEqual([
      ['US', 'tone-bad'],
      ['AR', ''],
    ]);
    expect(screen.getByText('28.6 %')).toBeTruthy();
    expect(screen.getByText('other currency')).toBeTruthy();
    expect(screen.getByText('Not on the store yet: pass (Google Play). Create them from the Catalog tab, then read again.')).toBeTruthy();
  });

  it('compares a picked sheet once, shows 200 rows and the rest as a count, and names a failed pick', async () => {
    let answer: unknown = '/tmp/sheet.csv';
    start({
      price_sheet_pick: () => {
        if (answer instanceof Error) throw answer;
        return answer;
      },
    });
    await waitFor(() => expect(screen.getByText('Products x key territories')).toBeTruthy(), wait);
    const pick = screen.getByRole('button', { name: /Compare a sheet/ });
    fireEvent.click(pick);
    await waitFor(() => expect(screen.getByText('Sheet sheet.csv against the stores')).toBeTruthy(), wait);
    await waitFor(() => expect(screen.getByText('30 more rows in the sheet')).toBeTruthy(), wait);
    expect(document.querySelectorAll('[data-testid=pr-diff] tbody tr')).toHaveLength(200);
    expect(screen.getByRole('button', { name: 'Apply 1 change' })).toBeTruthy();
    const diffs = () => host!.count('sidecar_call', (a) => a.method === 'prices.diff');
    expect(diffs()).toBe(1);
    expect(host!.calls.find((c) => c.cmd === 'sidecar_call' && c.args.method === 'prices.diff')!.args.params).toEqual({ args: { csv: '/tmp/sheet.csv' } });

    // The same sheet again reads nothing.
    fireEvent.click(pick);
    await waitFor(() => expect(host!.count('price_sheet_pick')).toBe(2), wait);
    await act(async () => {});
    expect(diffs()).toBe(1);

    answer = { message: 'a price sheet is a .csv file' };
    host!.handlers.price_sheet_pick = () => Promise.reject(answer);
    fireEvent.click(pick);
    await waitFor(() => expect(screen.getByText('Could not open the sheet')).toBeTruthy(), wait);
    expect(screen.getByText('a price sheet is a .csv file')).toBeTruthy();
  });
});

describe('sheetInFolder', () => {
  it.each([
    ['/games/g/store/prices.csv', '/games/g', 'store/prices.csv'],
    ['/games/g/store/prices.csv', '/games/g/', 'store/prices.csv'],
    ['/games/gx/prices.csv', '/games/g', null],
    ['/games/g/../x.csv', '/games/g', null],
    [null, '/games/g', null],
  ])('%s in %s', (csv, folder, rel) => {
    expect(sheetInFolder(csv, folder)).toBe(rel);
  });
});
