// The home screen: every app of the workspace on both stores, as cards or as a table, with the
// key figures, the feed of what changed, "Fix first" and the workspace summary.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { appMenu } from '../../app/app-menu';
import { heroCallToAction } from '../../app/hero/cta';
import { ReleaseTrack } from '../../app/hero/ReleasePipeline';
import { useHeroScreenshots } from '../../app/hero/screenshots';
import { currentReleases } from '../../app/hero/releases';
import { tintStyle, useAppTint } from '../../app/hero/tint';
import { useContextMenu } from '../../app/menus/hooks';
import { setIgnored } from '../../app/overrides';
import type { ShellData } from '../../app/shell-data';
import type { MenuItem } from '../../ds/menu-button';
import type { AppRecord } from '../../data/app-model';
import { useShowIgnored } from '../../app/show-ignored';
import { countByStudio, filterPortfolioRows, groupByStudio } from '../../data/app-model';
import { useReadBusy } from '../../data/hooks';
import { useData, type DataValue } from '../../data/provider';
import { LIVE_PORTFOLIO_KEY, readKey } from '../../data/rules';
import { blockedProjects, explainStoreError } from '../../data/store-errors';
import { BlockedProjectsNotice } from '../../data/StoreErrorNotice';
import { registerExports, ReleasePips } from '../../data/exports/ExportMenu';
import { configCheckStatus, exportFileName, portfolioCsv } from '../../data/exports/writers';
import { Sparkline } from '../../ds/charts';
import { Chip, PhaseChip } from '../../ds/chips';
import { KpiTile } from '../../ds/figures';
import { Icon } from '../../ds/icons';
import { EmptyHint, SectionCard } from '../../ds/layout';
import { AppIcon, StoreMark, StudioMark } from '../../ds/marks';
import { EmptyState, Notice, Skeleton } from '../../ds/notices';
import { SegmentedControl } from '../../ds/controls';
import { cx } from '../../ds/tone';
import { formatRelativeTime, MISSING } from '../../lib/format';
import { hostApi } from '../../lib/host-api';
import { currentLanguage, translate } from '../../lib/i18n';
import { useNav, type AppTab } from '../../lib/routes';
import { ImportAppsButton } from '../account-row/buttons';
import {
  catalogOf,
  computeTiles,
  crashSeries,
  crashTone,
  CRASH_THRESHOLD,
  feedEvents,
  fixFirst,
  greetingKey,
  loadPrefs,
  makeRow,
  nextVersion,
  onStore,
  savePrefs,
  storeErrorOf,
  type PortfolioPrefs,
  type Row,
} from './model';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;
const storeName = (side: string) => (side === 'ios' ? 'App Store' : 'Google Play');

interface HealthEntry {
  data: unknown;
  at: string;
}

// The last health answers, for the page's life: entering the screen again starts from them
// instead of drawing every card without its crash figure and then again with it.
let lastHealth: Record<string, HealthEntry> = {};

/** The earlier entry when the answer did not change, so that rows built from it stay as they are. */
function keepEntry(before: HealthEntry | undefined, data: unknown, at: string): HealthEntry {
  if (before && before.at === at && (before.data === data || JSON.stringify(before.data) === JSON.stringify(data))) return before;
  return { data, at };
}

function sameMap(a: Record<string, HealthEntry>, b: Record<string, HealthEntry>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

/** The cached "health" reads of the visible apps, fetched again when the list changes. */
function useHealthMap(targets: readonly string[], again: number, onRead: DataValue['onRead']): Record<string, HealthEntry> {
  const [map, setMap] = useState<Record<string, HealthEntry>>(() => lastHealth);
  // A health read that finishes while the screen is shown asks for the saved copies again.
  const [finished, setFinished] = useState(0);
  const key = targets.join('\n');
  useEffect(() => {
    const stops = targets.map((target) =>
      onRead(readKey(target, 'health', {}), (event) => {
        if (event.kind === 'done') setFinished((n) => n + 1);
      }),
    );
    return () => stops.forEach((stop) => stop());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, onRead]);
  useEffect(() => {
    let live = true;
    // Asked after the screen is drawn, and one update for all answers: each would otherwise
    // redraw every card.
    const timer = window.setTimeout(() => void Promise.all(
      targets.map((target) =>
        hostApi.cached<unknown>('health', target, {}).then(
          (answer) => [target, answer] as const,
          () => [target, null] as const,
        ),
      ),
    ).then((answers) => {
      if (!live) return;
      const next: Record<string, HealthEntry> = {};
      for (const [target, answer] of answers) {
        if (!isObj(answer)) continue;
        const data = isObj(answer.value) ? answer.value : answer;
        const d = isObj(data) && 'data' in data ? data.data : data;
        const at = typeof answer.at === 'string' ? answer.at : isObj(data) && typeof data.at === 'string' ? data.at : '';
        if (d !== null && d !== undefined) next[target] = keepEntry(lastHealth[target], d, at);
      }
      lastHealth = next;
      setMap((before) => (sameMap(before, next) ? before : next));
    }), 0);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
    // The key stands for the list of targets.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, again, finished]);
  return map;
}

function displayName(app: AppRecord, status: unknown): string {
  if (app.project && isObj(status) && isObj(status.app) && typeof status.app.name === 'string' && status.app.name) return status.app.name;
  return app.name;
}

function idLine(app: AppRecord, status: unknown): string {
  const p = isObj(status) && isObj(status.app) && isObj(status.app.platforms) ? status.app.platforms : {};
  const ios = isObj(p.ios) ? p.ios : {};
  const android = isObj(p.android) ? p.android : {};
  const pick = [app.ios?.app.bundleId, ios.bundleId, app.android?.app.id, android.packageName];
  return (pick.find((v) => typeof v === 'string' && v) as string | undefined) ?? '';
}

// A row is built once per change of what it is made of, not once per render: the screen renders
// again for every change of the data layer (an icon, a toast, a busy flag), and entering it again
// finds the rows of the last visit.
interface RowMemo {
  status: unknown;
  live: unknown;
  health: HealthEntry | null;
  attention: DataValue['attentionItems'];
  language: string;
  row: Row;
}
const rowMemo = new WeakMap<AppRecord, RowMemo>();

function rowOf(app: AppRecord, data: DataValue, health: HealthEntry | null): Row {
  const status = data.statusFor(app);
  const live = data.liveFor(app);
  const language = currentLanguage();
  const known = rowMemo.get(app);
  if (known && known.status === status && known.live === live && known.health === health && known.attention === data.attentionItems && known.language === language) {
    return known.row;
  }
  const items = data.attentionItems(app.project?.id ?? app.target, app.name, status, live, health?.data);
  const row = makeRow(app, status, live, health, items);
  rowMemo.set(app, { status, live, health, attention: data.attentionItems, language, row });
  return row;
}

/** `fn` remembering its last arguments and answer: the lists below are worked out once per change. */
function lastOf<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  let last: A | null = null;
  let answer!: R;
  return (...args: A) => {
    if (last && last.length === args.length && last.every((a, i) => Object.is(a, args[i]))) return answer;
    answer = fn(...args);
    last = args;
    return answer;
  };
}

/** The same list when every row is the same, so that what is worked out from it is kept. */
const sameRows = lastOf((...rows: Row[]) => rows);
const shownOf = lastOf((rows: Row[], query: string, studio: string, sort: PortfolioPrefs['sort']) =>
  filterPortfolioRows(rows, { query, studio, sort }),
);
const groupsOf = lastOf((shown: Row[], group: boolean, studios: DataValue['studios']) =>
  group && studios.length > 0 ? groupByStudio(shown, studios) : [{ studio: null, rows: shown }],
);
const tilesOf = lastOf(computeTiles);
const eventsOf = lastOf(feedEvents);
const fixesOf = lastOf(fixFirst);
const blockedOf = lastOf((rows: Row[]) =>
  blockedProjects(
    rows.map((r) => ({
      name: r.app.name,
      errors: [
        isObj(r.health) && isObj(r.health.play) && r.health.play.error ? r.health.play.error : null,
        storeErrorOf(r.live, 'android'),
      ],
    })) as never,
  ),
);

// Follows the reads itself: a batch of reads starting or ending renders this button, not the
// whole screen.
function ReadStoresButton() {
  const data = useData();
  const allBusy = useReadBusy({ tags: ['all'] });
  return (
    <button type="button" className="btn btn-sm btn-primary" disabled={allBusy} onClick={() => void data.readAll(true)}>
      <Icon name="refresh" className={cx(allBusy && 'spin')} />
      {t('action.readStores')}
    </button>
  );
}

export default function PortfolioScreen() {
  const data = useData();
  const nav = useNav();
  const menu = useContextMenu();
  const [showIgnored, setShowIgnored] = useShowIgnored();
  const [prefs, setPrefsState] = useState<PortfolioPrefs>(loadPrefs);
  const [query, setQuery] = useState('');
  const [feedAll, setFeedAll] = useState(false);
  const [fixAll, setFixAll] = useState(false);
  const [healthAgain, setHealthAgain] = useState(0);
  const liveBusy = useReadBusy(LIVE_PORTFOLIO_KEY) || data.portfolioBusy === 'live';

  const setPrefs = useCallback((change: Partial<PortfolioPrefs>) => {
    setPrefsState((p) => {
      const next = { ...p, ...change };
      savePrefs(next);
      return next;
    });
  }, []);

  const visible = useMemo(() => data.apps.filter((a) => !a.ignored), [data.apps]);
  const ignored = useMemo(() => data.apps.filter((a) => a.ignored), [data.apps]);
  const health = useHealthMap(
    visible.map((a) => a.target),
    healthAgain,
    data.onRead,
  );

  const rows = useMemo(() => sameRows(...visible.map((app) => rowOf(app, data, health[app.target] ?? null))), [visible, data, health]);

  const studioKnown = prefs.studio === 'all' || prefs.studio === 'none' ? true : data.studios.some((s) => s.id === prefs.studio);
  const studioFilter = studioKnown ? prefs.studio : 'all';
  const shown = shownOf(rows, query, studioFilter === 'none' ? 'none' : studioFilter, prefs.sort);
  const groups = groupsOf(shown, prefs.group, data.studios);
  const tiles = tilesOf(shown);
  const events = eventsOf(shown);
  const fixes = fixesOf(shown);
  const liveAt = data.live?.at ?? null;

  // The cards and rows keep the same two functions for the screen's life, so that they render
  // again only when their own row changes; both read the latest data when called.
  const latest = useRef({ data, nav, showIgnored });
  latest.current = { data, nav, showIgnored };
  const open = useCallback(
    (app: AppRecord, tab: AppTab | string = 'releases') => latest.current.nav.go({ screen: 'app', appId: app.key, tab: tab as AppTab }),
    [],
  );
  const buildMenu = useCallback((app: AppRecord): MenuItem[] => {
    const now = latest.current;
    return appMenu(app, now.data as unknown as ShellData, now.nav, { showIgnored: now.showIgnored });
  }, []);
  const menuOf = (app: AppRecord) => menu(() => buildMenu(app), `pf:${app.key}`);

  const studioName = (id: string | null | undefined) => data.studios.find((s) => s.id === id)?.name ?? '';
  registerExports('portfolio', [
    {
      id: 'portfolio-csv',
      label: t('export.portfolio'),
      kind: 'csv',
      file: exportFileName('tidewarden', 'portfolio'),
      disabled: visible.length === 0 ? t('export.noApps') : false,
      build: () => portfolioCsv(shown.map((r) => ({ name: r.app.name, studio: studioName(r.app.studio) || null, status: r.live ?? r.status }))),
    },
  ]);

  // Store access: projects whose API is off, over the visible apps.
  const blocked = blockedOf(rows);
  const [checking, setChecking] = useState(false);
  const checkAgain = async () => {
    setChecking(true);
    const affected = rows.filter((r) => blocked.some((g) => g.apps.includes(r.app.name)));
    const reads: Promise<unknown>[] = affected.map((r) => data.schedule(r.app.target, 'health', {}, 0, true).catch(() => null));
    if (affected.some((r) => storeErrorOf(r.live, 'android'))) reads.push(data.refreshPortfolio(true));
    await Promise.all(reads);
    setChecking(false);
    setHealthAgain((n) => n + 1);
  };

  const notImported = data.accounts.filter((a) => !isObj(data.storeApps[a.id])).length;

  if (data.ready && visible.length === 0 && ignored.length === 0) {
    return (
      <div className="page pf2">
        <header className="ph">
          <div className="grow">
            <h1>{t('nav.portfolio')}</h1>
            <p className="muted">{t('portfolio.lead')}</p>
          </div>
        </header>
        <EmptyState
          illo="apps"
          title={t('portfolio.emptyTitle')}
          actions={
            <>
              <button type="button" className="btn btn-primary" onClick={() => nav.go({ screen: 'accounts' })}>
                {t('portfolio.emptyAccounts')}
              </button>
              <button type="button" className="btn" onClick={() => nav.go({ screen: 'apps' })}>
                {t('action.addFolder')}
              </button>
              <button type="button" className="btn" onClick={() => nav.openWelcome()}>
                {t('action.welcome')}
              </button>
            </>
          }
        >
          {t('portfolio.emptyText')}
        </EmptyState>
      </div>
    );
  }

  const greeting = t(greetingKey(new Date().getHours()));
  const moving = tiles.rolling.length + tiles.review.length;
  const headline = !tiles.live ? t('pf.notMovingUnknown') : moving > 0 ? t('pf.moving', { count: moving }) : t('pf.movingNone');
  const sub = `${t('portfolio.subStudios', {
    apps: t('portfolio.subApps', { count: visible.length }),
    stores: t('portfolio.subListings', { count: tiles.listings }),
    studios: t('portfolio.subStudiosN', { count: data.studios.length }),
  })}${
    liveAt ? ` · ${t('pf.readAgo', { when: formatRelativeTime(liveAt) })}` : ''
  }`;
  const everyImported = data.accounts.length > 0 && notImported === 0;
  const notRead = (v: ReactNode) => (tiles.live ? v : MISSING);
  const notReadSub = liveBusy ? t('read.waiting') : t('kpi.notRead');
  const counts = countByStudio(data.apps);
  const noStudio = data.apps.filter((a) => !a.ignored && (!a.studio || !data.studios.some((s) => s.id === a.studio))).length;

  return (
    <div className="page pf2" data-testid="portfolio">
      <header className="ph">
        <div className="grow">
          <p className="ds-eyebrow">{greeting}</p>
          <h1 data-testid="pf-headline">{headline}</h1>
          <p className="muted" data-testid="pf-sub">
            {sub}
          </p>
        </div>
        {everyImported && <div className="actions"><ImportAppsButton className="btn" /></div>}
      </header>

      {data.portfolioError && <Notice tone="bad">{data.portfolioError}</Notice>}
      {blocked.length > 0 && <BlockedProjectsNotice groups={blocked} busy={checking} onRetry={() => void checkAgain()} />}
      {notImported > 0 && (
        <Notice tone="info" action={<ImportAppsButton className="btn btn-sm" />}>
          {t('portfolio.notImported', { count: notImported })}
        </Notice>
      )}
      {!tiles.live && data.ready && !liveBusy && (
        <Notice
          tone="info"
          icon="cloud"
          action={<ReadStoresButton />}
        >
          {t('portfolio.notReadNotice')}
        </Notice>
      )}

      <div className="kpis">
        <KpiTile
          label={t('kpi.apps')}
          icon="grid"
          value={tiles.apps}
          sub={t('kpi.appsSubStore', { ios: tiles.ios, android: tiles.android, store: tiles.storeOnly })}
        />
        <KpiTile
          label={t('kpi.live')}
          icon="check"
          value={notRead(tiles.liveVersions)}
          sub={tiles.live ? t('kpi.liveSub', { count: tiles.listings }) : notReadSub}
        />
        <KpiTile
          label={t('kpi.rolling')}
          icon="rocket"
          value={notRead(tiles.rolling.length)}
          sub={
            !tiles.live ? (
              notReadSub
            ) : tiles.rolling.length === 0 ? (
              t('kpi.none')
            ) : (
              <span title={tiles.rollingFull}>
                {tiles.rollingText}
                {(() => {
                  const versions = new Set(tiles.rolling.map((r) => r.version || '?')).size;
                  return versions > 2 ? ` · ${t('kpi.more', { count: versions - 2 })}` : '';
                })()}
              </span>
            )
          }
        />
        <KpiTile
          label={t('kpi.review')}
          icon="clock"
          tone={tiles.live && tiles.review.length > 0 ? 'warn' : undefined}
          value={notRead(tiles.review.length)}
          sub={
            !tiles.live
              ? notReadSub
              : tiles.review.length === 0
                ? t('kpi.none')
                : tiles.review.map((r) => `${r.store === 'ios' ? 'iOS' : 'Android'} ${r.version ?? '?'}`).join(' · ')
          }
        />
        <KpiTile
          label={t('kpi.attention')}
          icon="alert"
          tone={tiles.blockers > 0 ? 'bad' : tiles.attention > 0 ? 'warn' : undefined}
          value={tiles.attention}
          sub={tiles.blockers > 0 ? t('kpi.blockers', { count: tiles.blockers }) : t('kpi.noBlockers')}
        />
      </div>

      <div className="ds-toolbar" role="toolbar" aria-label={t('portfolio.toolbar')}>
        <input
          type="search"
          className="input"
          placeholder={t('portfolio.search')}
          aria-label={t('portfolio.search')}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        <div className="chips" role="group" aria-label={t('portfolio.studioFilter')}>
          <button type="button" className="chip-btn" aria-pressed={studioFilter === 'all'} onClick={() => setPrefs({ studio: 'all' })}>
            {t('portfolio.allStudios')} <span className="num">{visible.length}</span>
          </button>
          {data.studios.map((s) => (
            <button key={s.id} type="button" className="chip-btn" aria-pressed={studioFilter === s.id} onClick={() => setPrefs({ studio: s.id })}>
              <StudioMark studio={s} size="sm" />
              {s.name} <span className="num">{counts[s.id] ?? 0}</span>
            </button>
          ))}
          {data.studios.length > 0 && noStudio > 0 && (
            <button type="button" className="chip-btn" aria-pressed={studioFilter === 'none'} onClick={() => setPrefs({ studio: 'none' })}>
              {t('studio.none')} <span className="num">{noStudio}</span>
            </button>
          )}
        </div>
        <label className="field-inline">
          <span>{t('portfolio.sort')}</span>
          <select className="input" value={prefs.sort} onChange={(e) => setPrefs({ sort: e.target.value as PortfolioPrefs['sort'] })}>
            <option value="attention">{t('portfolio.sortAttention')}</option>
            <option value="recent">{t('portfolio.sortRecent')}</option>
            <option value="name">{t('portfolio.sortName')}</option>
          </select>
        </label>
        {data.studios.length > 0 && (
          <label className="check">
            <input type="checkbox" checked={prefs.group} onChange={(e) => setPrefs({ group: e.target.checked })} />
            {t('portfolio.group')}
          </label>
        )}
        <SegmentedControl
          label={t('pf.layout')}
          value={prefs.layout}
          onChange={(layout) => setPrefs({ layout })}
          options={[
            { value: 'cards', label: t('pf.cards'), icon: 'grid' },
            { value: 'table', label: t('pf.table'), icon: 'text' },
          ]}
        />
      </div>

      {ignored.length > 0 && (
        <div className="pf-ignored">
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setShowIgnored(!showIgnored)}>
            <Icon name={showIgnored ? 'eyeOff' : 'eye'} />
            {t(showIgnored ? 'ignored.hide' : 'ignored.show', { count: ignored.length })}
          </button>
          {showIgnored &&
            ignored.map((app) => (
              <span key={app.key} className="pf-ignored-app" {...menuOf(app)}>
                <button type="button" className="link" onClick={() => open(app)}>
                  {app.name}
                </button>
                <button
                  type="button"
                  className="btn btn-ghost btn-sm"
                  title={t('ignored.restore')}
                  onClick={() => void data.updateOverrides((o) => setIgnored(o, app.ignoreKeys ?? [], false))}
                >
                  <Icon name="eye" />
                  {t('ignored.restore')}
                </button>
              </span>
            ))}
        </div>
      )}

      <div className={cx('pf-cols', prefs.layout === 'table' && 'pf-wide')}>
        <div className="pf-main">
          {!data.ready && visible.length === 0 ? (
            <Skeleton lines={4} />
          ) : shown.length === 0 ? (
            <EmptyState illo="search" compact title={t('portfolio.noMatch')}>
              {t('portfolio.noMatchText')}
            </EmptyState>
          ) : prefs.layout === 'table' ? (
            <PortfolioTable data={data} groups={groups} liveAt={liveAt} open={open} buildMenu={buildMenu} />
          ) : (
            groups.map((g) => (
              <section key={g.studio?.id ?? 'none'} className="pf-group" aria-label={g.studio?.name ?? t('studio.none')}>
                {groups.length > 1 || g.studio ? (
                  <h2 className="pf-group-h">
                    {g.studio && <StudioMark studio={g.studio} size="sm" />}
                    {g.studio?.name ?? t('studio.none')}
                    <span className="muted num">{t('portfolio.groupCount', { count: g.rows.length })}</span>
                  </h2>
                ) : null}
                <div className="pf-grid">
                  {g.rows.map((row, i) => (
                    <CardSlot key={row.app.key} eager={i < EAGER} row={row} icon={data.iconFor(row.app)} open={open} buildMenu={buildMenu} />
                  ))}
                </div>
              </section>
            ))
          )}
        </div>
        <aside className="pf-side">
          <SectionCard title={t('pf.feed')} icon="activity" sub={t('pf.feedSub')}>
            {events.length === 0 ? (
              <EmptyHint icon="clock">
                <b>{t('pf.feedEmpty')}</b> {t('pf.feedEmptyText')}
              </EmptyHint>
            ) : (
              <>
                <ul className="pf-feed">
                  {(feedAll ? events : events.slice(0, 8)).map((ev, i) => (
                    <li key={i} className="pf-ev" {...menuOf(ev.app)}>
                      <span className={cx('tone-ic', `tone-${ev.tone}`)}>
                        <Icon name={ev.icon} />
                      </span>
                      <AppIcon name={ev.app.name} src={data.iconFor(ev.app)} className="sm" />
                      <button type="button" className="link grow" onClick={() => open(ev.app, ev.tab)}>
                        <b>{ev.app.name}</b> {t(ev.key, ev.values)}
                      </button>
                      <span className="muted num">{formatRelativeTime(ev.at)}</span>
                    </li>
                  ))}
                </ul>
                {events.length > 8 && (
                  <button type="button" className="btn btn-ghost btn-sm pf-more" onClick={() => setFeedAll(!feedAll)}>
                    {feedAll ? t('pf.less') : t('pf.more', { count: events.length - 8 })}
                  </button>
                )}
              </>
            )}
          </SectionCard>
          <SectionCard
            title={t('pf.fixFirst')}
            icon="wand"
            sub={fixes.length > 0 ? t('pf.fixFirstSub', { count: fixes.length }) : t('portfolio.attentionSub')}
          >
            {fixes.length === 0 ? (
              <EmptyHint icon="check" tone="ok">
                <b>{t('portfolio.allClear')}</b> {t('portfolio.allClearText')}
              </EmptyHint>
            ) : (
              <>
                <div className="pf-fixes">
                  {(fixAll ? fixes : fixes.slice(0, 5)).map((item, i) => {
                    const app = visible.find((a) => (a.project?.id ?? a.target) === item.projectId || a.key === item.projectId);
                    const tab = item.tab || 'checks';
                    return (
                      <div key={i} className="pf-fix">
                        {app ? <AppIcon name={app.name} src={data.iconFor(app)} className="sm" /> : <Icon name="alert" />}
                        <div className="grow">
                          <div>
                            <b>{item.app}</b>{' '}
                            <Chip tone={item.tone === 'bad' ? 'bad' : item.tone === 'warn' ? 'warn' : 'neutral'}>
                              {t(item.tone === 'bad' ? 'pf.blocker' : item.tone === 'warn' ? 'pf.warning' : 'pf.note')}
                            </Chip>
                          </div>
                          <div>{item.text}</div>
                        </div>
                        {app && (
                          <button type="button" className={cx('btn btn-sm', item.tone === 'bad' && 'btn-primary')} onClick={() => open(app, tab)}>
                            <Icon name={tab === 'checks' ? 'wand' : 'arrowRight'} />
                            {tab === 'checks' ? t('pf.fixIn', { tab: t('tab.checks') }) : t('pf.openTab', { tab: t(`tab.${tab}`) })}
                          </button>
                        )}
                      </div>
                    );
                  })}
                </div>
                {fixes.length > 5 && (
                  <button type="button" className="btn btn-ghost btn-sm pf-more" onClick={() => setFixAll(!fixAll)}>
                    {fixAll ? t('pf.less') : t('pf.more', { count: fixes.length - 5 })}
                  </button>
                )}
              </>
            )}
          </SectionCard>
          <WorkspaceCard data={data} storeOnly={shown.filter((r) => !r.app.project).length} ignored={ignored.length} liveAt={liveAt} />
        </aside>
      </div>
    </div>
  );
}

function WorkspaceCard({ data, storeOnly, ignored, liveAt }: { data: DataValue; storeOnly: number; ignored: number; liveAt: string | null }) {
  const nav = useNav();
  const play = data.accounts.filter((a) => a.kind === 'play').length;
  const apple = data.accounts.filter((a) => a.kind === 'apple').length;
  const line = (label: string, value: ReactNode) => (
    <>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </>
  );
  const link = (text: string, go: () => void) => (
    <button type="button" className="link" onClick={go}>
      {text}
    </button>
  );
  return (
    <SectionCard title={t('portfolio.workspace')} icon="building">
      <dl className="kv">
        {line(
          t('nav.studios'),
          data.studios.length > 0 ? t('portfolio.studiosN', { count: data.studios.length }) : link(t('studio.add'), () => nav.go({ screen: 'accounts' })),
        )}
        {line(
          t('nav.accounts'),
          data.accounts.length > 0 ? t('portfolio.accounts', { play, apple }) : link(t('action.addAccount'), () => nav.go({ screen: 'accounts' })),
        )}
        {line(t('portfolio.folders'), t('portfolio.foldersN', { count: data.projects.length, store: storeOnly }))}
        {line(t('nav.ignored'), ignored > 0 ? link(t('portfolio.ignoredN', { count: ignored }), () => nav.go({ screen: 'ignored' })) : t('kpi.none'))}
        {line(t('portfolio.storesRead'), liveAt ? formatRelativeTime(liveAt) : t('time.never'))}
        {line('CLI', data.sidecar?.version ? `tidewarden ${data.sidecar.version}` : (data.sidecarError ?? MISSING))}
      </dl>
    </SectionCard>
  );
}

// Cards and rows out of sight start as light placeholders and become whole once scrolled near.
const EAGER = 12;

// One observer for every placeholder: each entry wakes its own element's listener.
const seenListeners = new Map<Element, () => void>();
let seenObserver: IntersectionObserver | null = null;
function observeSeen(node: Element, onSeen: () => void): () => void {
  if (typeof IntersectionObserver === 'undefined') {
    onSeen();
    return () => undefined;
  }
  seenObserver ??= new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        if (!e.isIntersecting) continue;
        seenListeners.get(e.target)?.();
      }
    },
    { rootMargin: '600px' },
  );
  seenListeners.set(node, onSeen);
  seenObserver.observe(node);
  return () => {
    seenListeners.delete(node);
    seenObserver?.unobserve(node);
  };
}

// The placeholder's element is kept in a ref, not in state: a state set from a ref callback
// renders every placeholder a second time inside the commit that mounts them.
function useSeen<T extends Element>(eager: boolean): [boolean, React.RefObject<T | null>] {
  const [seen, setSeen] = useState(eager);
  const node = useRef<T | null>(null);
  useEffect(() => {
    if (seen || !node.current) return;
    return observeSeen(node.current, () => setSeen(true));
  }, [seen]);
  return [seen, node];
}

type Open = (app: AppRecord, tab?: string) => void;
type BuildMenu = (app: AppRecord) => MenuItem[];

const CardSlot = memo(function CardSlot({ eager, row, icon, open, buildMenu }: { eager: boolean; row: Row; icon: string | null; open: Open; buildMenu: BuildMenu }) {
  const [seen, node] = useSeen<HTMLSpanElement>(eager);
  if (seen) return <PortfolioCard row={row} icon={icon} open={open} buildMenu={buildMenu} />;
  return (
    <span className="pf-seen" ref={node}>
      <article className="pf-card pf-card-ph" data-testid="pf-card" aria-label={row.app.name}>
        <div className="pf-body">
          <b>{row.app.name}</b>
        </div>
      </article>
    </span>
  );
});

function CrashFigure({ row, compact }: { row: Row; compact?: boolean }) {
  if (!onStore(row, 'android')) return <span className="muted">{t('portfolio.healthNoPlay')}</span>;
  if (row.health === undefined) return <span className="muted">{t('portfolio.healthNotRead')}</span>;
  const c = crashSeries(row.health);
  if (c.noPlay) return <span className="muted">{t('portfolio.healthNoPlay')}</span>;
  if (c.error) return <Chip tone="warn">{t('portfolio.unreadable')}</Chip>;
  const tone = crashTone(c.current);
  return (
    <span className="pf-health" title={t('portfolio.healthTitle', { when: row.healthAt ? formatRelativeTime(row.healthAt) : MISSING })}>
      <span className="pf-spark">
        <Sparkline values={c.values} threshold={CRASH_THRESHOLD} tone={tone} label={t('health.chartAria')} compact={compact} />
      </span>
      <span className={cx('num', `tone-${tone}`)}>{c.current === null ? MISSING : `${(c.current * 100).toFixed(2)}%`}</span>
    </span>
  );
}

function PortfolioCard({ row, icon, open, buildMenu }: { row: Row; icon: string | null; open: Open; buildMenu: BuildMenu }) {
  const { app } = row;
  const menu = useContextMenu();
  const hue = useAppTint(icon, app.name);
  const folder = app.project && !app.project.missing ? app.project.id : null;
  const shots = useHeroScreenshots(folder, 3);
  const name = displayName(app, row.status);
  const cta = heroCallToAction(!!app.project, row.items as never, row.releases as never, nextVersion(row.releases));
  return (
    <article className="pf-card" {...tintStyle(hue)} data-testid="pf-card" aria-label={name} {...menu(() => buildMenu(app), `pf:${app.key}`)}>
      {shots.length > 0 ? (
        <div className="pf-shots" aria-hidden="true">
          {shots.map((url, i) => (
            <img key={i} src={url} alt="" draggable={false} />
          ))}
        </div>
      ) : (
        <div className="pf-shots pf-noshots">
          <AppIcon name={name} src={icon} className="lg" />
          <div className="pf-store-lines">
            {(['ios', 'android'] as const)
              .filter((s) => onStore(row, s))
              .map((s) => {
                const { now } = currentReleases(row.releases, s);
                return (
                  <div key={s} className="pf-store-line">
                    <StoreMark store={s} className="ic13" />
                    {storeName(s)} <span className="num">{now?.version ?? MISSING}</span> {now && <PhaseChip r={now} />}
                  </div>
                );
              })}
          </div>
          <p className="muted">{app.project ? t('pf.noShots') : t('pf.noShotsStore')}</p>
        </div>
      )}
      <div className="pf-body">
        <div className="pf-head">
          <AppIcon name={name} src={icon} />
          <div className="pf-title">
            <button type="button" className="pf-name link" onClick={() => open(app)}>
              {name}
            </button>
            <span className="pf-id">
              {!app.project && (
                <span title={t('apps.storeOnlyHint')}>
                  <Icon name="cloud" />
                  <span className="sr">{t('apps.storeOnly')}</span>
                </span>
              )}
              <span className="mono">{idLine(app, row.status)}</span>
            </span>
          </div>
          <span className="pf-next">
            <span className="pf-next-l">{t('pf.next')}</span>
            <span className="num">{nextVersion(row.releases) ?? MISSING}</span>
          </span>
        </div>
        <div className="pf-pipe">
          <ReleaseTrack store="ios" releases={row.releases} setUp={onStore(row, 'ios')} />
          <ReleaseTrack store="android" releases={row.releases} setUp={onStore(row, 'android')} />
        </div>
        <div className="pf-foot">
          <CrashFigure row={row} compact />
          <button type="button" className={cx('btn btn-sm pf-cta', cta.primary && 'btn-primary')} onClick={() => open(app, cta.tab)}>
            <Icon name={cta.icon} />
            {cta.text}
          </button>
        </div>
      </div>
    </article>
  );
}

function StoreCell({ row, side }: { row: Row; side: 'ios' | 'android' }) {
  if (row.app.project && !row.app.project.missing && !row.status) return <Skeleton lines={2} />;
  if (!onStore(row, side)) return <span className="muted">{t('app.notOnStore')}</span>;
  if (!row.live) return <span className="muted">{t('common.unknown')}</span>;
  const error = storeErrorOf(row.live, side);
  if (error) {
    return (
      <Chip tone="warn" title={explainStoreError(isObj(error) ? error.error : error)}>
        {t('portfolio.unreadable')}
      </Chip>
    );
  }
  const { now, next } = currentReleases(row.releases, side);
  const shown = now ?? next;
  if (!shown) return <span className="muted">{t('portfolio.noVersion')}</span>;
  return (
    <div className="pf-cell">
      <span className="num">{shown.version}</span> <PhaseChip r={shown} /> <ReleasePips store={side} release={shown} />
      {now && next && (
        <div className="muted">{t('portfolio.thenNext', { version: next.version ?? '?', phase: t(`phase.${next.phase}`) })}</div>
      )}
    </div>
  );
}

function NextCell({ row }: { row: Row }) {
  if (!row.live) return <span className="muted">{t('common.unknown')}</span>;
  const next = nextVersion(row.releases);
  if (!next) return <span className="muted">{t('portfolio.noNext')}</span>;
  const parts = (['ios', 'android'] as const)
    .map((s) => currentReleases(row.releases, s).next)
    .filter((r) => r && r.version === next)
    .map((r) => `${r!.store === 'ios' ? 'iOS' : 'Android'} ${t(`phase.${r!.phase}`)}`);
  return (
    <span>
      <span className="num">{next}</span> {parts.length > 0 && <span className="muted">{parts.join(' · ')}</span>}
    </span>
  );
}

function CatalogCellView({ row }: { row: Row }) {
  if (!row.app.project) return <span className="muted">{t('portfolio.noConfig')}</span>;
  const c = catalogOf(row.live, row.status);
  if (!c) return <span className="muted">{MISSING}</span>;
  return (
    <span>
      {t('portfolio.products', { count: c.products })} · {t('portfolio.subs', { count: c.subs })}{' '}
      {c.checked ? (
        c.inStep ? (
          <Chip tone="ok">{t('portfolio.inParity')}</Chip>
        ) : (
          <Chip tone="warn">{t('portfolio.differs', { count: c.differ })}</Chip>
        )
      ) : (
        <span className="muted">{t('portfolio.configOnly')}</span>
      )}
    </span>
  );
}

function ConfigCell({ row }: { row: Row }) {
  if (row.app.project?.missing) return <Chip tone="bad">{t('folder.missingShort')}</Chip>;
  if (!row.app.project) return <span className="muted">{MISSING}</span>;
  const c = configCheckStatus(row.status);
  return <Chip tone={c.tone}>{t(c.key, c.count !== undefined ? { count: c.count } : undefined)}</Chip>;
}

const TableRow = memo(function TableRow({ eager, row, icon, open, buildMenu }: { eager: boolean; row: Row; icon: string | null; open: Open; buildMenu: BuildMenu }) {
  const [seen, node] = useSeen<HTMLTableRowElement>(eager);
  if (seen) return <FullTableRow row={row} icon={icon} open={open} buildMenu={buildMenu} />;
  return (
    <tr className="clickable pf-row-ph" ref={node} onClick={() => open(row.app)}>
      <td colSpan={7}>{row.app.name}</td>
    </tr>
  );
});

function FullTableRow({ row, icon, open, buildMenu }: { row: Row; icon: string | null; open: Open; buildMenu: BuildMenu }) {
  const menu = useContextMenu();
  return (
    <tr className="clickable" onClick={() => open(row.app)} {...menu(() => buildMenu(row.app), `pf:${row.app.key}`)}>
      <td>
        <span className="pf-app-cell">
          <AppIcon name={row.app.name} src={icon} className="sm" />
          <button
            type="button"
            className="link"
            onClick={(e) => {
              e.stopPropagation();
              open(row.app);
            }}
          >
            {displayName(row.app, row.status)}
          </button>
        </span>
      </td>
      <td>
        <StoreCell row={row} side="ios" />
      </td>
      <td>
        <StoreCell row={row} side="android" />
      </td>
      <td>
        <NextCell row={row} />
      </td>
      <td>
        <CrashFigure row={row} compact />
      </td>
      <td>
        <CatalogCellView row={row} />
      </td>
      <td>
        <ConfigCell row={row} />
      </td>
    </tr>
  );
}

function PortfolioTable({
  data,
  groups,
  liveAt,
  open,
  buildMenu,
}: {
  data: DataValue;
  groups: Array<{ studio: { id: string; name: string } | null; rows: Row[] }>;
  liveAt: string | null;
  open: Open;
  buildMenu: BuildMenu;
}) {
  const grouped = groups.length > 1 || groups.some((g) => g.studio);
  return (
    <SectionCard
      title={t('portfolio.apps')}
      icon="grid"
      sub={liveAt ? t('portfolio.appsSub', { when: formatRelativeTime(liveAt) }) : t('portfolio.appsSubOffline')}
      actions={
        <span className="muted pf-legend">
          {t('legend.done')} · {t('legend.stages')}
        </span>
      }
      pad={false}
    >
      <div className="table-wrap">
        <table className="table" data-testid="pf-table">
          <thead>
            <tr>
              <th>{t('col.app')}</th>
              <th>App Store</th>
              <th>Google Play</th>
              <th>{t('col.next')}</th>
              <th>{t('col.crash')}</th>
              <th>{t('col.catalog')}</th>
              <th>{t('col.config')}</th>
            </tr>
          </thead>
          <tbody>
            {groups.map((g) => [
              grouped ? (
                <tr key={`g-${g.studio?.id ?? 'none'}`} className="pf-group-row">
                  <td colSpan={7}>
                    {g.studio && <StudioMark studio={g.studio} size="sm" />} <b>{g.studio?.name ?? t('studio.none')}</b>{' '}
                    <span className="muted">
                      {t('portfolio.groupCount', { count: g.rows.length })} ·{' '}
                      {t('portfolio.groupAccounts', { count: data.accounts.filter((a) => (a.studio ?? null) === (g.studio?.id ?? null)).length })}
                    </span>
                  </td>
                </tr>
              ) : null,
              ...g.rows.map((row, i) => (
                <TableRow key={row.app.key} eager={i < EAGER * 3} row={row} icon={data.iconFor(row.app)} open={open} buildMenu={buildMenu} />
              )),
            ])}
          </tbody>
        </table>
      </div>
    </SectionCard>
  );
}
