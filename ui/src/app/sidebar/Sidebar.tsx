// The left column: brand and search, the apps in status groups with the studio filter, the six
// workspace screens, and the state of the command-line tool and of the reads.
import { memo, useCallback, useRef } from 'react';
import { AppIcon, LogoMark, StudioMark } from '../../ds/marks';
import type { MenuItem } from '../../ds/menu-button';
import { Icon } from '../../ds/icons';
import { Keys } from '../../ds/controls';
import { commandKeyText } from '../../ds/names';
import { cx } from '../../ds/tone';
import { formatRelativeTime } from '../../lib/format';
import { translate } from '../../lib/i18n';
import { sameRoute, screens, useNav, type Route } from '../../lib/routes';
import { appMenu } from '../app-menu';
import { useContextMenu } from '../menus/hooks';
import { useData } from '../provisional-data';
import type { AppRecord } from '../shell-data';
import { appRoute, ignoredApps, visibleApps, type SideGroup } from './model';
import { ReaderStatusLine } from './ReaderStatusLine';

/** Whether a button for `target` is current for `route`. */
export function isCurrent(target: Route, route: Route): boolean {
  if (sameRoute(target, route)) return true;
  if (target.screen === 'app' && route.screen === 'app') return target.appId === route.appId;
  return target.screen === route.screen && target.screen !== 'app' && target.screen !== 'portfolio';
}

export interface SidebarProps {
  groups: SideGroup[];
  collapsed: string[];
  onToggleGroup: (id: string) => void;
  studioFilter: string | null;
  onStudioFilter: (id: string | null) => void;
  showIgnored: boolean;
  onShowIgnored: (on: boolean) => void;
  lastRead: string | null;
}

interface AppRowProps {
  app: AppRecord;
  text: string;
  tone: string;
  icon: string | null;
  current: boolean;
  onOpen: (app: AppRecord) => void;
  buildMenu: (app: AppRecord) => MenuItem[];
}

// A row renders again only when its own props change, not on every route or data change: a
// change of screen would otherwise render every app of the list.
const AppRow = memo(function AppRow({ app, text, tone, icon, current, onOpen, buildMenu }: AppRowProps) {
  const bindMenu = useContextMenu();
  const sides = (app.ignoredStores ?? []).map((s) => (s === 'ios' ? 'App Store' : 'Google Play'));
  return (
    <div role="listitem">
      <button
        type="button"
        className={cx('nav nav-app has-line', app.ignored && 'is-ignored')}
        title={`${app.name} · ${text}`}
        aria-current={current ? 'page' : undefined}
        onClick={() => onOpen(app)}
        {...bindMenu(() => buildMenu(app), `app:${app.key}`)}
      >
        <span className="ds-side-ic">
          <AppIcon name={app.name} src={icon} />
          {(tone === 'bad' || tone === 'warn') && (
            <span
              className={cx('ds-sdot', tone)}
              role="img"
              aria-label={translate(tone === 'bad' ? 'pf.blocker' : 'pf.warning')}
            />
          )}
        </span>
        <span className="side-t">
          <span className="side-n">{app.name}</span>
          <span className={cx('side-s', tone)} data-testid="side-status">
            {text}
          </span>
        </span>
        {!app.ignored && sides.length > 0 && (
          <Icon name="eyeOff" title={translate('ignored.sideHint', { stores: sides.join(', ') })} />
        )}
        {!app.project && <Icon name="cloud" title={translate('apps.storeOnlyHint')} />}
      </button>
    </div>
  );
});

export function Sidebar(props: SidebarProps) {
  const { groups, collapsed, onToggleGroup, studioFilter, onStudioFilter, showIgnored, onShowIgnored, lastRead } = props;
  const data = useData();
  const nav = useNav();
  const visible = visibleApps(data.apps);
  const ignored = ignoredApps(data.apps);
  const ignoredAccounts = data.overrides.ignored.filter((k) => k.startsWith('account:')).length;
  const cmd = commandKeyText();
  const running = data.sidecar?.running === true;
  // The rows' two functions stay the same; they read the latest data and route when called.
  const latest = useRef({ data, nav, showIgnored });
  latest.current = { data, nav, showIgnored };
  const openApp = useCallback((app: AppRecord) => {
    const now = latest.current;
    now.nav.go(appRoute(now.data, app, now.nav.route));
  }, []);
  const buildMenu = useCallback((app: AppRecord) => {
    const now = latest.current;
    return appMenu(app, now.data, now.nav, { showIgnored: now.showIgnored });
  }, []);
  const route = nav.route;

  const badge = (screen: string): number => {
    if (screen === 'accounts') return data.accounts.length;
    if (screen === 'ignored') return ignored.length + ignoredAccounts;
    return 0;
  };

  return (
    <>
      <div className="side-top">
        <div className="brand">
          <LogoMark />
          <span>tidewarden</span>
          {data.info?.debug && <span className="dev-pill">DEV</span>}
        </div>
        <button type="button" className="search-btn" aria-keyshortcuts="Meta+K Control+K" onClick={nav.openPalette}>
          <Icon name="search" />
          <span>{translate('palette.button')}</span>
          <Keys keys={[cmd, 'K']} />
        </button>
      </div>
      <div className="side-scroll">
        <div className="side-label" id="apps-label">
          <span>{translate('nav.appsLabel')}</span>
          <span className="num">{visible.length}</span>
          <span className="grow" />
          <button
            type="button"
            className="btn btn-ghost btn-sm btn-icon"
            aria-label={translate('action.addFolder')}
            title={translate('action.addFolder')}
            onClick={() => nav.go({ screen: 'apps' })}
          >
            <Icon name="plus" />
          </button>
        </div>
        {data.studios.length > 1 && (
          <div className="side-studios" role="group" aria-label={translate('side.studioFilter')}>
            <button type="button" aria-pressed={studioFilter === null} onClick={() => onStudioFilter(null)}>
              {translate('side.allStudios')}
            </button>
            {data.studios.map((studio) => (
              <button
                key={studio.id}
                type="button"
                aria-pressed={studioFilter === studio.id}
                onClick={() => onStudioFilter(studioFilter === studio.id ? null : studio.id)}
              >
                <StudioMark studio={studio} size="sm" />
                {studio.name}
              </button>
            ))}
          </div>
        )}
        {groups.map((group) => {
          const open = !collapsed.includes(`g:${group.id}`);
          return (
            <div key={group.id} className="side-group" data-group={group.id}>
              <button
                type="button"
                className="side-group-head"
                aria-expanded={open}
                aria-controls={`sg-${group.id}`}
                onClick={() => onToggleGroup(`g:${group.id}`)}
              >
                <Icon name="chevronRight" />
                <span>{group.label}</span>
                <span className="num">{group.rows.length}</span>
              </button>
              {open && (
                <div role="list" id={`sg-${group.id}`} aria-label={group.label}>
                  {group.rows.map((row) => (
                    <AppRow
                      key={row.app.key}
                      app={row.app}
                      text={row.status.text}
                      tone={row.status.tone}
                      icon={data.iconFor(row.app) ?? null}
                      current={route.screen === 'app' && route.appId === row.app.key}
                      onOpen={openApp}
                      buildMenu={buildMenu}
                    />
                  ))}
                </div>
              )}
            </div>
          );
        })}
        {visible.length === 0 && !showIgnored && <div className="side-empty">{translate('nav.noApps')}</div>}
        {ignored.length > 0 && (
          <button
            type="button"
            className="link side-empty"
            data-testid="toggle-ignored"
            aria-pressed={showIgnored}
            onClick={() => onShowIgnored(!showIgnored)}
          >
            {translate(showIgnored ? 'ignored.hide' : 'ignored.show', { count: ignored.length })}
          </button>
        )}
      </div>
      <div className="side-ws" role="group" aria-label={translate('nav.workspace')}>
        {screens.map((entry, i) => {
          const target: Route = { screen: entry.screen } as Route;
          const current = isCurrent(target, nav.route);
          const count = badge(entry.screen);
          const label = translate(entry.label);
          return (
            <button
              key={entry.screen}
              type="button"
              className="nav"
              aria-label={label}
              title={`${label} (${cmd} ${i + 1})`}
              aria-current={current ? 'page' : undefined}
              onClick={() => nav.go(target)}
            >
              <Icon name={entry.icon} weight={current ? 'fill' : 'regular'} />
              <span>{label}</span>
              {count > 0 && <span className="tag-count num">{count}</span>}
            </button>
          );
        })}
      </div>
      <div className="side-foot" aria-live="polite">
        <div>
          <span className={cx('dot', running ? 'ok' : data.sidecarError ? 'bad' : null)} />
          <span>
            {running
              ? translate('foot.cli', { version: data.sidecar?.version ?? '' })
              : data.sidecarError || data.sidecar
                ? translate('foot.cliDown')
                : translate('foot.cliStarting')}
          </span>
        </div>
        <div>
          <Icon name="clock" />
          <span>{lastRead ? translate('foot.lastRead', { when: formatRelativeTime(lastRead) }) : translate('foot.neverRead')}</span>
        </div>
        <ReaderStatusLine />
      </div>
    </>
  );
}
