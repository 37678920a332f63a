// One row of the Settings pairing table: an app without folder, how it is paired, and the action.
import { pairApps, unpairApps, type AppRecord } from '../../data/app-model';
import { useData } from '../../data/provider';
import { Icon } from '../../ds/icons';
import { AppIcon, DottedId, StoreMark } from '../../ds/marks';
import { translate } from '../../lib/i18n';
import { candidateLabel, pairKeys, pairingKey, pairOptions } from './model';

export function PairingRow({ app }: { app: AppRecord }) {
  const data = useData();
  const both = !!app.ios && !!app.android;
  const candidates = both ? [] : pairOptions(app, data.apps);
  const id = app.ios?.app.bundleId ?? app.android?.app.id ?? '';
  return (
    <tr>
      <td>
        <div className="row">
          <AppIcon name={app.name} src={app.storeIcon ?? undefined} />
          <span className="grow stack gap-2">
            <strong className="ellipsis">{app.name}</strong>
            <DottedId id={id} className="small muted" />
          </span>
        </div>
      </td>
      <td>
        <span className="row">
          {app.ios && <StoreMark store="ios" />}
          {app.android && <StoreMark store="android" />}
          <span>{translate(both ? pairingKey(app.pairing) : 'pair.single')}</span>
        </span>
      </td>
      <td>
        {both ? (
          <button
            type="button"
            className="btn btn-sm"
            onClick={() => void data.updateOverrides((o) => unpairApps(o, app.ios!.key, app.android!.key))}
          >
            <Icon name="unlink" />
            {translate('app.unpair')}
          </button>
        ) : candidates.length > 0 ? (
          <select
            className="input input-sm"
            aria-label={translate('app.pairWithName', { name: app.name })}
            value=""
            onChange={(e) => {
              const other = candidates.find((c) => c.key === e.target.value);
              const keys = other && pairKeys(app, other);
              if (keys) void data.updateOverrides((o) => pairApps(o, keys.ios, keys.android));
            }}
          >
            <option value="">{translate('app.pairWith')}</option>
            {candidates.map((c) => (
              <option key={c.key} value={c.key}>
                {candidateLabel(c)}
              </option>
            ))}
          </select>
        ) : (
          <span className="small muted">{translate('set.noCandidates')}</span>
        )}
      </td>
    </tr>
  );
}
