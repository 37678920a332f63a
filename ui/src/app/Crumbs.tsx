// Where the user is: Portfolio › app › section › tab, or Workspace › screen.
import { Fragment } from 'react';
import { Icon } from '../ds/icons';
import { translate } from '../lib/i18n';
import {
  isGameApp,
  screens,
  sectionLabels,
  sectionOf,
  tabLabels,
  tabsOfSection,
  type Route,
} from '../lib/routes';
import type { ShellData, AppRecord } from './shell-data';

export interface Crumb {
  label: string;
  to?: Route;
}

export function crumbsOf(route: Route, app: AppRecord | null, data: ShellData): Crumb[] {
  const portfolio = translate('nav.portfolio');
  if (route.screen === 'portfolio') return [{ label: portfolio }];
  if (route.screen === 'app') {
    const hasFolder = !!app?.project;
    const game = app ? isGameApp(data.statusFor(app)?.summary) : false;
    const section = sectionOf(route.tab);
    const tabs = tabsOfSection(section, hasFolder, game);
    const list: Crumb[] = [
      { label: portfolio, to: { screen: 'portfolio' } },
      { label: app?.name ?? '', to: { screen: 'app', appId: route.appId, tab: 'releases' } },
      { label: translate(sectionLabels[section]), to: { screen: 'app', appId: route.appId, tab: tabs[0] ?? route.tab } },
    ];
    if (tabs.length > 1) list.push({ label: translate(tabLabels[route.tab]) });
    return list;
  }
  const entry = screens.find((s) => s.screen === route.screen);
  return [{ label: translate('nav.workspace') }, { label: entry ? translate(entry.label) : '' }];
}

export function Crumbs({ crumbs, go }: { crumbs: Crumb[]; go: (route: Route) => void }) {
  return (
    <div className="crumbs" aria-label={translate('a11y.breadcrumbs')}>
      {crumbs.map((crumb, i) => {
        const last = i === crumbs.length - 1;
        return (
          <Fragment key={i}>
            {i > 0 && <Icon name="chevronRight" />}
            {crumb.to && !last ? (
              <button type="button" onClick={() => go(crumb.to as Route)}>
                {crumb.label}
              </button>
            ) : (
              <span className={last ? 'here' : undefined}>{crumb.label}</span>
            )}
          </Fragment>
        );
      })}
    </div>
  );
}
