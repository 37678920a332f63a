import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { setLanguage } from '../lib/i18n';
import type { Route } from '../lib/routes';
import { keyAction, type KeyState } from './keys';
import { buildCommands, fuzzyScore, rankCommands, type PaletteCommand } from './palette/commands';
import { emptyOverrides } from './overrides';
import type { AppRecord, ShellData } from './shell-data';
import { appOrder, effectiveStudioFilter, sidebarGroups, sidebarStatus, stepTarget, type StatusInput } from './sidebar/model';
import { crumbsOf } from './Crumbs';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

describe('fuzzyScore', () => {
  it.each<[string, string, number]>([
    ['ab', 'ab', 10.98],
    ['ab', 'a-b', 9.97],
    ['ab', 'ba', -1],
    ['', 'anything', 0],
    ['   ', 'anything', 0],
    [' AB ', 'ab', 10.98],
    ['k', 'Kelp', 5.96],
    ['rush', 'Kelp Forest Rush', 9.84],
  ])('%j in %j', (query, target, score) => {
    expect(fuzzyScore(query, target)).toBeCloseTo(score, 6);
  });
  it('never throws on regex characters or characters above U+FFFF', () => {
    for (const q of ['.*', '(', '[a-', '\\', '\u{1F600}', '\u{1F600}x']) {
      expect(() => fuzzyScore(q, 'a \u{1F600} x (y)')).not.toThrow();
    }
    expect(fuzzyScore('\u{1F600}x', 'a \u{1F600}x')).toBeGreaterThan(0);
  });
});

const cmd = (id: string, title: string, keywords = '', group = 'G'): PaletteCommand => ({ id, group, title, keywords, run: () => {} });

describe('rankCommands', () => {
  const list = [cmd('a', 'Settings'), cmd('b', 'Set up', 'settings'), cmd('c', 'Read the stores'), cmd('d', 'Setup')];
  it('keeps the list with headings order for an empty query and ranks stably otherwise', () => {
    expect(rankCommands(list, ' ').map((c) => c.id)).toEqual(['a', 'b', 'c', 'd']);
    expect(rankCommands(list, 'set').map((c) => c.id)).toEqual(['d', 'b', 'a']);
    expect(rankCommands(list, 'zz')).toEqual([]);
  });
  it('counts a keyword match one point below a title match', () => {
    const [k] = rankCommands([cmd('k', 'Zed', 'theme')], 'theme');
    expect(k.id).toBe('k');
    expect(fuzzyScore('theme', 'G Zed theme') - 1).toBeLessThan(fuzzyScore('theme', 'theme'));
  });
});

describe('sidebarStatus', () => {
  const base: StatusInput = { att: [], all: [], read: false, missing: false, storeOnly: false };
  const r = (store: string, phase: string, version?: string, fraction?: number | null) => ({ store, phase, version, fraction });
  it.each<[string, Partial<StatusInput>, string, string, string]>([
    ['missing folder', { missing: true, all: [r('ios', 'rejected', '1.0')] }, 'attention', 'Folder missing', 'bad'],
    ['rejected before rollout', { all: [r('android', 'rollout', '2.0', 0.5), r('ios', 'rejected', '1.2')] }, 'attention', 'Rejected · iOS 1.2', 'bad'],
    ['halted', { all: [r('android', 'halted', '2.0', 0.2)] }, 'attention', 'Halted · Play 2.0', 'bad'],
    ['one blocker', { att: [{ tone: 'bad' }], all: [r('ios', 'live', '1')] }, 'attention', '1 blocker', 'bad'],
    ['rollout at a quarter', { all: [r('android', 'rollout', '2.0', 0.25)] }, 'progress', 'Rollout 25 % · Play 2.0', 'info'],
    ['rollout at 1 is live', { all: [r('android', 'rollout', '2.0', 1)] }, 'live', 'Live · 2.0', 'ok'],
    ['review', { all: [r('ios', 'review', '1.3'), r('ios', 'live', '1.2')] }, 'progress', 'In review · iOS 1.3', 'info'],
    ['approved', { all: [r('ios', 'approved')] }, 'progress', 'Approved · iOS', 'info'],
    ['draft', { all: [r('android', 'testing', '0.9')] }, 'progress', 'Draft · Play 0.9', 'neutral'],
    ['same version once', { all: [r('ios', 'live', '1.2'), r('android', 'live', '1.2')] }, 'live', 'Live · 1.2', 'ok'],
    ['two versions', { all: [r('ios', 'live', '1.2'), r('android', 'released', '1.3')] }, 'live', 'Live · 1.2 / 1.3', 'ok'],
    ['live with warnings', { att: [{ tone: 'warn' }, { tone: 'warn' }], all: [r('ios', 'live', '1')] }, 'live', 'Live · 1 · 2 warnings', 'warn'],
    ['read, nothing on a store', { read: true }, 'draft', 'No store version yet', 'neutral'],
    ['read with a warning', { read: true, att: [{ tone: 'warn' }] }, 'draft', '1 warning', 'warn'],
    ['store only, never read', { storeOnly: true }, 'live', 'Store only · not read yet', 'neutral'],
    ['never read', {}, 'draft', 'Not read yet', 'neutral'],
  ])('%s', (_, input, group, text, tone) => {
    expect(sidebarStatus({ ...base, ...input } as StatusInput)).toEqual({ group, text, tone });
  });
});

function app(key: string, name: string, extra: Partial<AppRecord> = {}): AppRecord {
  return { key, target: key, name, project: { id: key, name, path: `/p/${key}` }, ios: null, android: null, ignored: false, ...extra };
}

function fakeData(apps: AppRecord[], extra: Partial<ShellData> = {}): ShellData {
  return {
    apps,
    appByKey: (k) => apps.find((a) => a.key === k),
    statusFor: () => undefined,
    liveFor: () => null,
    statusOf: () => undefined,
    iconFor: () => null,
    projects: [],
    accounts: [],
    studios: [],
    overrides: emptyOverrides(),
    settings: null,
    icons: {},
    info: null,
    ready: true,
    reload: async () => {},
    readAll: async () => false,
    refreshPortfolio: async () => false,
    portfolioBusy: null,
    live: null,
    importApps: async () => false,
    invalidate: async () => false,
    setFocus: () => {},
    reader: { queued: 0, running: 0, done: 0, total: 0 },
    sidecar: null,
    sidecarError: null,
    attentionItems: () => [],
    consoleLink: () => 'https://play.google.com/console',
    updateOverrides: async () => {},
    toasts: [],
    toast: () => 'id',
    updateToast: () => {},
    dismiss: () => {},
    cancelJob: () => {},
    ...extra,
  };
}

describe('groups and stepping', () => {
  const apps = [
    app('c', 'Coral', { studio: 's1' }),
    app('a', 'Anchor'),
    app('b', 'Buoy', { ignored: true }),
    app('d', 'Drift', { studio: 's1' }),
  ];
  const data = fakeData(apps, { studios: [{ id: 's1', name: 'One' }, { id: 's2', name: 'Two' }] });
  const live = new Set(['c']);
  const statusOf = (a: AppRecord) =>
    live.has(a.key) ? ({ group: 'live', text: 'Live', tone: 'ok' } as const) : ({ group: 'draft', text: 'x', tone: 'neutral' } as const);
  it('orders groups and rows, adds ignored apps only when shown, and follows the studio filter', () => {
    const groups = sidebarGroups(data, false, null, statusOf);
    expect(groups.map((g) => [g.id, g.rows.map((r) => r.app.key)])).toEqual([
      ['live', ['c']],
      ['draft', ['a', 'd']],
    ]);
    expect(sidebarGroups(data, true, 's2', statusOf).map((g) => [g.id, g.rows.length])).toEqual([['ignored', 0]]);
    expect(sidebarGroups(data, false, 'none', statusOf).map((g) => g.rows.map((r) => r.app.key))).toEqual([['a']]);
    expect(effectiveStudioFilter('gone', ['s1'])).toBeNull();
    expect(effectiveStudioFilter('none', [])).toBe('none');
  });
  it('steps through the order with wrap-around, leaving collapsed groups out', () => {
    const order = appOrder(sidebarGroups(data, false, null, statusOf), ['g:live']);
    expect(order.map((a) => a.key)).toEqual(['a', 'd']);
    const at = (appId: string): Route => ({ screen: 'app', appId, tab: 'releases' });
    expect(stepTarget(order, at('d'), 1)?.key).toBe('a');
    expect(stepTarget(order, at('a'), -1)?.key).toBe('d');
    expect(stepTarget(order, { screen: 'settings' }, 1)?.key).toBe('a');
    expect(stepTarget(order, { screen: 'settings' }, -1)?.key).toBe('d');
    expect(stepTarget([], { screen: 'settings' }, 1)).toBeNull();
  });
});

describe('keyboard', () => {
  const field = document.createElement('input');
  const button = document.createElement('button');
  const press = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey', boolean>> = {}) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    ...mods,
  });
  const appState = (extra: Partial<KeyState> = {}): KeyState => ({
    route: { screen: 'app', appId: 'a', tab: 'checks' },
    openApp: { hasFolder: true, isGame: false },
    overlay: false,
    menuOrDialog: false,
    focus: button,
    ...extra,
  });
  it.each<[string, ReturnType<typeof press>, Partial<KeyState>, unknown]>([
    ['Mod+K always', press('K', { ctrlKey: true }), { overlay: true, focus: field }, { kind: 'palette' }],
    ['Meta+k', press('k', { metaKey: true }), {}, { kind: 'palette' }],
    ['Mod+Shift+K is not the palette', press('K', { ctrlKey: true, shiftKey: true }), {}, null],
    ['Mod+2 in a field', press('2', { ctrlKey: true }), { focus: field }, { kind: 'go', route: { screen: 'apps' } }],
    ['Mod+6', press('6', { metaKey: true }), {}, { kind: 'go', route: { screen: 'settings' } }],
    ['Mod+7 is nothing', press('7', { ctrlKey: true }), {}, null],
    ['others quiet under the palette', press('2', { ctrlKey: true }), { overlay: true }, null],
    ['others quiet under a dialog', press('2', { ctrlKey: true }), { menuOrDialog: true }, null],
    ['Alt+Down', press('ArrowDown', { altKey: true }), {}, { kind: 'step', direction: 1 }],
    ['Alt+Up in a field', press('ArrowUp', { altKey: true }), { focus: field }, null],
    ['3 on a button', press('3'), {}, { kind: 'go', route: { screen: 'app', appId: 'a', tab: 'catalog' } }],
    ['3 in a field', press('3'), { focus: field }, null],
    ['6 beyond the sections', press('6'), {}, null],
    ['3 off the app screen', press('3'), { route: { screen: 'portfolio' }, openApp: null }, null],
    ['Mod+Shift+] wraps', press(']', { ctrlKey: true, shiftKey: true }), {}, { kind: 'go', route: { screen: 'app', appId: 'a', tab: 'releases' } }],
    ['Mod+{', press('{', { ctrlKey: true, shiftKey: true }), { focus: field }, { kind: 'go', route: { screen: 'app', appId: 'a', tab: 'reviews' } }],
  ])('%s', (_, event, state, action) => {
    expect(keyAction(event, appState(state))).toEqual(action);
  });
});

describe('crumbs and palette commands', () => {
  it('names the app, its section and, for sections of several tabs, the tab', () => {
    const data = fakeData([app('a', 'Anchor')]);
    const labels = (route: Route, a: AppRecord | null) => crumbsOf(route, a, data).map((c) => c.label);
    expect(labels({ screen: 'app', appId: 'a', tab: 'art' }, data.apps[0])).toEqual(['Portfolio', 'Anchor', 'Store page', 'Store art']);
    expect(labels({ screen: 'app', appId: 'a', tab: 'reviews' }, data.apps[0])).toEqual(['Portfolio', 'Anchor', 'Players']);
    expect(labels({ screen: 'settings', section: 'updates' }, null)).toEqual(['Workspace', 'Settings']);
    expect(labels({ screen: 'portfolio' }, null)).toEqual(['Portfolio']);
  });

  it('lists commands in order, without app groups when no app is open, and walks the app menu', () => {
    const folder = app('p1', 'Harbor Lights', {
      ios: { key: 'ios:acc:1', account: 'acc', app: { id: '6450112233', bundleId: 'com.tidewarden.demo.harborlights' } },
      android: { key: 'android:acc2:com.h', account: 'acc2', app: { packageName: 'com.tidewarden.demo.harborlights' } },
      sideKeys: { ios: 'project:p1:ios', android: 'project:p1:android' },
      ignoreKeys: ['project:p1'],
    });
    const data = fakeData([folder]);
    const nav = { route: { screen: 'portfolio' } as Route, go: vi.fn(), openPalette: vi.fn(), openWelcome: vi.fn() };
    const base = {
      data,
      nav,
      openApp: null,
      stepApp: vi.fn(),
      exports: [],
      runExport: vi.fn(),
      showIgnored: false,
      prefs: { theme: 'system' as const, motion: 'system' as const, lang: 'system' as const, onboarded: false },
      updatePrefs: vi.fn(),
      onTheme: vi.fn(),
    };
    const plain = buildCommands(base).map((c) => c.id);
    expect(plain.slice(0, 9)).toEqual([
      'app-p1',
      'go-next-app',
      'go-prev-app',
      'go-portfolio',
      'go-apps',
      'go-accounts',
      'go-ignored',
      'go-dependencies',
      'go-settings',
    ]);
    expect(plain.some((id) => id.startsWith('sec-') || id.startsWith('appcmd-') || id === 'act-prices')).toBe(false);
    expect(plain.slice(-3)).toEqual(['act-density', 'act-theme', 'act-welcome']);

    const open = buildCommands({ ...base, nav: { ...nav, route: { screen: 'app', appId: 'p1', tab: 'releases' } }, openApp: folder });
    const titles = open.filter((c) => c.id.startsWith('appcmd-')).map((c) => c.title);
    expect(titles).toEqual([
      'Open in console · App Store Connect',
      'Open in console · Google Play Console',
      'Open folder',
      'Copy · Name',
      'Copy · Bundle id',
      'Copy · Package name',
      'Copy · App Store Connect app id',
      'Copy · Copy path',
      'Read again from the stores',
      'Ignore · Ignore',
      'Ignore · Ignore App Store',
      'Ignore · Ignore Google Play',
      'Show ignored apps',
    ]);
    expect(open.find((c) => c.title === 'Copy · Bundle id')?.hint).toBe('com.tidewarden.demo.harborlights');
    expect(open.filter((c) => c.id.startsWith('sec-')).map((c) => c.hint)).toEqual(['1', '2', '3', '4', '5']);
    open.find((c) => c.id === 'act-density')?.run();
    expect(base.updatePrefs).toHaveBeenCalledWith(expect.objectContaining({ density: 'compact' }));
    const ignored = buildCommands({ ...base, openApp: { ...folder, ignored: true } });
    expect(ignored.some((c) => c.title === 'Read again from the stores')).toBe(false);
  });

  it('works in Turkish too: the app menu walk compares translated labels', () => {
    setLanguage('tr');
    const folder = app('p1', 'Harbor Lights');
    const data = fakeData([folder]);
    const nav = { route: { screen: 'app', appId: 'p1', tab: 'releases' } as Route, go: vi.fn(), openPalette: vi.fn(), openWelcome: vi.fn() };
    const list = buildCommands({
      data,
      nav,
      openApp: folder,
      stepApp: vi.fn(),
      exports: [],
      runExport: vi.fn(),
      showIgnored: false,
      prefs: { theme: 'system', motion: 'system', lang: 'tr', onboarded: true },
      updatePrefs: vi.fn(),
      onTheme: vi.fn(),
    });
    const titles = list.filter((c) => c.id.startsWith('appcmd-')).map((c) => c.title);
    expect(titles.length).toBeGreaterThan(0);
    expect(titles.some((t) => t === 'Aç' || t.startsWith('Sekme'))).toBe(false);
  });
});
