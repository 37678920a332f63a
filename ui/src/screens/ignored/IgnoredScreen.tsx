// The Ignored page: what is left out of the portfolio, and the way back in.
import { appMenu } from '../../app/app-menu';
import { useContextMenu } from '../../app/menus/hooks';
import type { ShellData } from '../../app/shell-data';
import { setIgnored, setSideIgnored, type AppRecord } from '../../data/app-model';
import { useData, type DataValue } from '../../data/provider';
import { StoreOnlyTag } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { EmptyHint, PageHeader, SectionCard } from '../../ds/layout';
import { AppIcon, DottedId, StoreMark, StudioMark } from '../../ds/marks';
import { translate } from '../../lib/i18n';
import { useNav, type NavValue } from '../../lib/routes';
import { ignoredAccountIds, ignoredApps, restoreAll } from './model';

const storeName = (side: 'ios' | 'android') => (side === 'ios' ? 'App Store' : 'Google Play');

function IgnoredAppRow({ app, data, nav }: { app: AppRecord; data: DataValue; nav: NavValue }) {
  const contextMenu = useContextMenu();
  const studio = data.studios.find((s) => s.id === app.studio) ?? null;
  return (
    <li
      className="row ign-row"
      {...contextMenu(() => appMenu(app as never, data as unknown as ShellData, nav, { showIgnored: true }), app.key)}
    >
      <AppIcon name={app.name} src={data.iconFor(app) ?? undefined} />
      <span className="grow">
        <strong>{app.name}</strong> {!app.project && <StoreOnlyTag />}
        <span className="row small muted">
          <span className="row">
            <StudioMark studio={studio} size="sm" />
            {studio?.name ?? translate('studio.none')}
          </span>
          {app.ios && (
            <span className="row">
              <StoreMark store="ios" />
              <DottedId id={app.ios.app.bundleId ?? app.ios.app.id} />
            </span>
          )}
          {app.android && (
            <span className="row">
              <StoreMark store="android" />
              <DottedId id={app.android.app.id} />
            </span>
          )}
        </span>
      </span>
      {app.ignoredStores.map((side) => (
        <button
          key={side}
          type="button"
          className="btn btn-sm"
          onClick={() => void data.updateOverrides((o) => setSideIgnored(o, app, side, false))}
        >
          {translate('app.unignoreSide', { store: storeName(side) })}
        </button>
      ))}
      {app.ignored && (
        <button
          type="button"
          className="btn btn-sm"
          onClick={() => void data.updateOverrides((o) => setIgnored(o, app.ignoreKeys, false))}
        >
          <Icon name="eye" />
          {translate('ignored.restore')}
        </button>
      )}
    </li>
  );
}

function IgnoredAccountRow({ id, data, nav }: { id: string; data: DataValue; nav: NavValue }) {
  const contextMenu = useContextMenu();
  const account = data.accounts.find((a) => a.id === id);
  const entry = data.storeApps[id] as { value?: { apps?: unknown[] } } | undefined;
  const count = Array.isArray(entry?.value?.apps) ? entry.value.apps.length : 0;
  const restore = () => void data.updateOverrides((o) => setIgnored(o, [`account:${id}`], false));
  return (
    <li
      className="row ign-row"
      {...contextMenu(
        () => [
          { label: translate('ignored.restore'), icon: 'eye', onSelect: restore },
          { label: translate('cm.openAccounts'), icon: 'key', onSelect: () => nav.go({ screen: 'accounts' }) },
        ],
        `account-${id}`,
      )}
    >
      <StoreMark store={account?.kind === 'apple' ? 'ios' : 'android'} />
      <span className="grow">
        <strong>{account?.label ?? id}</strong>
        <span className="small muted block">
          {translate(account?.kind === 'apple' ? 'acct.kindApple' : 'acct.kindPlay')} ·{' '}
          {translate('ignored.accountApps', { count })}
        </span>
      </span>
      <button type="button" className="btn btn-sm" onClick={restore}>
        <Icon name="eye" />
        {translate('ignored.restore')}
      </button>
    </li>
  );
}

export default function IgnoredScreen() {
  const data = useData();
  const nav = useNav();
  const apps = ignoredApps(data.apps as AppRecord[]);
  const accounts = ignoredAccountIds(data.overrides);
  const any = apps.length > 0 || accounts.length > 0;
  return (
    <div className="scr-ignored page">
      <PageHeader
        icon="eyeOff"
        eyebrow={translate('v2cfg.workspace')}
        title={translate('nav.ignored')}
        subtitle={translate('ignored.lead')}
        actions={
          any && (
            <button type="button" className="btn" onClick={() => void data.updateOverrides(restoreAll)}>
              <Icon name="eye" />
              {translate('ignored.restoreAll')}
            </button>
          )
        }
      />
      {!any ? (
        <SectionCard>
          <EmptyHint icon="check" tone="ok">
            <strong className="block">{translate('ignored.emptyTitle')}</strong> {translate('ignored.emptyText')}
          </EmptyHint>
        </SectionCard>
      ) : (
        <>
          <SectionCard title={translate('ignored.apps')} icon="layers" sub={translate('ignored.appsSub', { count: apps.length })}>
            {apps.length === 0 ? (
              <p className="muted">{translate('ignored.noApps')}</p>
            ) : (
              <ul className="plain-list stack">
                {apps.map((app) => (
                  <IgnoredAppRow key={app.key} app={app} data={data} nav={nav} />
                ))}
              </ul>
            )}
          </SectionCard>
          <SectionCard title={translate('ignored.accounts')} icon="key" sub={translate('ignored.accountsSub')}>
            {accounts.length === 0 ? (
              <p className="muted">{translate('ignored.noAccounts')}</p>
            ) : (
              <ul className="plain-list stack">
                {accounts.map((id) => (
                  <IgnoredAccountRow key={id} id={id} data={data} nav={nav} />
                ))}
              </ul>
            )}
          </SectionCard>
        </>
      )}
      <p className="small muted">
        {translate('ignored.howTo')}{' '}
        <button type="button" className="link" onClick={() => nav.go({ screen: 'settings', section: 'pairing' })}>
          {translate('ignored.toPairing')}
        </button>
      </p>
    </div>
  );
}
