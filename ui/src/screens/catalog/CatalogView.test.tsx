import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { editStore } from '../../data/edit-store';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost } from '../../data/fake-host';
import { DataProvider } from '../../data/provider';
import CatalogEditor from './CatalogEditor';
import CatalogView from './CatalogView';

// A limit, not a delay: each wait ends as soon as its condition holds.
const wait = { timeout: 10000 };
let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  editStore.clear('p1');
});

const app = { key: 'p1', target: 'p1', name: 'G', ios: null, android: null, project: { id: 'p1', path: '/g' } } as unknown as AppRecord;
const status = {
  summary: { products: 2, subscriptions: 0, productIds: ['coins', 'ios_only'], subscriptionIds: [], catalog: { ios: ['coins', 'ios_only'], android: ['coins'] } },
  app: { platforms: { ios: {}, android: {} } },
};

function start(diff: unknown, node: 'view' | 'editor' = 'view', editable: unknown = null) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({ settings: { refresh: { autoRead: true } } }),
    cache_get: () => null,
    sidecar_call: (args) => (args.method === 'catalog.diff' ? { ok: true, exitCode: 0, data: diff } : { ok: true, exitCode: 0, data: {} }),
  });
  const props = { app, tab: 'catalog' as const, status, live: null, projectId: 'p1', target: 'p1' };
  render(
    <DataProvider clock={new JumpClock()}>
      {node === 'view' ? <CatalogView {...props} /> : <CatalogEditor {...props} editable={editable} refresh={() => {}} />}
    </DataProvider>,
  );
}

describe('CatalogView', { timeout: 30000 }, () => {
  it('counts parity without store-only items, warns for them, and lists at most 12 gaps', async () => {
    const parity = Array.from({ length: 14 }, (_, i) => ({ id: 'coins', region: `R${i}`, currency: 'USD', apple: 4.99, play: i === 0 ? 6.99 : 5.99, diffPct: i === 0 ? 28.6 : 16.7 }));
    start({
      rows: [
        { id: 'coins', store: 'apple', level: 'ok', msg: 'in step' },
        { id: 'coins', store: 'play', level: 'ok', msg: 'in step' },
        { id: 'ios_only', store: 'apple', level: 'ok', msg: 'in step' },
        { id: 'legacy', store: 'apple', level: 'warn', msg: 'not in the config' },
      ],
      parity,
    });
    await waitFor(() => expect(screen.getByTestId('cat-parity').textContent).toBe('2/2'), wait);
    expect(screen.getByTestId('cat-parity').closest('.kpi')!.className).toContain('tone-warn');
    const cards = [...document.querySelectorAll('[data-testid=cat-card]')].map((c) => [
      c.getAttribute('data-id'),
      c.querySelector('.cat-config')!.textContent,
      [...c.querySelectorAll('.cat-cell')].map((x) => x.getAttribute('data-state')).join(' '),
      c.querySelector('.ds-pill')?.textContent ?? c.querySelector('.cat-card-h .muted')?.textContent,
    ]);
    expect(cards).toEqual([
      ['coins', 'Config: iOS + Android', 'ok ok', 'Δ 28.6 %'],
      ['ios_only', 'Config: iOS', 'ok na', 'None'],
      ['legacy', 'Config: Not in the config', 'warn na', 'None'],
    ]);
    expect(screen.getByText('Store only')).toBeTruthy();
    expect(document.querySelectorAll('[data-testid=cat-gaps] tbody tr')).toHaveLength(12);
  });

  it('keeps the config-only matrix when the comparison fails', async () => {
    host = null;
    start(null);
    host!.handlers.sidecar_call = () => ({ ok: false, exitCode: 1, error: 'App Store Connect: 401 unauthorized', data: null });
    await waitFor(() => expect(document.querySelectorAll('[data-testid=cat-card]')).toHaveLength(2), wait);
    await waitFor(() => expect(screen.getAllByText(/401 unauthorized/).length).toBeGreaterThan(0), wait);
    expect(screen.getByTestId('cat-parity').textContent).toBe('–');
    expect([...document.querySelectorAll('.cat-cell')].map((x) => x.getAttribute('data-state'))).toEqual(['unknown', 'unknown', 'unknown', 'na']);
  });
});

describe('CatalogEditor', { timeout: 30000 }, () => {
  const editable = {
    config: {
      products: [{ id: 'com.coins', type: 'consumable', usd: 0.99, listings: { 'en-US': { name: 'Coins', title: 'Coins!' } } }, { id: 'bad]id', usd: 1 }],
      subscriptions: [{ name: 'Plus', subscriptions: [{ id: 'plus.m', period: 'P1M', usd: 2.99 }] }],
    },
    languages: [{ id: 'en-US' }],
    files: { config: 'tidewarden.config.json' },
    play: [{}],
    apple: [{}],
  };

  it('edits title over name, refuses an id holding "]", and blocks applying while edits are unsaved', async () => {
    start(null, 'editor', editable);
    expect(screen.getByText(/holds “\]”/)).toBeTruthy();
    screen.getByText('com.coins').closest('button')!.click();
    await waitFor(() => expect(document.querySelector('[data-edit="config:products[id=com.coins].listings.en-US.title"]')).toBeTruthy(), wait);
    expect(document.querySelector('[data-edit="config:products[id=com.coins].listings.en-US.name"]')).toBeNull();
    const apply = () => [...document.querySelectorAll('.apply-panel > button')] as HTMLButtonElement[];
    expect(apply().length).toBe(5);
    expect(apply().every((b) => !b.disabled)).toBe(true);
    editStore.set('p1', { kind: 'config', path: 'products[id=com.coins].usd', value: 1.49 }, 'catalog', 0.99);
    await waitFor(() => expect(apply().every((b) => b.disabled && b.title === 'Save your edits first: the store gets what the files hold.')).toBe(true), wait);
    expect(document.querySelector('[data-item="com.coins"] .chip.warn')?.textContent).toMatch(/^1 unsaved change/);
  });
});
