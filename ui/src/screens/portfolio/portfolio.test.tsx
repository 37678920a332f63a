import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NavCtx, type NavValue, type Route } from '../../lib/routes';
import { cleanRelease, computeTiles, feedEvents, fixFirst, greetingKey, makeRow, parsePrefs, PREFS_KEY, type Release } from './model';

let fake: Record<string, unknown> = {};
vi.mock('../../data/provider', () => ({ useData: () => fake, useOptionalData: () => fake }));
vi.mock('../../data/hooks', () => ({ useReadState: () => ({ busy: false }), useReadBusy: () => false }));

const { default: PortfolioScreen } = await import('./PortfolioScreen');

const app = (key: string, name: string, o: Record<string, unknown> = {}) => ({
  key,
  target: key,
  name,
  project: { id: key, path: `/games/${name}`, name, added: '2024-01-01T00:00:00Z', missing: false, playAccount: null, appleAccount: null, tidewardenPin: null },
  ios: null,
  android: null,
  studio: null,
  pairing: 'folder',
  ignoreKeys: [key],
  ignored: false,
  ignoredStores: [],
  sideKeys: { ios: null, android: null },
  storeIcon: null,
  ...o,
});

function world(o: Record<string, unknown> = {}) {
  fake = {
    ready: true,
    apps: [],
    studios: [],
    accounts: [],
    projects: [],
    storeApps: {},
    live: null,
    portfolio: null,
    portfolioBusy: null,
    portfolioError: null,
    importBusy: false,
    sidecar: { version: '1.0.0' },
    sidecarError: null,
    statusFor: () => undefined,
    liveFor: () => undefined,
    iconFor: () => null,
    attentionItems: () => [],
    readAll: vi.fn(async () => true),
    refreshPortfolio: vi.fn(async () => true),
    schedule: vi.fn(),
    onRead: () => () => undefined,
    updateOverrides: vi.fn(),
    importApps: vi.fn(),
    ...o,
  };
}

const nav: NavValue = { route: { screen: 'portfolio' } as Route, go: vi.fn(), openPalette: vi.fn(), openWelcome: vi.fn() };
const show = () =>
  render(
    <NavCtx.Provider value={nav}>
      <PortfolioScreen />
    </NavCtx.Provider>,
  );

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('the four page states', () => {
  it('empty: only the title, the lead and the empty state with its three buttons', () => {
    world();
    show();
    expect(screen.getByText('Add your first app')).toBeTruthy();
    expect(screen.getByText('Every app in this workspace on the App Store and Google Play.')).toBeTruthy();
    for (const b of ['Add a studio and its accounts', 'Add app folder', 'Open the welcome guide']) expect(screen.getByRole('button', { name: b })).toBeTruthy();
    expect(screen.queryByText('Needs attention')).toBeNull();
  });

  it('not ready: renders with what it has and shows no empty state', () => {
    world({ ready: false });
    show();
    expect(screen.queryByText('Add your first app')).toBeNull();
  });

  it('not read: live tiles show a dash, the headline asks to read, the notice reads the stores', () => {
    world({ apps: [app('a', 'Kelp'), app('b', 'Harbor')] });
    show();
    expect(screen.getByText('Read the stores to see what is moving')).toBeTruthy();
    expect(screen.getAllByText('Read the stores to see this')).toHaveLength(3);
    fireEvent.click(screen.getByRole('button', { name: 'Read the stores' }));
    expect((fake.readAll as ReturnType<typeof vi.fn>).mock.calls).toEqual([[true]]);
    fireEvent.click(screen.getByRole('button', { name: 'Table' }));
    expect(screen.getByText('Config only: read the stores for releases')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(PREFS_KEY) as string).layout).toBe('table');
  });

  it('read: the headline counts what is moving; no match when the search leaves nothing', () => {
    const live = { release: { all: [{ store: 'android', version: '2.4.0', phase: 'rollout', fraction: 0.2, date: '2026-01-01' }] } };
    world({ apps: [app('a', 'Kelp')], live: { at: new Date().toISOString(), value: { apps: [] } }, liveFor: () => live });
    show();
    expect(screen.getByText('1 release is moving')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search apps, bundle ids, packages'), { target: { value: 'zzz' } });
    expect(screen.getByText('No app matches')).toBeTruthy();
  });
});

describe('portfolio model', () => {
  it('saved choices: other values fall back; only an explicit false turns grouping off', () => {
    expect(parsePrefs('{"sort":"size","group":0,"layout":"grid"}')).toEqual({ studio: 'all', sort: 'attention', group: true, layout: 'cards' });
    expect(parsePrefs('{"studio":"s1","sort":"name","group":false,"layout":"table"}')).toEqual({ studio: 's1', sort: 'name', group: false, layout: 'table' });
    expect(parsePrefs('not json')).toEqual(parsePrefs(null));
  });

  it.each([
    [4, 'pf.evening'],
    [5, 'pf.morning'],
    [11, 'pf.morning'],
    [12, 'pf.afternoon'],
    [17, 'pf.afternoon'],
    [18, 'pf.evening'],
  ])('greets at %i with %s', (hour, key) => expect(greetingKey(hour)).toBe(key));

  it('releases of any shape are cleaned; wrong types count as absent', () => {
    expect(cleanRelease({ store: 'ios', version: 3, phase: 7, fraction: 'x', date: null })).toMatchObject({ version: '3', phase: 'other', fraction: null, date: null });
    expect(cleanRelease({ store: 'web' })).toBeNull();
    expect(cleanRelease(null)).toBeNull();
  });

  it('feed: dated releases and folder times, newest first; fix first: blockers, then warnings, stably', () => {
    const a = app('a', 'Kelp') as never;
    const live = {
      release: {
        all: [
          { store: 'ios', version: '1.0', phase: 'live', date: '2026-01-02T00:00:00Z' },
          { store: 'android', version: '1.1', phase: 'rollout', fraction: null, date: '2026-01-03T00:00:00Z' },
          { store: 'android', version: '1.2', phase: 'draft' },
        ],
      },
    };
    const items = [
      { app: 'Kelp', projectId: 'a', tone: 'warn' as const, text: 'w1', tab: 'checks' },
      { app: 'Kelp', projectId: 'a', tone: 'bad' as const, text: 'b1', tab: 'releases' },
      { app: 'Kelp', projectId: 'a', tone: 'warn' as const, text: 'w2', tab: 'checks' },
    ];
    const row = makeRow(a, null, live, null, items);
    expect(feedEvents([row]).map((e) => [e.key, e.values.share ?? ''])).toEqual([
      ['pf.evRollout', '100%'],
      ['pf.evLive', ''],
      ['pf.evAdded', ''],
    ]);
    expect(fixFirst([row]).map((i) => i.text)).toEqual(['b1', 'w1', 'w2']);
    const tiles = computeTiles([row]);
    expect([tiles.rolling.length, tiles.rollingText, tiles.blockers, tiles.attention]).toEqual([1, '1.1 Android', 1, 3]);
    expect((row.releases as Release[]).length).toBe(3);
  });
});

describe('crash rates', () => {
  it('asks for the saved health again when a health read finishes while the screen is shown', async () => {
    const { hostApi } = await import('../../lib/host-api');
    const { readKey } = await import('../../data/rules');
    const cached = vi.spyOn(hostApi, 'cached').mockResolvedValue(null);
    const listeners = new Map<string, (event: { kind: string }) => void>();
    world({
      apps: [app('p1', 'Kelp')],
      onRead: (key: string, listener: (event: { kind: string }) => void) => {
        listeners.set(key, listener);
        return () => listeners.delete(key);
      },
    });
    vi.useFakeTimers();
    try {
      show();
      await vi.runAllTimersAsync();
      const asked = () => cached.mock.calls.filter((c) => c[0] === 'health' && c[1] === 'p1').length;
      expect(asked()).toBe(1);
      const listener = listeners.get(readKey('p1', 'health', {}))!;
      expect(listener).toBeDefined();
      await act(async () => {
        listener({ kind: 'start' });
        await vi.runAllTimersAsync();
      });
      expect(asked()).toBe(1);
      await act(async () => listener({ kind: 'done' }));
      await act(async () => {
        await vi.runAllTimersAsync();
      });
      expect(asked()).toBe(2);
    } finally {
      vi.useRealTimers();
      cached.mockRestore();
    }
  });
});

describe('store access', () => {
  it('a disabled API is named by its service, not by the type of the error detail', async () => {
    const { blockedProjects } = await import('../../data/store-errors');
    const text =
      'Google Play: GET androidpublisher/v3 -> 403 PERMISSION_DENIED: {"error":{"details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo",' +
      '"metadata":{"consumer":"projects/demo-1","service":"androidpublisher.googleapis.com"},"reason":"SERVICE_DISABLED"}]}}';
    const groups = blockedProjects([{ name: 'Kelp', errors: [text] }]);
    expect(groups.map((g) => [g.service, g.projectId])).toEqual([['androidpublisher.googleapis.com', 'demo-1']]);
  });
});
