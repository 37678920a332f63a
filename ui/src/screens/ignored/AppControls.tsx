// The row under an app page's head: how the app was paired, its studio, pairing and its menu.
import { appMenu } from '../../app/app-menu';
import { useMenuButton } from '../../app/menus/hooks';
import type { ShellData } from '../../app/shell-data';
import { useShowIgnored } from '../../app/show-ignored';
import { pairApps, setAppStudio, type AppRecord } from '../../data/app-model';
import { useData } from '../../data/provider';
import { Icon } from '../../ds/icons';
import { translate } from '../../lib/i18n';
import { useNav } from '../../lib/routes';
import { candidateLabel, pairKeys, pairingKey, pairOptions } from './model';

export function AppControls({ app }: { app: AppRecord }) {
  const data = useData();
  const nav = useNav();
  const [showIgnored] = useShowIgnored();
  const menuButton = useMenuButton();
  const candidates = pairOptions(app, data.apps);
  const anyIgnored = app.ignored || app.ignoredStores.length > 0;
  return (
    <div className="app-controls">
      <span className="row small">
        <Icon name="link" />
        {translate(pairingKey(app.pairing))}
      </span>
      <label className="row small">
        {translate('studio.studio')}
        <select
          className="input input-sm"
          aria-label={translate('app.moveStudio')}
          value={app.studio ?? ''}
          onChange={(e) => void data.updateOverrides((o) => setAppStudio(o, app, e.target.value || null))}
        >
          <option value="">{translate('studio.none')}</option>
          {[...data.studios]
            .sort((a, b) => a.name.localeCompare(b.name))
            .map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
        </select>
      </label>
      {candidates.length > 0 && (
        <label className="row small">
          {translate('app.pairWith')}
          <select
            className="input input-sm"
            value=""
            onChange={(e) => {
              const other = candidates.find((c) => c.key === e.target.value);
              const keys = other && pairKeys(app, other);
              if (!keys) return;
              // The pair becomes another app: the portfolio is where it shows next.
              void data
                .updateOverrides((o) => pairApps(o, keys.ios, keys.android))
                .finally(() => nav.go({ screen: 'portfolio' }));
            }}
          >
            <option value="">{translate('app.pick')}</option>
            {candidates.map((c) => (
              <option key={c.key} value={c.key}>
                {candidateLabel(c)}
              </option>
            ))}
          </select>
        </label>
      )}
      <button
        type="button"
        className="btn btn-sm btn-ghost"
        aria-label={translate('cm.more')}
        title={translate('cm.more')}
        {...menuButton(() => appMenu(app as never, data as unknown as ShellData, nav, { showIgnored }), 'app-controls')}
      >
        <Icon name="more" />
        {anyIgnored && translate('nav.ignored')}
      </button>
    </div>
  );
}
