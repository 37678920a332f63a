// Where the main window is: the route record, the model of an app's sections and tabs, the
// text and JSON forms that arrive from the host, and the navigation context.
import { createContext, useContext } from 'react';

export const appTabs = [
  'releases',
  'testflight',
  'listings',
  'art',
  'appinfo',
  'catalog',
  'prices',
  'reviews',
  'games',
  'health',
  'growth',
  'checks',
  'tools',
] as const;
export type AppTab = (typeof appTabs)[number];

export const appSections = ['release', 'store', 'revenue', 'players', 'health'] as const;
export type AppSection = (typeof appSections)[number];

export const sectionTabs: Readonly<Record<AppSection, readonly AppTab[]>> = {
  release: ['releases', 'testflight'],
  store: ['listings', 'art', 'appinfo'],
  revenue: ['catalog', 'prices'],
  players: ['reviews', 'games'],
  health: ['health', 'growth', 'checks', 'tools'],
};

export const sectionLabels: Readonly<Record<AppSection, string>> = {
  release: 'sec.release',
  store: 'sec.store',
  revenue: 'sec.revenue',
  players: 'sec.players',
  health: 'sec.health',
};

export const sectionIcons = {
  release: 'rocket',
  store: 'image',
  revenue: 'coins',
  players: 'users',
  health: 'activity',
} as const satisfies Record<AppSection, string>;

export const tabLabels = Object.fromEntries(appTabs.map((tab) => [tab, `tab.${tab}`])) as Readonly<
  Record<AppTab, string>
>;

export const tabIcons = {
  releases: 'rocket',
  testflight: 'plane',
  listings: 'text',
  art: 'grid',
  appinfo: 'clipboard',
  catalog: 'tag',
  prices: 'coins',
  reviews: 'message',
  games: 'sparkle',
  health: 'activity',
  growth: 'chart',
  checks: 'shield',
  tools: 'sliders',
} as const satisfies Record<AppTab, string>;

/** The tabs of an app that has no app folder. */
export const storeOnlyTabs: readonly AppTab[] = [
  'releases',
  'testflight',
  'listings',
  'art',
  'reviews',
  'health',
  'growth',
];

export const gameCategories: readonly string[] = [
  'Action',
  'Adventure',
  'Arcade',
  'Board',
  'Card',
  'Casino',
  'Casual',
  'Educational',
  'Music',
  'Puzzle',
  'Racing',
  'Role Playing',
  'Simulation',
  'Sports',
  'Strategy',
  'Trivia',
  'Word',
];

export const workspaceScreens = ['apps', 'accounts', 'ignored', 'dependencies', 'settings'] as const;
export type WorkspaceScreen = (typeof workspaceScreens)[number];
export type Screen = 'portfolio' | WorkspaceScreen;

/** The screens in shortcut and palette order, with their label keys and icons. */
export const screens = [
  { screen: 'portfolio', label: 'nav.portfolio', icon: 'portfolio' },
  { screen: 'apps', label: 'nav.apps', icon: 'folder' },
  { screen: 'accounts', label: 'nav.accounts', icon: 'building' },
  { screen: 'ignored', label: 'nav.ignored', icon: 'eyeOff' },
  { screen: 'dependencies', label: 'nav.dependencies', icon: 'package' },
  { screen: 'settings', label: 'nav.settings', icon: 'settings' },
] as const satisfies readonly { screen: Screen; label: string; icon: string }[];

export type PortfolioRoute = { screen: 'portfolio' };
export type AppRoute = { screen: 'app'; appId: string; tab: AppTab };
export type WorkspaceRoute = { screen: WorkspaceScreen; section?: string };
export type Route = PortfolioRoute | AppRoute | WorkspaceRoute;

const isTab = (text: string): text is AppTab => (appTabs as readonly string[]).includes(text);
const isSection = (text: string): text is AppSection => (appSections as readonly string[]).includes(text);
const isWorkspaceScreen = (text: string): text is WorkspaceScreen =>
  (workspaceScreens as readonly string[]).includes(text);

export function sectionOf(tab: string): AppSection {
  return appSections.find((section) => sectionTabs[section].includes(tab as AppTab)) ?? 'release';
}

export function tabsOfApp(hasFolder: boolean, isGame = false): AppTab[] {
  if (!hasFolder) return [...storeOnlyTabs];
  return appTabs.filter((tab) => tab !== 'games' || isGame);
}

export function sectionsOfApp(hasFolder: boolean, isGame = false): AppSection[] {
  const tabs = tabsOfApp(hasFolder, isGame);
  return appSections.filter((section) => sectionTabs[section].some((tab) => tabs.includes(tab)));
}

export function tabsOfSection(section: AppSection, hasFolder: boolean, isGame = false): AppTab[] {
  const tabs = tabsOfApp(hasFolder, isGame);
  return sectionTabs[section].filter((tab) => tabs.includes(tab));
}

/** What `isGameApp` reads of an app folder's portfolio status summary. */
export interface GameSummary {
  profile?: unknown;
  games?: unknown;
  playRelease?: { category?: unknown } | null;
}

export function isGameApp(summary: GameSummary | null | undefined): boolean {
  if (!summary) return false;
  if (summary.profile === 'game') return true;
  const games = summary.games;
  if (games !== undefined && games !== null && games !== false && games !== 0 && games !== '') return true;
  const category = summary.playRelease?.category;
  return typeof category === 'string' && gameCategories.includes(category);
}

export interface IosStoreApp {
  account: string;
  appId: string;
  bundleId: string;
}
export interface AndroidStoreApp {
  account: string;
  package: string;
}

/** The key (and host target) of an app without an app folder. */
export function storeOnlyAppId(ios?: IosStoreApp | null, android?: AndroidStoreApp | null): string {
  const parts: string[] = [];
  if (ios) parts.push(`ios:${ios.account}:${ios.appId}:${ios.bundleId}`);
  if (android) parts.push(`android:${android.account}:${android.package}`);
  return `store:${parts.join(';')}`;
}

/** The tab named by a route that came from outside; unknown texts fall back to a real tab. */
export function normalizeTab(text: string | null | undefined): AppTab {
  if (!text) return 'releases';
  const [first, second = ''] = text.split('/');
  if (second !== '' && isSection(first) && sectionTabs[first].includes(second as AppTab)) {
    return second as AppTab;
  }
  if (isTab(first)) return first;
  if (isSection(first)) return sectionTabs[first][0];
  return 'releases';
}

/**
 * The text form: "portfolio", a workspace screen with an optional ":" and section, or "app:",
 * a tab text, ":" and a 1-based number into `appKeys`. Null when the text names no route.
 */
export function parseRouteString(text: string, appKeys: readonly string[]): Route | null {
  const [screen, second = '', third] = text.split(':');
  let n = third === undefined || third === '' ? 1 : Number(third);
  if (Number.isNaN(n) || n === 0) n = 1;
  const position = Math.max(0, n - 1);
  const appKey = Number.isInteger(position) && position < appKeys.length ? appKeys[position] : undefined;
  if (screen === 'app' && appKey !== undefined) {
    return { screen: 'app', appId: appKey, tab: normalizeTab(second) };
  }
  if (screen === 'portfolio') return { screen: 'portfolio' };
  if (isWorkspaceScreen(screen)) return second === '' ? { screen } : { screen, section: second };
  return null;
}

/** The JSON form as the host hands it back; members other than the route's own are dropped. */
export function parseRouteJson(text: string): Route | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const member = (name: string): unknown =>
    Object.hasOwn(value as object, name) ? (value as Record<string, unknown>)[name] : undefined;
  const screen = member('screen');
  if (screen === 'portfolio') return { screen: 'portfolio' };
  if (screen === 'app') {
    const appId = member('appId');
    if (typeof appId !== 'string' || appId === '') return null;
    const tab = member('tab');
    return { screen: 'app', appId, tab: normalizeTab(typeof tab === 'string' ? tab : undefined) };
  }
  if (typeof screen === 'string' && isWorkspaceScreen(screen)) {
    const section = member('section');
    return typeof section === 'string' ? { screen, section } : { screen };
  }
  return null;
}

/** The JSON form, with its members in the route's declared order. */
export function routeJson(route: Route): string {
  if (route.screen === 'portfolio') return JSON.stringify({ screen: route.screen });
  if (route.screen === 'app') {
    return JSON.stringify({ screen: route.screen, appId: route.appId, tab: route.tab });
  }
  return JSON.stringify(
    route.section === undefined ? { screen: route.screen } : { screen: route.screen, section: route.section },
  );
}

export function sameRoute(a: Route, b: Route): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export interface NavValue {
  route: Route;
  /** Makes the route current and scrolls the content area to its top. */
  go: (route: Route) => void;
  openPalette: () => void;
  openWelcome: () => void;
}

export const NavCtx = createContext<NavValue | null>(null);

export function useNav(): NavValue {
  const value = useContext(NavCtx);
  if (!value) throw new Error('useNav outside NavCtx');
  return value;
}
