import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../data/fake-host';
import { ExportRegistry, registerExports, type ExportItem } from '../data/exports/ExportMenu';
import { setLanguage } from '../lib/i18n';
import { PrefsContext, type UiPrefs } from '../lib/prefs';
import type { AppRecord, ShellData } from './shell-data';

let data: Partial<ShellData>;
vi.mock('./provisional-data', () => ({
  useData: () => data,
  useReadState: () => ({ busy: false }),
  useReadBusy: () => false,
  useReaderFigures: () => (data as { reader?: unknown }).reader,
  DataProvider: ({ children }: { children: unknown }) => children,
}));
// The top bar's Export menu takes the data layer straight from the provider.
vi.mock('../data/provider', async (original) => ({ ...(await original<object>()), useData: () => data }));
// The guide is lazy; a small stand-in is enough to see when it opens.
vi.mock('./welcome/WelcomeGuide', () => ({
  WelcomeGuide: ({ onClose }: { onClose: () => void }) => (
    <div className="wizard">
      <button onClick={onClose}>close guide</button>
    </div>
  ),
}));

const { AppShell } = await import('./AppShell');

const app = (key: string): AppRecord => ({ key, target: key, name: key, project: { id: key, name: key, path: '/' + key }, ios: null, android: null, ignored: false });

function base(extra: Partial<ShellData> = {}): Partial<ShellData> {
  return {
    apps: [],
    appByKey: () => undefined,
    statusFor: () => undefined,
    liveFor: () => null,
    iconFor: () => null,
    projects: [],
    accounts: [],
    studios: [],
    overrides: { ignored: [], pairs: [], unpairs: [], links: [], appStudio: [] },
    ready: false,
    reload: async () => {},
    readAll: async () => false,
    setFocus: vi.fn(),
    reader: { queued: 0, running: 0, done: 0, total: 0 },
    sidecar: null,
    sidecarError: null,
    attentionItems: () => [],
    toasts: [],
    dismiss: () => {},
    cancelJob: () => {},
    live: null,
    info: null,
    ...extra,
  };
}

function mount(prefs: UiPrefs, update = vi.fn()) {
  return render(
    <PrefsContext.Provider value={{ prefs, update }}>
      <AppShell onTheme={() => {}} />
    </PrefsContext.Provider>,
  );
}

const fresh: UiPrefs = { theme: 'system', motion: 'system', lang: 'en', onboarded: false };

beforeEach(() => {
  setLanguage('en');
  localStorage.clear();
});
afterEach(cleanup);

describe('AppShell', () => {
  it('opens the guide once the data is ready on an empty workspace, once, and closing stores onboarded', async () => {
    data = base();
    const update = vi.fn();
    const view = mount(fresh, update);
    await act(async () => {});
    expect(view.container.querySelector('.wizard')).toBeNull();
    data = base({ ready: true });
    view.rerender(
      <PrefsContext.Provider value={{ prefs: fresh, update }}>
        <AppShell onTheme={() => {}} />
      </PrefsContext.Provider>,
    );
    await act(async () => {});
    expect(view.container.querySelector('.wizard')).not.toBeNull();
    (view.getByText('close guide') as HTMLElement).click();
    await act(async () => {});
    expect(update).toHaveBeenCalledWith({ ...fresh, onboarded: true });
    expect(view.container.querySelector('.wizard')).toBeNull();
    // Data changes later do not open it again.
    data = base({ ready: true, studios: [] });
    view.rerender(
      <PrefsContext.Provider value={{ prefs: fresh, update }}>
        <AppShell onTheme={() => {}} />
      </PrefsContext.Provider>,
    );
    await act(async () => {});
    expect(view.container.querySelector('.wizard')).toBeNull();
  });

  it.each([
    ['one folder', { projects: [{ id: 'p', name: 'p', path: '/p' }] }, fresh],
    ['one account', { accounts: [{ id: 'a', label: 'a', kind: 'play' }] }, fresh],
    ['onboarded', {}, { ...fresh, onboarded: true }],
  ])('does not open the guide with %s', async (_, extra, prefs) => {
    data = base({ ready: true, ...extra });
    const view = mount(prefs as UiPrefs);
    await act(async () => {});
    expect(view.container.querySelector('.wizard')).toBeNull();
  });

  it('goes back to the portfolio when the open app vanished and the list is not empty', async () => {
    const apps = [app('a'), app('b')];
    data = base({ ready: true, apps, appByKey: (k: string) => apps.find((x) => x.key === k) });
    const view = render(
      <PrefsContext.Provider value={{ prefs: { ...fresh, onboarded: true }, update: vi.fn() }}>
        <AppShell onTheme={() => {}} />
      </PrefsContext.Provider>,
    );
    const main = () => view.container.querySelector('#content') as HTMLElement;
    expect(main().dataset.screen).toBe('portfolio');
    // Alt+Down opens the first app; its key goes to the reader as the focus.
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true }));
    });
    expect(main().dataset.screen).toBe('app');
    expect(data.setFocus).toHaveBeenLastCalledWith('a');
    const remaining = [app('b')];
    data = { ...data, apps: remaining, appByKey: (k: string) => remaining.find((x) => x.key === k) };
    view.rerender(
      <PrefsContext.Provider value={{ prefs: { ...fresh, onboarded: true }, update: vi.fn() }}>
        <AppShell onTheme={() => {}} />
      </PrefsContext.Provider>,
    );
    await act(async () => {});
    expect(main().dataset.screen).toBe('portfolio');
    expect(data.setFocus).toHaveBeenLastCalledWith(null);
  });

  it('lists the registered exports in the palette in registry order and runs them as the Export menu does', async () => {
    const host = installFakeHost({ export_save: () => '~/Downloads/portfolio.csv' });
    const toast = vi.fn();
    data = base({ ready: true, toast });
    const item = (id: string, label: string, extra: Partial<ExportItem> = {}): ExportItem => ({
      id,
      label,
      kind: 'csv',
      file: `${id}.csv`,
      build: () => `${id},1\n`,
      ...extra,
    });
    function Screens() {
      registerExports('portfolio', [item('portfolio-csv', 'Portfolio (CSV)'), item('changes-md', 'What changed', { kind: 'md', icon: 'list' })]);
      registerExports('prices', [item('prices-csv', 'Prices (CSV, price sheet format)', { disabled: 'Read prices first', icon: 'coins' })]);
      return null;
    }
    render(
      <PrefsContext.Provider value={{ prefs: { ...fresh, onboarded: true }, update: vi.fn() }}>
        <ExportRegistry>
          <Screens />
          <AppShell onTheme={() => {}} />
        </ExportRegistry>
      </PrefsContext.Provider>,
    );
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));
    });
    await screen.findByRole('combobox');
    // The top bar reads crumbs, the stores-read stamp, Refresh all, then the Export menu.
    const bar = [...document.querySelector('.topbar')!.children].map((el) => el.getAttribute('data-testid') ?? el.className);
    expect(bar).toEqual(['crumbs', 'spacer', 'stamp', 'refresh-all', 'export-menu']);
    // Unfiltered, the Export group holds one row per export in registry order.
    const rows = () => screen.getAllByRole('option').filter((o) => o.textContent?.startsWith('Export: '));
    expect(rows().map((o) => o.textContent)).toEqual([
      'Export: Portfolio (CSV).csv',
      'Export: What changed.md',
      'Export: Prices (CSV, price sheet format)Read prices first',
    ]);
    expect(rows()[0].previousElementSibling?.textContent).toBe('Export');
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'export' } });
    expect(rows()).toHaveLength(3);
    // A disabled export tells its reason instead of saving.
    fireEvent.click(rows()[2]);
    expect(toast).toHaveBeenLastCalledWith({ kind: 'info', title: 'Prices (CSV, price sheet format)', detail: 'Read prices first' });
    expect(host.count('export_save')).toBe(0);
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true }));
    });
    fireEvent.change(await screen.findByRole('combobox'), { target: { value: 'export portfolio' } });
    fireEvent.click(rows()[0]);
    await waitFor(() => expect(toast).toHaveBeenLastCalledWith({ kind: 'ok', title: 'Saved', detail: '~/Downloads/portfolio.csv' }));
    expect(host.calls.find((c) => c.cmd === 'export_save')?.args).toEqual({
      name: 'portfolio-csv.csv',
      kind: 'csv',
      content: 'portfolio-csv,1\n',
      personal: false,
    });
    host.uninstall();
  });
});
