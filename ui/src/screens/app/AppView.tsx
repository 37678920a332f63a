// The page of one app: its header, the section strip, the section's next step and the tab's
// view inside its own error boundary, with the editor frame on the tabs that edit files.
import { lazy, Suspense, useEffect, useMemo, useSyncExternalStore, type ComponentType, type LazyExoticComponent } from 'react';
import { appMenu } from '../../app/app-menu';
import { AppHero } from '../../app/hero/AppHero';
import { heroCallToAction } from '../../app/hero/cta';
import { currentReleases } from '../../app/hero/releases';
import { useContextMenu } from '../../app/menus/hooks';
import type { ShellData } from '../../app/shell-data';
import type { AppRecord } from '../../data/app-model';
import { useShowIgnored } from '../../app/show-ignored';
import type { ScreenProps } from '../../app/screens';
import { editStore } from '../../data/edit-store';
import { useRead, useSavedRead } from '../../data/hooks';
import { consoleIdsFor } from '../../data/notices';
import { useData } from '../../data/provider';
import { PhaseChip, StoreBadge, StoreOnlyTag } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { StudioMark } from '../../ds/marks';
import { Notice, Skeleton } from '../../ds/notices';
import { Tabs } from '../../ds/tabs';
import type { TabItem } from '../../ds/tabs';
import { cx } from '../../ds/tone';
import { ErrorBoundary } from '../../lib/crash';
import { hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import {
  isGameApp,
  sectionIcons,
  sectionLabels,
  sectionOf,
  sectionsOfApp,
  tabIcons,
  tabLabels,
  tabsOfSection,
  useNav,
  type AppSection,
  type AppTab,
} from '../../lib/routes';
import { LinkFolderPanel, MissingFolderNotice } from '../folders/AppFolderNotices';
import { AppControls } from '../ignored/AppControls';
import { allReleases, nextVersion } from '../portfolio/model';
import { nextStep, type StepFacts } from './next-step';
import { editorTabs, editorViews, tabViews, type EditorViewProps, type TabViewProps } from './tab-views';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;

/** Which edit kind of the edit store a tab's unsaved edits are counted under. */
const editKinds: Partial<Record<AppTab, string>> = {
  listings: 'listings',
  appinfo: 'appinfo',
  catalog: 'catalog',
  testflight: 'testflight',
  art: 'art',
};

function useEditsVersion(): number {
  return useSyncExternalStore(editStore.subscribe, editStore.snapshot);
}

/** Asks before the window is closed or reloaded while any app holds unsaved edits. */
function useLeaveGuard(): void {
  useEffect(() => {
    if (__TEST_HOOKS__) (window as unknown as { __tidewardenEdits?: typeof editStore }).__tidewardenEdits = editStore;
    const onBefore = (event: BeforeUnloadEvent) => {
      if (editStore.dirtyProjects().length === 0) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', onBefore);
    return () => window.removeEventListener('beforeunload', onBefore);
  }, []);
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
const loadedTabs = new Map<string, LazyExoticComponent<ComponentType<any>>>();
function lazyOf<P>(kind: string, load: (() => Promise<{ default: ComponentType<P> }>) | undefined): LazyExoticComponent<ComponentType<P>> | null {
  if (!load) return null;
  let c = loadedTabs.get(kind);
  if (!c) {
    c = lazy(load as never) as LazyExoticComponent<ComponentType<P>>;
    loadedTabs.set(kind, c);
  }
  return c as unknown as LazyExoticComponent<ComponentType<P>>;
}

function platformsOf(status: unknown): { ios: Obj | null; android: Obj | null } {
  const p = isObj(status) && isObj(status.app) && isObj(status.app.platforms) ? status.app.platforms : {};
  return { ios: isObj(p.ios) ? p.ios : null, android: isObj(p.android) ? p.android : null };
}

export default function AppView({ app: given, tab = 'releases' }: ScreenProps) {
  const data = useData();
  const app = given ? data.appByKey(given.key) : undefined;
  if (!app) return null;
  return <AppPage key={app.key} app={app} tab={tab} />;
}

function AppPage({ app, tab }: { app: AppRecord; tab: AppTab }) {
  const data = useData();
  const nav = useNav();
  const menu = useContextMenu();
  const [showIgnored] = useShowIgnored();
  useEditsVersion();
  useLeaveGuard();

  const folder = !!app.project;
  const missing = !!app.project?.missing;
  const projectId = app.project?.id ?? null;
  const status = data.statusFor(app);
  const live = data.liveFor(app);
  const summary = isObj(status) && isObj(status.summary) ? status.summary : null;
  const game = folder && isGameApp(summary as never);
  const name = folder && isObj(status) && isObj(status.app) && typeof status.app.name === 'string' && status.app.name ? status.app.name : app.name;
  const plats = platformsOf(status);
  const iosId = (plats.ios?.bundleId as string | undefined) ?? app.ios?.app.bundleId ?? null;
  const appleAppId = (plats.ios?.ascAppId as string | undefined) ?? app.ios?.app.id ?? null;
  const androidId = (plats.android?.packageName as string | undefined) ?? app.android?.app.id ?? null;
  const consoleIds = consoleIdsFor(app, status, data.accounts);
  const entries = useMemo(() => allReleases(live ?? status), [live, status]);
  const liveEntries = live ? entries : allReleases(isObj(status) && isObj(status.release) && status.release.source === 'live' ? status : null);
  const next = nextVersion(liveEntries);
  const attention = data.attentionItems(projectId ?? app.target, app.name, status, live);
  const section = sectionOf(tab);
  const sections = sectionsOfApp(folder, game);
  const shownTab: AppTab = tabsOfSection(section, folder, game).includes(tab) ? tab : (tabsOfSection(section, folder, game)[0] ?? 'releases');
  const go = (to: AppTab) => nav.go({ screen: 'app', appId: app.key, tab: to });
  const unsavedOf = (tabs: readonly AppTab[]) =>
    tabs.reduce((n, x) => n + (editKinds[x] && (projectId ?? app.target) ? editStore.count(projectId ?? app.target, editKinds[x]) : 0), 0);

  const studio = data.studios.find((s) => s.id === app.studio) ?? null;
  // Every next step leads to a tab; a missing folder's page shows none, only the way to find it.
  const cta = missing ? null : heroCallToAction(folder, attention, liveEntries as never, next);
  const profile = folder && summary && typeof summary.profile === 'string' ? summary.profile : null;
  const badges = (
    <>
      {profile && <span className="chip outline">{t(`profile.${profile}`)}</span>}
      {!folder && <StoreOnlyTag />}
      <button
        type="button"
        className="ds-pill studio-pill"
        title={t('app.studioHint')}
        onClick={() => nav.go({ screen: 'accounts', section: app.studio ?? 'none' })}
      >
        {studio && <StudioMark studio={studio} size="sm" />}
        {studio?.name ?? t('studio.none')}
      </button>
    </>
  );
  const storeBadge = (side: 'ios' | 'android', id: string | null) => {
    const now = currentReleases(liveEntries, side).now;
    const off = !id && (!!status || !folder);
    if (!id && !off) return null;
    return (
      <span className="app-store-id" key={side}>
        <StoreBadge store={side} id={id} off={off} />
        {now && (
          <>
            <span className="num">{now.version}</span> <PhaseChip r={now} />
          </>
        )}
      </span>
    );
  };
  const open = (url: string) => void hostApi.openExternal(url).catch(() => undefined);
  const links =
    iosId || androidId ? (
      <>
        <button type="button" className="btn btn-sm" title={t('app.consoleHint')} onClick={() => open(data.consoleLink('apple.app', consoleIds))}>
          <Icon name="external" />
          App Store Connect
        </button>
        <button
          type="button"
          className="btn btn-sm"
          title={t('app.consoleHint')}
          onClick={() =>
            open(data.consoleLink('play.dashboard', consoleIds))
          }
        >
          <Icon name="external" />
          Play Console
        </button>
      </>
    ) : null;

  const pin = app.project?.tidewardenPin ?? null;
  const items: TabItem[] = sections.map((s, i) => {
    const tabs = tabsOfSection(s, folder, game);
    const bad = attention.filter((a) => a.tone === 'bad' && tabs.includes(a.tab as AppTab)).length;
    const unsaved = unsavedOf(tabs);
    return {
      id: s,
      label: t(sectionLabels[s]),
      icon: sectionIcons[s],
      hint: String(i + 1),
      count: bad,
      dot: unsaved > 0,
      dotTitle: t('ed.unsaved', { count: unsaved }),
    };
  });

  return (
    <div className="page app-page" data-testid="app-page" data-app={app.key}>
      <AppHero
        name={name}
        icon={data.iconFor(app)}
        projectId={missing ? null : projectId}
        badges={badges}
        ids={
          <>
            {storeBadge('ios', iosId)}
            {storeBadge('android', androidId)}
          </>
        }
        links={links}
        all={liveEntries}
        ios={!!iosId}
        android={!!androidId}
        cta={cta}
        onCta={(to) => go(to as AppTab)}
        next={next}
        compact={shownTab !== 'releases'}
        onContextMenu={menu(() => appMenu(app, data as unknown as ShellData, nav, { showIgnored }), `app:${app.key}`).onContextMenu}
      />
      <AppControls app={app} />
      {!folder && <LinkFolderPanel app={app} />}
      {pin && <Notice tone="info">{t('app.pinNotice', { pin, app: data.info?.version ?? '?' })}</Notice>}
      {missing && app.project ? (
        <MissingFolderNotice project={app.project} name={name} />
      ) : (
        <>
          <div className="ds-app-sticky">
            <Tabs
              items={items}
              value={section}
              label={t('app.sections', { name })}
              panelId="app-tabpanel"
              onChange={(s) => go(tabsOfSection(s as AppSection, folder, game)[0] ?? 'releases')}
            />
          </div>
          <SectionHead
            section={section}
            tab={shownTab}
            app={app}
            folder={folder}
            game={game}
            facts={{ folder, entries: liveEntries, next, attention, unsaved: unsavedOf(tabsOfSection(section, folder, game)), summary, catalog: isObj(live) && isObj(live.catalog) ? live.catalog : isObj(status) ? status.catalog : null }}
            unsavedOf={unsavedOf}
            go={go}
          />
          <div id="app-tabpanel" role="tabpanel" aria-labelledby={`sub-${shownTab}`} className="app-tabpanel">
            <ErrorBoundary key={shownTab} where={shownTab}>
              <TabPanel app={app} tab={shownTab} status={status} live={live} projectId={projectId} folder={folder} go={go} />
            </ErrorBoundary>
          </div>
        </>
      )}
    </div>
  );
}

function SectionHead({
  section,
  tab,
  app,
  folder,
  game,
  facts,
  unsavedOf,
  go,
}: {
  section: AppSection;
  tab: AppTab;
  app: AppRecord;
  folder: boolean;
  game: boolean;
  facts: StepFacts;
  unsavedOf: (tabs: readonly AppTab[]) => number;
  go: (tab: AppTab) => void;
}) {
  const projectId = app.project?.id ?? null;
  const present = folder && !app.project?.missing;
  const listings = useSavedRead(section === 'store' && present ? projectId : null, 'project.listings');
  const reviews = useSavedRead(section === 'players' ? app.target : null, 'reviews.list', { days: 30 });
  const games = useSavedRead(section === 'players' && game ? projectId : null, 'games.status');
  const validate = useSavedRead((section === 'health' || section === 'release') && present ? projectId : null, 'validate');
  const step = nextStep(section, { ...facts, listings, reviews, games, validate });
  const tabs = tabsOfSection(section, folder, game);
  return (
    <section className="sec-head" aria-label={t(sectionLabels[section])}>
      <div className="sec-head-t">
        <h2>
          <Icon name={sectionIcons[section]} />
          {t(sectionLabels[section])}
        </h2>
        <p className="muted">{t(`sec.${section}.for`)}</p>
      </div>
      <div className={cx('sec-next', `tone-${step.tone}`)} role="status" data-testid="next-step">
        <Icon name={step.icon} />
        <span className="grow">{step.text}</span>
        {step.tab && step.tab !== tab && (
          <button type="button" className="btn btn-sm" onClick={() => go(step.tab as AppTab)}>
            {t('next.open', { where: t(tabLabels[step.tab]) })}
            <Icon name="arrowRight" />
          </button>
        )}
      </div>
      {tabs.length > 1 && (
        <div className="seg" role="group" aria-label={t('sec.views', { section: t(sectionLabels[section]) })}>
          {tabs.map((x) => {
            const unsaved = unsavedOf([x]);
            return (
              <button key={x} id={`sub-${x}`} type="button" aria-pressed={x === tab} aria-controls="app-tabpanel" onClick={() => go(x)}>
                <Icon name={tabIcons[x]} />
                {t(tabLabels[x])}
                {unsaved > 0 && <span className="ds-sdot" title={t('ed.unsaved', { count: unsaved })} />}
              </button>
            );
          })}
        </div>
      )}
    </section>
  );
}

function TabPanel({ app, tab, status, live, projectId, folder, go }: { app: AppRecord; tab: AppTab; status: unknown; live: unknown; projectId: string | null; folder: boolean; go?: (tab: AppTab) => void }) {
  const View = lazyOf<TabViewProps>(`tab:${tab}`, tabViews[tab]);
  const props: TabViewProps = { app, tab, status, live, projectId, target: app.target, go };
  const framed = folder && !app.project?.missing && editorTabs.includes(tab) && projectId;
  const view = View ? (
    <Suspense fallback={<Skeleton lines={4} />}>
      <View {...props} />
    </Suspense>
  ) : (
    <div className="tab-placeholder" data-testid="tab-placeholder">
      <Notice tone="info" icon={tabIcons[tab]}>
        {t('app.tabSoon', { tab: t(tabLabels[tab]) })}
      </Notice>
    </div>
  );
  if (!framed) return view;
  const frame = <EditorFrame {...props} projectId={projectId as string} />;
  return tab === 'listings' ? (
    <>
      {frame}
      {view}
    </>
  ) : (
    <>
      {view}
      {frame}
    </>
  );
}

function EditorFrame(props: TabViewProps & { projectId: string }) {
  const read = useRead(props.projectId, 'project.editable');
  const Editor = lazyOf<EditorViewProps>(`editor:${props.tab}`, editorViews[props.tab]);
  if (read.loading && read.data === null) return <Skeleton lines={4} />;
  if (read.error && read.data === null) return <Notice tone="bad">{t('app.editableFailed', { error: read.error })}</Notice>;
  if (!Editor || read.data === null) return null;
  return (
    <Suspense fallback={<Skeleton lines={4} />}>
      <Editor {...props} editable={read.data} refresh={() => read.refresh(true)} />
    </Suspense>
  );
}
