import { describe, expect, it } from 'vitest';
import {
  buildApps,
  bundleStem,
  countByStudio,
  filterPortfolioRows,
  groupByStudio,
  nameStem,
  pairApps,
  pairCandidates,
  setAppStudio,
  setSideIgnored,
  shortenPath,
  shortenPathsInText,
  storeTargetOf,
  unpairApps,
  type AppRecord,
} from './app-model';
import { emptyOverrides, normalizeProjects, type AccountRecord, type Overrides, type StoreAppRecord } from './normalize';

const accounts: AccountRecord[] = [
  { id: 'a1', kind: 'apple', label: 'A1', created: '', studio: 's1', profile: 'p' },
  { id: 'a2', kind: 'apple', label: 'A2', created: '', studio: null, profile: 'p' },
  { id: 'g1', kind: 'play', label: 'G1', created: '', studio: 's1', profile: 'p' },
];

const ios = (id: string, bundleId: string, name = id): StoreAppRecord => ({ store: 'ios', id, bundleId, name });
const android = (id: string, name = id): StoreAppRecord => ({ store: 'android', id, name });
const projects = normalizeProjects([
  { id: 'f1', path: '/home/u/games/harbor', name: ' Harbor ', appleAccount: 'a1', playAccount: 'g1' },
  { id: 'f2', path: '/home/u/games/kelp', name: '' },
]);

function build(overrides: Partial<Overrides> = {}, storeApps: Record<string, StoreAppRecord[]> = {}, summaries = {}) {
  return buildApps({ projects, accounts, overrides: { ...emptyOverrides(), ...overrides }, storeApps, summaries });
}

describe('stems and targets', () => {
  it.each([
    ['com.studio.game.ios', 'comstudiogame'],
    ['com.studio.game-Android', 'comstudiogame'],
    ['com.studio.gameapp', 'comstudiogameapp'],
  ])('bundleStem(%s)', (text, stem) => expect(bundleStem(text)).toBe(stem));

  it('folds names with NFKD', () => {
    expect(nameStem('Café Rush!')).toBe(nameStem('cafe  RUSH'));
    expect(nameStem('**')).toBe('');
  });

  it('writes the store target in the host form', () => {
    const target = storeTargetOf(
      { key: 'ios:a1:1', account: 'a1', store: 'ios', app: ios('1', 'com.x') },
      { key: 'android:g1:com.x', account: 'g1', store: 'android', app: android('com.x') },
    );
    expect(target).toBe('store:ios:a1:1:com.x;android:g1:com.x');
  });
});

describe('buildApps', () => {
  it('names folders, claims their store apps by summary on the own account first, and never shows them store-only', () => {
    const apps = build(
      {},
      { a1: [ios('100', 'com.x.game')], a2: [ios('200', 'com.x.game')], g1: [android('com.x.game')] },
      { f1: { apple: { bundleId: 'com.x.game' }, play: { packageName: 'com.x.game' } } },
    );
    expect(apps.map((a) => a.name)).toEqual(['Harbor', 'kelp']);
    expect(apps[0].ios?.key).toBe('ios:a1:100');
    expect(apps[0].android?.key).toBe('android:g1:com.x.game');
    expect(apps[0].studio).toBe('s1');
    expect(apps[0].pairing).toBe('folder');
  });

  it('keeps a store app linked to folder A away from folder B', () => {
    const apps = build(
      { links: [{ key: 'ios:a2:200', project: 'f2' }] },
      { a1: [], a2: [ios('200', 'com.x.game')] },
      { f1: { apple: { bundleId: 'com.x.game' } } },
    );
    expect(apps.find((a) => a.key === 'f1')?.ios).toBeNull();
    expect(apps.find((a) => a.key === 'f2')?.ios?.key).toBe('ios:a2:200');
    expect(apps).toHaveLength(2);
  });

  it('pairs store-only apps by id, close bundle, then name, honouring unpairs and manual pairs', () => {
    const store = {
      a1: [ios('1', 'com.a', 'Alpha'), ios('2', 'com.studio.game.ios', 'Beta'), ios('3', 'x.y', 'Moon Tide!'), ios('4', 'q.q', 'Solo')],
      g1: [android('com.a'), android('com.studio.game'), android('z.z', 'moon tide'), android('m.m', 'Manual')],
    };
    const apps = build({ pairs: [{ ios: 'ios:a1:4', android: 'android:g1:m.m' }] }, store);
    const storeOnly = apps.filter((a) => !a.project);
    expect(storeOnly.map((a) => [a.name, a.pairing])).toEqual([
      ['Solo', 'manual'],
      ['Alpha', 'id'],
      ['Beta', 'close'],
      ['Moon Tide!', 'name'],
    ]);
    const apart = build({ unpairs: [{ ios: 'ios:a1:1', android: 'android:g1:com.a' }] }, { a1: [ios('1', 'com.a')], g1: [android('com.a')] });
    expect(apart.filter((a) => !a.project).map((a) => a.pairing)).toEqual(['single', 'single']);
  });

  it('leaves out ignored accounts and accounts no longer listed, and marks ignored sides', () => {
    const apps = build(
      { ignored: ['account:a2', 'project:f1:ios', 'app:android:g1:solo'] },
      { a2: [ios('9', 'n.n')], gone: [ios('8', 'o.o')], g1: [android('solo')] },
    );
    expect(apps.find((a) => a.key === 'f1')).toMatchObject({ ignored: false, ignoredStores: ['ios'] });
    const solo = apps.find((a) => a.android?.key === 'android:g1:solo' || a.sideKeys.android === 'app:android:g1:solo')!;
    expect(solo.ignored).toBe(true);
    expect(apps).toHaveLength(3);
  });

  it('survives store apps of odd shapes', () => {
    const apps = buildApps({
      projects: [],
      accounts,
      overrides: emptyOverrides(),
      storeApps: { a1: [null as never, { store: 'web' } as never, ios('5', 'a.b')] },
    });
    expect(apps).toHaveLength(1);
  });
});

describe('override changers', () => {
  const folderApp = (): AppRecord => build()[0];

  it('ignores both sides of a folder app as the single project entry and splits it back', () => {
    let o = emptyOverrides();
    o = setSideIgnored(o, folderApp(), 'ios', true);
    o = setSideIgnored(o, folderApp(), 'android', true);
    expect(o.ignored).toEqual(['project:f1']);
    o = setSideIgnored(o, folderApp(), 'ios', false);
    expect(o.ignored).toEqual(['project:f1:android']);
  });

  it('pairs and unpairs', () => {
    let o = pairApps({ ...emptyOverrides(), unpairs: [{ ios: 'i', android: 'a' }], pairs: [{ ios: 'i', android: 'b' }] }, 'i', 'a');
    expect(o.pairs).toEqual([{ ios: 'i', android: 'a' }]);
    expect(o.unpairs).toEqual([]);
    o = unpairApps(o, 'i', 'a');
    expect(o).toMatchObject({ pairs: [], unpairs: [{ ios: 'i', android: 'a' }] });
  });

  it('sets the studio of an app by its folder or store keys', () => {
    const app = folderApp();
    expect(setAppStudio(emptyOverrides(), app, 's2').appStudio).toEqual([{ key: 'project:f1', studio: 's2' }]);
    expect(setAppStudio({ ...emptyOverrides(), appStudio: [{ key: 'project:f1', studio: 's2' }] }, app, null).appStudio).toEqual([]);
  });

  it('ranks pairing candidates', () => {
    const apps = build({}, { a1: [ios('1', 'com.game', 'Game')], g1: [android('org.other', 'Game'), android('zzz', 'Else')] });
    const lone = apps.find((a) => a.ios && !a.project)!;
    expect(lone.pairing).toBe('name');
    const apps2 = build({ unpairs: [{ ios: 'ios:a1:1', android: 'android:g1:org.other' }] }, {
      a1: [ios('1', 'com.game', 'Game')],
      g1: [android('org.other', 'Game'), android('zzz', 'Else')],
    });
    const lone2 = apps2.find((a) => a.ios && !a.project)!;
    expect(pairCandidates(lone2, apps2).map((a) => a.name)).toEqual(['Game', 'Else']);
  });
});

describe('portfolio rows and paths', () => {
  const apps = build({}, { a1: [ios('1', 'com.zed', 'Zed')] });
  const rows = apps.map((app, i) => ({ app, blockers: i === 1 ? 2 : 0, attention: i, updated: `2026-01-0${i + 1}` }));

  it('filters, sorts and groups', () => {
    expect(filterPortfolioRows(rows, { query: 'KELP', sort: 'name' }).map((r) => r.app.name)).toEqual(['kelp']);
    expect(filterPortfolioRows(rows, { sort: 'attention' }).map((r) => r.app.name)).toEqual(['kelp', 'Zed', 'Harbor']);
    expect(filterPortfolioRows(rows, { sort: 'recent' }).map((r) => r.app.name)).toEqual(['Zed', 'kelp', 'Harbor']);
    expect(filterPortfolioRows(rows, { studio: 'none' }).map((r) => r.app.name)).toEqual(['kelp']);
    const groups = groupByStudio(rows, [{ id: 's1', name: 'S', color: 'rose', logo: null, created: '' }]);
    expect(groups.map((g) => [g.studio?.id ?? null, g.rows.length])).toEqual([
      ['s1', 2],
      [null, 1],
    ]);
    expect(countByStudio(apps)).toEqual({ s1: 2, '': 1 });
  });

  it.each([
    ['/home/u/x', '/home/u/', '~/x'],
    ['/home/u', '/home/u', '~'],
    ['/home/user2/x', '/home/u', '/home/user2/x'],
    ['/home/u/x', null, '/home/u/x'],
  ])('shortenPath(%s, %s)', (path, home, out) => expect(shortenPath(path, home)).toBe(out));

  it('shortens paths inside text only for a home longer than one character', () => {
    expect(shortenPathsInText('at /home/u/a and /home/u/b', '/home/u')).toBe('at ~/a and ~/b');
    expect(shortenPathsInText('/x', '/')).toBe('/x');
  });
});
