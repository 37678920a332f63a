// "Read again from the stores" through the real provider, with the screens that follow an app's
// reads mounted: every read of the app runs again exactly once, whether the views that listen to
// a key read it themselves, only follow its answers, or both.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContextMenuHost } from '../app/menus/ContextMenuHost';
import { NavCtx, type NavValue, type Route } from '../lib/routes';
import PortfolioScreen from '../screens/portfolio/PortfolioScreen';
import HealthView from '../screens/health/HealthView';
import { JumpClock } from './fake-clock';
import { minutesAgo, saved, type FakeHost } from './fake-host';
import { entry, world as oneAppWorld } from './one-app-world';
import { useRead, useSavedRead } from './hooks';
import { DataProvider, useData, type DataValue } from './provider';
import { appReads } from './rules';

vi.mock('../app/dialogs/DryRunPreview', () => ({ requestDryRunPreview: vi.fn(async () => true) }));

const health = (rate: number) => ({ play: { crash: [{ date: '2026-01-01', values: { userPerceivedCrashRate: rate }, dims: {} }] } });
const METHODS = appReads({ folder: true, ios: true, android: true }).map((r) => r.method);

let host: FakeHost | null = null;
let latest: DataValue | null = null;

afterEach(async () => {
  if (latest) {
    const { scheduler } = latest;
    await waitFor(() => expect(scheduler.stats().queued + scheduler.stats().running).toBe(0));
  }
  latest = null;
  cleanup();
  host?.uninstall();
  host = null;
  localStorage.clear();
});

// Every read has a fresh saved copy, so only the re-read itself reaches the stores; the host
// saves what a health read answers, as the real one does.
function world() {
  let savedHealth = saved(health(0.005), minutesAgo(1));
  host = oneAppWorld(
    {
      sidecar_call: (a) => {
        if (a.method === 'health') {
          savedHealth = saved(health(0.02), minutesAgo(0));
          return savedHealth.value;
        }
        return { ok: true, outcome: 'ok', exitCode: 0, data: { method: a.method } };
      },
    },
    {
      autoRead: false,
      cached: (a) =>
        a.method === 'portfolio.status'
          ? { value: { apps: [entry], at: minutesAgo(1) }, at: minutesAgo(1) }
          : a.method === 'health'
            ? savedHealth
            : saved({}, minutesAgo(1)),
    },
  );
  return host;
}

function Probe() {
  latest = useData();
  return null;
}

function HealthTab() {
  const app = useData().apps.find((a) => a.target === 'f1');
  return app ? <HealthView app={app} tab="health" status={null} live={null} projectId="f1" target="f1" /> : null;
}

// The app page's release section follows the checks' saved answer without reading it.
function FollowsValidate() {
  useSavedRead('f1', 'validate');
  return null;
}

// The checks tab reads the key while the page above it follows the same key.
function ReadsAndFollowsValidate() {
  useSavedRead('f1', 'validate');
  useRead('f1', 'validate', { network: true });
  return null;
}

const nav: NavValue = { route: { screen: 'portfolio' } as Route, go: vi.fn(), openPalette: vi.fn(), openWelcome: vi.fn() };

function mount(view: ReactNode) {
  render(
    <DataProvider clock={new JumpClock()}>
      <NavCtx.Provider value={nav}>
        <ContextMenuHost>
          <Probe />
          {view}
        </ContextMenuHost>
      </NavCtx.Provider>
    </DataProvider>,
  );
}

const readsOf = (h: FakeHost, method: string) => h.count('sidecar_call', (a) => a.projectId === 'f1' && a.method === method);

async function settled() {
  await waitFor(() => {
    const stats = latest!.scheduler.stats();
    expect(stats.queued + stats.running).toBe(0);
    expect(latest!.registry.state({ tags: ['all', 'portfolio-check'] }).busy).toBe(false);
  });
}

async function readAgainFromCardMenu() {
  fireEvent.contextMenu(await screen.findByTestId('pf-card'), { clientX: 20, clientY: 20 });
  const item = [...document.querySelectorAll('.ds-menu .ds-menu-item')].find((i) => i.textContent?.includes('Read again from the stores'));
  expect(item).toBeTruthy();
  fireEvent.click(item!);
}

describe('reading an app again from the stores', () => {
  it.each([
    ['the Portfolio, whose cards only follow the health reads', <PortfolioScreen key="p" />, 'menu'],
    ['the Health tab, which reads health itself', <HealthTab key="h" />, 'invalidate'],
    ['a page that only follows the checks', <FollowsValidate key="f" />, 'invalidate'],
    ['a tab that reads the checks under a page that follows them', <ReadsAndFollowsValidate key="r" />, 'invalidate'],
  ] as const)('with %s mounted reads every read of the app once', async (_name, view, how) => {
    const h = world();
    mount(view);
    await waitFor(() => expect(latest?.ready).toBe(true));
    await waitFor(() => expect(latest!.apps.find((a) => a.target === 'f1')).toBeTruthy());
    await settled();
    const before = new Map(METHODS.map((m) => [m, readsOf(h, m)]));
    if (how === 'menu') await readAgainFromCardMenu();
    else act(() => latest!.invalidate('f1'));
    // The menu runs its entry once it has closed: wait for the reads to begin, then to end.
    await waitFor(() => expect(readsOf(h, 'apple.status')).toBeGreaterThan(before.get('apple.status')!));
    await settled();
    expect(Object.fromEntries(METHODS.map((m) => [m, readsOf(h, m) - before.get(m)!]))).toEqual(Object.fromEntries(METHODS.map((m) => [m, 1])));
  });

  it('the Portfolio card shows the crash rate of the new health read', async () => {
    world();
    mount(<PortfolioScreen />);
    const card = await screen.findByTestId('pf-card');
    await waitFor(() => expect(card.querySelector('.pf-health .num')?.textContent).toBe('0.50%'));
    await readAgainFromCardMenu();
    await waitFor(() => expect(card.querySelector('.pf-health .num')?.textContent).toBe('2.00%'));
  });
});
