// The command palette's list and its fuzzy ranking.
import type { ExportItem } from '../../data/exports/ExportMenu';
import { isIconName, type IconName } from '../../ds/icons';
import type { MenuItem } from '../../ds/menu-button';
import { commandKeyText } from '../../ds/names';
import { translate } from '../../lib/i18n';
import type { UiPrefs } from '../../lib/prefs';
import {
  isGameApp,
  screens,
  sectionIcons,
  sectionLabels,
  sectionsOfApp,
  tabIcons,
  tabLabels,
  tabsOfSection,
  type NavValue,
  type Route,
} from '../../lib/routes';
import { appMenu } from '../app-menu';
import type { AppRecord, ShellData } from '../shell-data';
import { appRoute, visibleApps } from '../sidebar/model';

export interface PaletteCommand {
  id: string;
  group: string;
  title: string;
  hint?: string;
  keywords?: string;
  icon?: IconName;
  app?: { name: string; icon?: string | null };
  run: () => void;
}

/** The score of a fuzzy match of the query in the target; -1 when it does not match. */
export function fuzzyScore(query: string, target: string): number {
  const q = query.trim().toLowerCase();
  if (q === '') return 0;
  const t = target.toLowerCase();
  let score = 0;
  let last = -1;
  let run = 0;
  for (const c of q) {
    const p = t.indexOf(c, last + 1);
    if (p < 0) return -1;
    run = p === last + 1 ? run + 1 : 0;
    score += 1 + 2 * run;
    const before = p > 0 ? t[p - 1] : '';
    if (p === 0 || /\s/.test(before) || '/·.-'.includes(before)) score += 3;
    last = p + c.length - 1;
  }
  return score - 0.01 * t.length;
}

/** The commands that match, best first; equal ranks keep their list order. */
export function rankCommands(commands: readonly PaletteCommand[], query: string): PaletteCommand[] {
  if (query.trim() === '') return [...commands];
  return commands
    .map((command, i) => ({
      command,
      i,
      rank: Math.max(
        fuzzyScore(query, command.title),
        fuzzyScore(query, `${command.group} ${command.title} ${command.keywords ?? ''}`) - 1,
      ),
    }))
    .filter((r) => r.rank >= 0)
    .sort((a, b) => b.rank - a.rank || a.i - b.i)
    .map((r) => r.command);
}

export interface CommandInputs {
  data: ShellData;
  nav: NavValue;
  openApp: AppRecord | null;
  stepApp: (direction: 1 | -1) => void;
  /** The exports of the screens on display, in registry order. */
  exports: readonly ExportItem[];
  /** Runs an export as the Export menu does. */
  runExport: (item: ExportItem) => void;
  showIgnored: boolean;
  prefs: UiPrefs;
  updatePrefs: (prefs: UiPrefs) => void;
  onTheme: () => void;
}

/** The open app's menu as commands: its actions, with their paths as titles. */
function appCommands(menu: readonly MenuItem[], name: string, group: string, prefix = ''): PaletteCommand[] {
  const skip = [translate('cm.open'), translate('cm.openTab')];
  const out: PaletteCommand[] = [];
  menu.forEach((entry, index) => {
    if (!entry || entry === 'sep') return;
    if (skip.includes(entry.label) || entry.disabled) return;
    const path = prefix ? `${prefix} · ${entry.label}` : entry.label;
    if (entry.submenu) {
      out.push(...appCommands(entry.submenu, name, group, path));
      return;
    }
    const run = entry.onSelect;
    if (!run) return;
    out.push({
      id: `appcmd-${prefix}-${index}-${entry.label}`,
      group,
      title: path,
      hint: entry.shortcut,
      keywords: name,
      icon: entry.icon,
      run,
    });
  });
  return out;
}

export function buildCommands(inputs: CommandInputs): PaletteCommand[] {
  const { data, nav, openApp, stepApp, exports, runExport, showIgnored, prefs, updatePrefs, onTheme } = inputs;
  const go = (route: Route) => () => nav.go(route);
  const cmd = commandKeyText();
  const gApps = translate('palette.gApps');
  const gGo = translate('palette.gGo');
  const gTabs = translate('palette.gTabs');
  const gActions = translate('palette.gActions');
  const studioName = (id: string | null | undefined) => data.studios.find((s) => s.id === id)?.name;
  const list: PaletteCommand[] = [];

  for (const app of visibleApps(data.apps)) {
    list.push({
      id: `app-${app.key}`,
      group: gApps,
      title: app.name,
      hint: studioName(app.studio) ?? translate('palette.openApp'),
      keywords: [app.ios?.app.bundleId ?? '', app.android?.app.packageName ?? app.android?.app.id ?? '', app.project?.name ?? ''].join(' '),
      app: { name: app.name, icon: data.iconFor(app) ?? null },
      run: go(appRoute(data, app, nav.route)),
    });
  }
  list.push(
    { id: 'go-next-app', group: gGo, title: translate('palette.nextApp'), icon: 'arrowRight', hint: 'Alt ↓', keywords: 'next app down j', run: () => stepApp(1) },
    { id: 'go-prev-app', group: gGo, title: translate('palette.prevApp'), icon: 'arrowLeft', hint: 'Alt ↑', keywords: 'previous app up k', run: () => stepApp(-1) },
  );
  screens.forEach((entry, i) => {
    list.push({
      id: `go-${entry.screen}`,
      group: gGo,
      title: translate(entry.label),
      icon: entry.icon,
      hint: `${cmd} ${i + 1}`,
      run: go({ screen: entry.screen } as Route),
    });
  });
  for (const studio of data.studios) {
    list.push({
      id: `studio-${studio.id}`,
      group: gGo,
      title: studio.name,
      icon: 'building',
      hint: translate('palette.studio'),
      keywords: 'studio',
      run: go({ screen: 'accounts', section: studio.id }),
    });
  }
  if (openApp) {
    const hasFolder = !!openApp.project;
    const game = isGameApp(data.statusFor(openApp)?.summary);
    const open = (tab: string) => go({ screen: 'app', appId: openApp.key, tab: tab as never });
    sectionsOfApp(hasFolder, game).forEach((section, i) => {
      const tabs = tabsOfSection(section, hasFolder, game);
      const sectionTitle = `${openApp.name} · ${translate(sectionLabels[section])}`;
      list.push({
        id: `sec-${section}`,
        group: gTabs,
        title: sectionTitle,
        icon: sectionIcons[section],
        hint: String(i + 1),
        keywords: tabs.map((tab) => translate(tabLabels[tab])).join(' '),
        run: open(tabs[0]),
      });
      if (tabs.length > 1) {
        for (const tab of tabs) {
          list.push({
            id: `tab-${tab}`,
            group: gTabs,
            title: `${sectionTitle} · ${translate(tabLabels[tab])}`,
            icon: tabIcons[tab],
            run: open(tab),
          });
        }
      }
    });
    const group = translate('palette.gApp', { name: openApp.name });
    list.push(...appCommands(appMenu(openApp, data, nav, { showIgnored }), openApp.name, group));
  }
  for (const entry of exports) {
    list.push({
      id: `export-${entry.id}`,
      group: translate('palette.gExport'),
      title: translate('palette.export', { what: entry.label }),
      icon: isIconName(entry.icon) ? entry.icon : 'download',
      hint: entry.disabled || `.${entry.kind}`,
      keywords: `export save download ${entry.kind}`,
      run: () => runExport(entry),
    });
  }
  if (openApp?.project) {
    const open = (tab: string) => go({ screen: 'app', appId: openApp.key, tab: tab as never });
    list.push(
      { id: 'act-prices', group: gActions, title: translate('palette.prices', { name: openApp.name }), icon: 'coins', keywords: 'prices csv sheet', run: open('prices') },
      { id: 'act-art', group: gActions, title: translate('palette.art', { name: openApp.name }), icon: 'grid', keywords: 'screenshots gallery renders', run: open('art') },
    );
  }
  list.push(
    { id: 'act-fastlane', group: gActions, title: translate('folders.fastlane'), icon: 'download', keywords: 'fastlane import deliver supply migrate', run: go({ screen: 'apps' }) },
    { id: 'act-live', group: gActions, title: translate('action.readStores'), icon: 'refresh', keywords: 'refresh sync', run: () => void data.refreshPortfolio(true) },
    { id: 'act-import', group: gActions, title: translate('action.importApps'), icon: 'download', keywords: 'import sync accounts', run: () => void data.importApps() },
    { id: 'act-check', group: gActions, title: translate('action.checkConfigs'), icon: 'shield', run: () => void data.refreshPortfolio(false) },
    { id: 'act-add', group: gActions, title: translate('action.addFolder'), icon: 'folderPlus', run: go({ screen: 'apps' }) },
    { id: 'act-account', group: gActions, title: translate('action.addAccount'), icon: 'key', run: go({ screen: 'accounts' }) },
    {
      id: 'act-density',
      group: gActions,
      title: translate('action.toggleDensity'),
      icon: 'grid',
      keywords: 'dense compact table density rows',
      run: () => updatePrefs({ ...prefs, density: prefs.density === 'compact' ? 'comfortable' : 'compact' }),
    },
    { id: 'act-theme', group: gActions, title: translate('action.toggleTheme'), icon: 'moon', keywords: 'dark light', run: onTheme },
    { id: 'act-welcome', group: gActions, title: translate('action.welcome'), icon: 'sparkle', keywords: 'onboarding start guide', run: nav.openWelcome },
  );
  return list;
}
