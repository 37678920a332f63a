// The one context menu of an app, shared by the sidebar, the palette and the screens.
import { consoleIdsFor } from '../data/notices';
import type { MenuItem } from '../ds/menu-button';
import { copyText } from '../lib/clipboard';
import { errorText, hostApi } from '../lib/host-api';
import { translate } from '../lib/i18n';
import {
  isGameApp,
  sectionIcons,
  sectionLabels,
  sectionsOfApp,
  tabIcons,
  tabLabels,
  tabsOfSection,
  type NavValue,
} from '../lib/routes';
import { setIgnored, setSideIgnored, unpairApps } from './overrides';
import type { AppRecord, ShellData } from './shell-data';
import { writeShowIgnored } from './show-ignored';

function openPage(data: ShellData, url: string): void {
  hostApi.openExternal(url).catch((error) => {
    data.toast({ kind: 'bad', title: translate('link.openFailed'), detail: errorText(error) });
  });
}

function copyEntry(data: ShellData, text: string) {
  return () =>
    void copyText(text).then((ok) =>
      data.toast(ok ? { kind: 'ok', title: translate('cm.copied') } : { kind: 'bad', title: translate('health.copyFailed') }),
    );
}

/** The app's menu, built anew each time it opens. */
export function appMenu(app: AppRecord, data: ShellData, nav: NavValue, { showIgnored }: { showIgnored: boolean }): MenuItem[] {
  const hasFolder = !!app.project;
  const status = data.statusFor(app);
  const game = isGameApp(status?.summary);
  const open = (tab: string) => nav.go({ screen: 'app', appId: app.key, tab: tab as never });
  const routeShowsApp = nav.route.screen === 'app' && nav.route.appId === app.key;

  const sections = sectionsOfApp(hasFolder, game).map((section, i): MenuItem => {
    const tabs = tabsOfSection(section, hasFolder, game);
    const base = { label: translate(sectionLabels[section]), icon: sectionIcons[section], shortcut: String(i + 1) };
    if (tabs.length === 1) return { ...base, onSelect: () => open(tabs[0]) };
    return {
      ...base,
      submenu: tabs.map((tab) => ({ label: translate(tabLabels[tab]), icon: tabIcons[tab], onSelect: () => open(tab) })),
    };
  });

  const iosId = app.ios?.app.id ?? null;
  const bundleId = app.ios?.app.bundleId ?? null;
  const packageName = app.android?.key ? (app.android.app.packageName ?? app.android.app.id ?? null) : null;
  const ids = consoleIdsFor(app, status, data.accounts);
  const consoles: MenuItem[] = [
    app.ios && { label: 'App Store Connect', onSelect: () => openPage(data, data.consoleLink('apple.app', ids)) },
    app.android && { label: 'Google Play Console', onSelect: () => openPage(data, data.consoleLink('play.dashboard', ids)) },
  ];

  const bothSides = !!app.sideKeys?.ios && !!app.sideKeys?.android;
  const ignoredSides = app.ignoredStores ?? [];
  const sideEntry = (store: 'ios' | 'android'): MenuItem => {
    const ignored = ignoredSides.includes(store);
    const name = store === 'ios' ? 'App Store' : 'Google Play';
    return {
      label: translate(ignored ? 'app.unignoreSide' : 'app.ignoreSide', { store: name }),
      icon: ignored ? 'eye' : 'eyeOff',
      onSelect: () => void data.updateOverrides((o) => setSideIgnored(o, app, store, !ignored)),
    };
  };

  return [
    { label: translate('cm.open'), icon: 'arrowRight', onSelect: () => open('releases') },
    { label: translate('cm.openTab'), icon: 'grid', submenu: sections },
    'sep',
    (app.ios || app.android) && { label: translate('cm.openConsole'), icon: 'external', submenu: consoles },
    hasFolder &&
      !app.project?.missing && {
        label: translate('cm.openFolder'),
        icon: 'folder',
        onSelect: () =>
          void hostApi.reveal(app.project?.id ?? '').catch((error) =>
            data.toast({ kind: 'bad', title: translate('cm.folderFailed'), detail: errorText(error) }),
          ),
      },
    {
      label: translate('cm.copy'),
      icon: 'copy',
      submenu: [
        { label: translate('cm.copyName'), onSelect: copyEntry(data, app.name) },
        app.ios && bundleId && { label: translate('cm.copyBundleId'), shortcut: bundleId, onSelect: copyEntry(data, bundleId) },
        app.android &&
          packageName && { label: translate('cm.copyPackage'), shortcut: packageName, onSelect: copyEntry(data, packageName) },
        app.ios && iosId && { label: translate('cm.copyAscId'), onSelect: copyEntry(data, iosId) },
        hasFolder && app.project?.path && { label: translate('cm.copyPath'), onSelect: copyEntry(data, app.project.path) },
      ],
    },
    'sep',
    {
      label: translate('cm.refreshReads'),
      icon: 'refresh',
      disabled: app.ignored ? translate('cm.ignoredNoReads') : undefined,
      onSelect: () => {
        void data.invalidate(app.target);
        data.toast({ kind: 'info', title: translate('cm.refreshing', { name: app.name }) });
      },
    },
    'sep',
    app.ignored && {
      label: translate('app.unignore'),
      icon: 'eye',
      onSelect: () => void data.updateOverrides((o) => setIgnored(o, app.ignoreKeys ?? [], false)),
    },
    !app.ignored && {
      label: translate('cm.ignore'),
      icon: 'eyeOff',
      submenu: [
        {
          label: translate('app.ignore'),
          danger: true,
          onSelect: () => {
            void data.updateOverrides((o) => setIgnored(o, app.ignoreKeys ?? [], true));
            if (routeShowsApp) nav.go({ screen: 'portfolio' });
          },
        },
        bothSides && 'sep',
        bothSides && sideEntry('ios'),
        bothSides && sideEntry('android'),
      ],
    },
    !hasFolder &&
      app.ios &&
      app.android && {
        label: translate('app.unpair'),
        icon: 'unlink',
        onSelect: () => {
          const ios = app.ios?.key ?? '';
          const droid = app.android?.key ?? '';
          void data.updateOverrides((o) => unpairApps(o, ios, droid)).then(() => nav.go({ screen: 'portfolio' }));
        },
      },
    { label: translate('cm.showIgnored'), icon: 'filter', checked: showIgnored, onSelect: () => writeShowIgnored(!showIgnored) },
  ];
}
