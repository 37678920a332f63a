import { describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import {
  isGameApp,
  normalizeTab,
  parseRouteJson,
  parseRouteString,
  routeJson,
  sameRoute,
  sectionOf,
  sectionsOfApp,
  storeOnlyAppId,
  tabsOfApp,
  tabsOfSection,
  useNav,
  type Route,
} from './routes';

describe('normalizeTab', () => {
  it.each([
    ['release/testflight', 'testflight'],
    ['release/games', 'releases'],
    ['players/games', 'games'],
    ['players/nothing', 'reviews'],
    ['store', 'listings'],
    ['tools', 'tools'],
    ['health', 'health'],
    ['releases/anything', 'releases'],
    ['health/checks/extra', 'checks'],
    ['nonsense', 'releases'],
    ['constructor', 'releases'],
    ['', 'releases'],
    [undefined, 'releases'],
  ])('%s gives %s', (text, tab) => {
    expect(normalizeTab(text)).toBe(tab);
  });
});

describe('parseRouteString', () => {
  const keys = ['a1', 'b2', 'c3'];
  it.each<[string, Route | null]>([
    ['app:checks:2', { screen: 'app', appId: 'b2', tab: 'checks' }],
    ['app:checks', { screen: 'app', appId: 'a1', tab: 'checks' }],
    ['app:checks:', { screen: 'app', appId: 'a1', tab: 'checks' }],
    ['app:checks:0', { screen: 'app', appId: 'a1', tab: 'checks' }],
    ['app:checks:-4', { screen: 'app', appId: 'a1', tab: 'checks' }],
    ['app:checks:0.5', { screen: 'app', appId: 'a1', tab: 'checks' }],
    ['app:checks:x', { screen: 'app', appId: 'a1', tab: 'checks' }],
    ['app:store:3:extra', { screen: 'app', appId: 'c3', tab: 'listings' }],
    ['app:checks:4', null],
    ['app:checks:1.5', null],
    ['settings:updates', { screen: 'settings', section: 'updates' }],
    ['settings:', { screen: 'settings' }],
    ['accounts', { screen: 'accounts' }],
    ['portfolio:x', { screen: 'portfolio' }],
    ['app', { screen: 'app', appId: 'a1', tab: 'releases' }],
    ['nowhere', null],
    ['', null],
  ])('%s', (text, route) => {
    expect(parseRouteString(text, keys)).toEqual(route);
  });

  it('never opens an app without a key list', () => {
    expect(parseRouteString('app:checks:1', [])).toBeNull();
  });
});

describe('parseRouteJson', () => {
  it.each<[string, string, Route | null]>([
    ['an empty section stays', '{"screen":"settings","section":""}', { screen: 'settings', section: '' }],
    ['a section that is not a text is dropped', '{"screen":"accounts","section":7}', { screen: 'accounts' }],
    [
      'an app route normalises its tab',
      '{"screen":"app","appId":"p1","tab":"players/games"}',
      { screen: 'app', appId: 'p1', tab: 'games' },
    ],
    [
      'a tab that is not a text counts as absent',
      '{"screen":"app","appId":"p1","tab":5}',
      { screen: 'app', appId: 'p1', tab: 'releases' },
    ],
    ['other members are dropped', '{"screen":"portfolio","appId":"p1","x":1}', { screen: 'portfolio' }],
    ['an app route without appId', '{"screen":"app","tab":"checks"}', null],
    ['an app route with an empty appId', '{"screen":"app","appId":""}', null],
    ['an appId that is not a text', '{"screen":"app","appId":3}', null],
    ['an unknown screen', '{"screen":"nowhere"}', null],
    ['an array', '["settings"]', null],
    ['null', 'null', null],
    ['a number', '12', null],
    ['a text', '"settings"', null],
    ['text that is not JSON', 'settings', null],
  ])('%s', (_, text, route) => {
    expect(parseRouteJson(text)).toEqual(route);
  });

  it('reads back the JSON form of every kind of route', () => {
    const routes: Route[] = [
      { screen: 'portfolio' },
      { screen: 'app', appId: 'store:ios:a:1:x.y', tab: 'reviews' },
      { screen: 'settings', section: 'updates' },
      { screen: 'ignored' },
    ];
    for (const route of routes) expect(parseRouteJson(routeJson(route))).toEqual(route);
  });
});

describe('routeJson and sameRoute', () => {
  it('writes members in the declared order', () => {
    expect(routeJson({ tab: 'art', appId: 'p', screen: 'app' } as Route)).toBe(
      '{"screen":"app","appId":"p","tab":"art"}',
    );
    const accounts = { section: 'x', screen: 'accounts' } as Route;
    expect(routeJson(accounts)).toBe('{"screen":"accounts","section":"x"}');
  });

  it('compares the JSON texts, member order included', () => {
    expect(sameRoute({ screen: 'settings', section: 'a' }, { screen: 'settings', section: 'a' })).toBe(true);
    expect(sameRoute({ screen: 'settings', section: 'a' }, { screen: 'settings' })).toBe(false);
    const reordered = { tab: 'art', screen: 'app', appId: 'p' } as Route;
    expect(sameRoute({ screen: 'app', appId: 'p', tab: 'art' }, reordered)).toBe(false);
  });
});

describe('app model', () => {
  it('gives a folder game all 13 tabs and five sections', () => {
    expect(tabsOfApp(true, true)).toHaveLength(13);
    expect(sectionsOfApp(true, true)).toEqual(['release', 'store', 'revenue', 'players', 'health']);
    expect(tabsOfSection('players', true, true)).toEqual(['reviews', 'games']);
  });

  it('gives a folder app that is no game 12 tabs', () => {
    expect(tabsOfApp(true)).not.toContain('games');
    expect(tabsOfApp(true)).toHaveLength(12);
    expect(tabsOfSection('players', true)).toEqual(['reviews']);
  });

  it('gives a store-only app its 7 tabs and no revenue section, game or not', () => {
    expect(tabsOfApp(false, true)).toEqual([
      'releases',
      'testflight',
      'listings',
      'art',
      'reviews',
      'health',
      'growth',
    ]);
    expect(sectionsOfApp(false, true)).toEqual(['release', 'store', 'players', 'health']);
    expect(tabsOfSection('revenue', false)).toEqual([]);
  });

  it.each([
    ['games', 'players'],
    ['growth', 'health'],
    ['appinfo', 'store'],
    ['nothing', 'release'],
  ])('sectionOf(%s) is %s', (tab, section) => {
    expect(sectionOf(tab)).toBe(section);
  });

  it.each([
    ['no summary', undefined, false],
    ['profile game', { profile: 'game' }, true],
    ['profile app', { profile: 'app' }, false],
    ['game data', { games: { leaderboards: [] } }, true],
    ['game data of zero', { games: 0 }, false],
    ['game data of false', { games: false }, false],
    ['game data of an empty text', { games: '' }, false],
    ['game data of null', { games: null }, false],
    ['a game category on Google Play', { playRelease: { category: 'Role Playing' } }, true],
    ['another category', { playRelease: { category: 'Productivity' } }, false],
  ])('isGameApp with %s', (_, summary, expected) => {
    expect(isGameApp(summary)).toBe(expected);
  });

  it('keys a store-only app by its App Store part, then its Google Play part', () => {
    const ios = { account: 'a1', appId: '123', bundleId: 'com.x.game' };
    const android = { account: 'b2', package: 'com.x.game' };
    expect(storeOnlyAppId(ios, android)).toBe('store:ios:a1:123:com.x.game;android:b2:com.x.game');
    expect(storeOnlyAppId(null, android)).toBe('store:android:b2:com.x.game');
    expect(storeOnlyAppId(ios)).toBe('store:ios:a1:123:com.x.game');
  });
});

it('useNav fails outside its provider', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => renderHook(() => useNav())).toThrow('useNav outside NavCtx');
  vi.restoreAllMocks();
});
