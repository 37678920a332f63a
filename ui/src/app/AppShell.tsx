// The frame every screen of the main window shares: sidebar, top bar with crumbs and global
// actions, the content area with one screen, the keyboard, the palette, the welcome guide, the
// toasts and the dry-run preview. It follows the routes the host sends.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Icon } from '../ds/icons';
import { cx } from '../ds/tone';
import { ErrorBoundary } from '../lib/crash';
import { formatRelativeTime } from '../lib/format';
import { followHostRoutes } from '../lib/host-api';
import { loadScreenTexts, translate } from '../lib/i18n';
import { usePrefs } from '../lib/prefs';
import { isGameApp, NavCtx, tabsOfApp, type NavValue, type Route } from '../lib/routes';
import { Crumbs, crumbsOf } from './Crumbs';
import { DryRunPreview } from './dialogs/DryRunPreview';
import { BLOCKING, keyAction } from './keys';
import type { CommandInputs } from './palette/commands';
import { useData, useReadBusy } from './provisional-data';
import { ScreenView } from './screens';
import type { AppRecord } from './shell-data';
import { useShowIgnored } from './show-ignored';
import {
  appOrder,
  appRoute,
  effectiveStudioFilter,
  readCollapsed,
  readStudioFilter,
  saveCollapsed,
  saveStudioFilter,
  sidebarGroups,
  stepTarget,
  visibleApps,
} from './sidebar/model';
import { Sidebar } from './sidebar/Sidebar';
import { ToastStack } from './toasts/ToastStack';
import { ExportMenu, runExport, useExportItems } from '../data/exports/ExportMenu';

// Shown rarely and only on demand: loaded when first opened.
const ShellPalette = lazy(() => import('./palette/ShellPalette').then((m) => ({ default: m.ShellPalette })));
const WelcomeGuide = lazy(() =>
  Promise.all([import('./welcome/WelcomeGuide'), loadScreenTexts()]).then(([m]) => ({ default: m.WelcomeGuide })),
);

export interface AppShellProps {
  onTheme: () => void;
}

// Follows the reads itself: a batch of reads starting or ending renders this button, not the
// whole shell and the screen in it.
function TopRefreshButton({ none }: { none: boolean }) {
  const data = useData();
  const busy = useReadBusy({ tags: ['all'] });
  return (
    <button
      type="button"
      className="btn btn-sm"
      data-testid="refresh-all"
      disabled={none || busy}
      aria-busy={busy ? true : undefined}
      title={translate(busy ? 'read.busyShared' : 'action.refreshAllHint')}
      onClick={() => void data.readAll(true).catch(() => {})}
    >
      <Icon name="refresh" className={cx(busy && 'spin')} />
      {translate('action.refreshAll')}
    </button>
  );
}

export function AppShell({ onTheme }: AppShellProps) {
  const data = useData();
  const { prefs, update } = usePrefs();
  const [route, setRoute] = useState<Route>({ screen: 'portfolio' });
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const checked = useRef(false);
  const [collapsed, setCollapsed] = useState<string[]>(readCollapsed);
  const [storedFilter, setStoredFilter] = useState<string | null>(readStudioFilter);
  const [showIgnored, setShowIgnored] = useShowIgnored();

  const go = useCallback((next: Route) => {
    setRoute(next);
    const content = document.getElementById('content');
    if (content) content.scrollTop = 0;
  }, []);

  const openApp: AppRecord | null = route.screen === 'app' ? (data.appByKey(route.appId) ?? null) : null;
  const openAppKey = openApp?.key ?? null;
  const studioFilter = effectiveStudioFilter(
    storedFilter,
    data.studios.map((s) => s.id),
  );
  const groups = useMemo(() => sidebarGroups(data, showIgnored, studioFilter), [data, showIgnored, studioFilter]);

  const stepApp = useCallback(
    (direction: 1 | -1) => {
      const target = stepTarget(appOrder(groups, collapsed), route, direction);
      if (target) go(appRoute(data, target, route));
    },
    [groups, collapsed, route, data, go],
  );

  const closeWelcome = useCallback(() => {
    setWelcomeOpen(false);
    if (!prefs.onboarded) update({ ...prefs, onboarded: true });
  }, [prefs, update]);

  const nav = useMemo<NavValue>(
    () => ({ route, go, openPalette: () => setPaletteOpen(true), openWelcome: () => setWelcomeOpen(true) }),
    [route, go],
  );

  // The first time the data is ready, an empty workspace opens the guide (once per shell).
  useEffect(() => {
    if (!data.ready || checked.current) return;
    checked.current = true;
    if (data.projects.length === 0 && data.accounts.length === 0 && !prefs.onboarded) setWelcomeOpen(true);
  }, [data.ready, data.projects, data.accounts, data.apps, prefs.onboarded]);

  // An app that is gone sends the window back to the portfolio.
  useEffect(() => {
    if (route.screen !== 'app' || !data.ready || data.apps.length === 0) return;
    if (!data.apps.some((a) => a.key === route.appId)) go({ screen: 'portfolio' });
  }, [route, data.ready, data.apps, go]);

  const setFocus = data.setFocus;
  useEffect(() => setFocus(openAppKey), [openAppKey, setFocus]);

  const reload = data.reload;
  useEffect(() => followHostRoutes(go, reload), [go, reload]);

  // Shortcuts: Mod+K always; the rest only without palette, guide, menu or dialog.
  const state = useRef({ route, openApp, data, overlay: false, stepApp });
  state.current = { route, openApp, data, overlay: paletteOpen || welcomeOpen, stepApp };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const s = state.current;
      const app = s.openApp;
      const action = keyAction(event, {
        route: s.route,
        openApp: app ? { hasFolder: !!app.project, isGame: isGameApp(s.data.statusFor(app)?.summary) } : null,
        overlay: s.overlay,
        menuOrDialog: !!document.querySelector(BLOCKING),
        focus: document.activeElement,
      });
      if (!action) return;
      event.preventDefault();
      if (action.kind === 'palette') setPaletteOpen((open) => !open);
      else if (action.kind === 'step') s.stepApp(action.direction);
      else go(action.route);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [go]);

  const toggleGroup = (id: string) =>
    setCollapsed((list) => {
      const next = list.includes(id) ? list.filter((g) => g !== id) : [...list, id];
      saveCollapsed(next);
      return next;
    });
  const chooseStudio = (id: string | null) => {
    setStoredFilter(id);
    saveStudioFilter(id);
  };

  const lastRead = data.live?.at ?? null;
  const stamp = lastRead ? translate('top.storesRead', { when: formatRelativeTime(lastRead) }) : translate('top.storesNotRead');
  const visible = visibleApps(data.apps);

  const exports = useExportItems();
  const toast = data.toast;
  const paletteInputs = useMemo<CommandInputs | null>(
    () =>
      paletteOpen
        ? {
            data,
            nav,
            openApp,
            stepApp,
            exports,
            runExport: (item) => void runExport(item, toast),
            showIgnored,
            prefs,
            updatePrefs: update,
            onTheme,
          }
        : null,
    [paletteOpen, data, nav, openApp, stepApp, exports, toast, showIgnored, prefs, update, onTheme],
  );

  const screenKey = route.screen === 'app' ? `app:${route.appId}` : route.screen;
  const tabsOfOpen = openApp ? tabsOfApp(!!openApp.project, isGameApp(data.statusFor(openApp)?.summary)) : [];

  return (
    <NavCtx.Provider value={nav}>
      <a className="skip" href="#content">
        {translate('a11y.skip')}
      </a>
      <div className="shell">
        <nav className="side" aria-label={translate('nav.sections')}>
          <Sidebar
            groups={groups}
            collapsed={collapsed}
            onToggleGroup={toggleGroup}
            studioFilter={studioFilter}
            onStudioFilter={chooseStudio}
            showIgnored={showIgnored}
            onShowIgnored={setShowIgnored}
            lastRead={lastRead}
          />
        </nav>
        <div className="main">
          <header className="topbar">
            <Crumbs crumbs={crumbsOf(route, openApp, data)} go={go} />
            <span className="spacer" />
            <span className="stamp" title={stamp}>
              <Icon name="clock" />
              <span className="stamp-t">{stamp}</span>
            </span>
            <TopRefreshButton none={visible.length === 0} />
            <ExportMenu />
          </header>
          <main className="content" id="content" tabIndex={-1} data-screen={route.screen}>
            <ErrorBoundary key={screenKey} where={`screen ${route.screen}`}>
              {route.screen === 'app' ? (
                openApp && (
                  <ScreenView
                    key={openApp.key}
                    name="app"
                    app={openApp}
                    tab={tabsOfOpen.includes(route.tab) ? route.tab : 'releases'}
                  />
                )
              ) : route.screen === 'accounts' ? (
                <ScreenView name="accounts" focus={route.section} />
              ) : route.screen === 'settings' ? (
                <ScreenView name="settings" onTheme={onTheme} section={route.section} />
              ) : (
                <ScreenView name={route.screen} />
              )}
            </ErrorBoundary>
          </main>
        </div>
      </div>
      {paletteInputs && (
        <ErrorBoundary where="palette">
          <Suspense fallback={null}>
            <ShellPalette inputs={paletteInputs} onClose={() => setPaletteOpen(false)} />
          </Suspense>
        </ErrorBoundary>
      )}
      {welcomeOpen && (
        <ErrorBoundary where="welcome">
          <Suspense fallback={null}>
            <WelcomeGuide onClose={closeWelcome} />
          </Suspense>
        </ErrorBoundary>
      )}
      <ErrorBoundary where="toasts">
        <ToastStack />
      </ErrorBoundary>
      <ErrorBoundary where="preview">
        <DryRunPreview />
      </ErrorBoundary>
    </NavCtx.Provider>
  );
}
