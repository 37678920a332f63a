import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../lib/i18n';
import { PrefsContext } from '../../lib/prefs';
import { ContextMenuHost } from '../menus/ContextMenuHost';
import type { AppRecord, ShellData } from '../shell-data';

let data: Partial<ShellData>;
vi.mock('../provisional-data', () => ({
  useData: () => data,
  useReadState: () => ({ busy: false }),
  useReadBusy: () => false,
  useReaderFigures: () => data.reader,
}));
const { AppShell } = await import('../AppShell');

const app = (key: string, name: string, extra: Partial<AppRecord> = {}): AppRecord => ({
  key,
  target: key,
  name,
  project: { id: key, name, path: `/games/${key}` },
  ios: null,
  android: null,
  ignored: false,
  ignoreKeys: [`project:${key}`],
  ...extra,
});

const live = (version: string) => ({ release: { source: 'live', all: [{ store: 'ios', phase: 'live', version }] } });
const review = (version: string) => ({ release: { source: 'live', all: [{ store: 'ios', phase: 'review', version }] } });

function world(apps: AppRecord[], extra: Partial<ShellData> = {}): Partial<ShellData> {
  const status: Record<string, object> = { a: live('1.0'), b: review('2.0'), c: review('3.0') };
  return {
    apps,
    appByKey: (k) => apps.find((a) => a.key === k),
    statusFor: () => undefined,
    liveFor: (a) => (status[a.key] as never) ?? null,
    iconFor: () => null,
    projects: [],
    accounts: [{ id: 'acc', label: 'Play', kind: 'play' }],
    studios: [],
    overrides: { ignored: ['account:x'], pairs: [], unpairs: [], links: [], appStudio: [] },
    ready: true,
    reload: async () => {},
    readAll: vi.fn(async () => false),
    setFocus: () => {},
    reader: { queued: 0, running: 0, done: 0, total: 0, autoRead: true },
    sidecar: { running: true, version: '0.8.77' },
    sidecarError: null,
    attentionItems: () => [],
    toasts: [],
    toast: vi.fn(() => 'id'),
    dismiss: () => {},
    cancelJob: () => {},
    live: null,
    info: { debug: true },
    invalidate: vi.fn(async () => true),
    updateOverrides: vi.fn(async () => {}),
    ...extra,
  };
}

function mount() {
  return render(
    <PrefsContext.Provider value={{ prefs: { theme: 'system', motion: 'system', lang: 'en', onboarded: true }, update: () => {} }}>
      <ContextMenuHost>
        <AppShell onTheme={() => {}} />
      </ContextMenuHost>
    </PrefsContext.Provider>,
  );
}

beforeEach(() => {
  setLanguage('en');
  localStorage.clear();
});
afterEach(cleanup);

const rows = (c: HTMLElement) => [...c.querySelectorAll('.nav-app .side-n')].map((e) => e.textContent);

describe('Sidebar', () => {
  it('groups apps with their lines, counts, badges and footer; collapsing is saved and leaves the app order', async () => {
    data = world([app('a', 'Anchor'), app('b', 'Buoy'), app('c', 'Coral'), app('z', 'Zed', { ignored: true })]);
    const view = mount();
    const c = view.container;
    expect([...c.querySelectorAll('.side-group')].map((g) => g.getAttribute('data-group'))).toEqual(['progress', 'live']);
    expect(rows(c)).toEqual(['Buoy', 'Coral', 'Anchor']);
    expect([...c.querySelectorAll('[data-testid="side-status"]')].map((e) => e.textContent)).toEqual([
      'In review · iOS 2.0',
      'In review · iOS 3.0',
      'Live · 1.0',
    ]);
    expect(c.querySelector('#apps-label .num')?.textContent).toBe('3');
    expect(c.querySelector('.dev-pill')?.textContent).toBe('DEV');
    expect(c.querySelector('[data-testid="toggle-ignored"]')?.textContent).toBe('1 ignored · show');
    const badges = [...c.querySelectorAll('.side-ws .nav')].map((b) => [b.getAttribute('aria-label'), b.querySelector('.tag-count')?.textContent ?? null]);
    expect(badges).toEqual([
      ['Portfolio', null],
      ['App folders', null],
      ['Studios & accounts', '1'],
      ['Ignored', '2'],
      ['Dependencies', null],
      ['Settings', null],
    ]);
    expect(c.querySelector('.side-ws .nav')?.getAttribute('title')).toBe('Portfolio (Ctrl 1)');
    expect(c.querySelector('.side-foot')?.textContent).toContain('CLI 0.8.77 running');
    expect(c.querySelector('.side-foot')?.textContent).toContain('Stores not read yet');
    expect(c.querySelector('[data-testid="reader-line"]')?.textContent).toBe('Everything read');

    fireEvent.click(c.querySelector('[data-group="progress"] .side-group-head') as Element);
    expect(rows(c)).toEqual(['Anchor']);
    expect(JSON.parse(localStorage.getItem('tidewarden.side.v1') ?? '[]')).toEqual(['g:progress']);
    // Alt+Down from elsewhere opens the first app that shows.
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true }));
    });
    expect(c.querySelector('.nav-app[aria-current="page"] .side-n')?.textContent).toBe('Anchor');
    cleanup();
    const again = mount();
    expect(rows(again.container)).toEqual(['Anchor']);
  });

  it('shows ignored apps on demand, and follows a studio filter that still names a studio', () => {
    data = world([app('a', 'Anchor', { studio: 's1' }), app('b', 'Buoy'), app('z', 'Zed', { ignored: true, studio: 's1' })], {
      studios: [
        { id: 's1', name: 'One' },
        { id: 's2', name: 'Two' },
      ],
    });
    localStorage.setItem('tidewarden.side.studio.v1', 'deleted');
    const { container: c, getByText } = mount();
    expect(rows(c)).toEqual(['Buoy', 'Anchor']);
    fireEvent.click(getByText('One').closest('button') as Element);
    expect(rows(c)).toEqual(['Anchor']);
    expect(localStorage.getItem('tidewarden.side.studio.v1')).toBe('s1');
    expect(c.querySelector('#apps-label .num')?.textContent).toBe('2');
    fireEvent.click(c.querySelector('[data-testid="toggle-ignored"]') as Element);
    expect(localStorage.getItem('tidewarden.showIgnored')).toBe('1');
    expect(c.querySelector('[data-group="ignored"]')?.textContent).toContain('Zed');
    expect(c.querySelector('.nav-app.is-ignored [data-testid="side-status"]')?.textContent).toBe('Ignored');
    fireEvent.click(getByText('One').closest('button') as Element);
    expect(localStorage.getItem('tidewarden.side.studio.v1')).toBeNull();
  });

  it('opens the app menu on a right-click: reading an ignored app again is off, with its reason', async () => {
    data = world([app('a', 'Anchor'), app('z', 'Zed', { ignored: true })]);
    localStorage.setItem('tidewarden.showIgnored', '1');
    const { container: c } = mount();
    fireEvent.contextMenu(c.querySelector('.nav-app.is-ignored') as Element, { clientX: 20, clientY: 20 });
    const items = [...document.querySelectorAll('.ds-menu .ds-menu-item')];
    expect(items.map((i) => i.querySelector('.ds-menu-l')?.textContent)).toEqual([
      'Open',
      'Open tab',
      'Open folder',
      'Copy',
      'Read again from the stores',
      'Stop ignoring',
      'Show ignored apps',
    ]);
    const reread = items[4];
    expect(reread.getAttribute('aria-disabled')).toBe('true');
    expect(reread.getAttribute('title')).toBe('Ignored apps are not read');
    expect(items[6].getAttribute('role')).toBe('menuitemcheckbox');
    expect(items[6].getAttribute('aria-checked')).toBe('true');
  });
});
