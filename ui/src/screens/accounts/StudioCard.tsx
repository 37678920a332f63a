// One studio with its accounts: mark, name, counts, the edit form, logo and removal.
import { useEffect, useRef, useState } from 'react';
import { StudioColorSwatches } from '../../app/studio-swatches';
import { useMenuButton } from '../../app/menus/hooks';
import type { AccountRecord, StudioRecord } from '../../app/shell-data';
import { useData } from '../../data/provider';
import { Icon } from '../../ds/icons';
import { StudioMark, studioColors } from '../../ds/marks';
import { Notice } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { AccountRow, type AccountView } from '../account-row/AccountRow';
import { STUDIO_NAME_MAX } from './model';

/** The studio colour picker, shared with the new-studio form. */
export const StudioSwatches = StudioColorSwatches;

type Action = 'save' | 'logo' | 'logoClear' | 'remove' | null;

export interface StudioCardProps {
  studio: StudioRecord | null;
  accounts: readonly AccountRecord[];
  focus?: boolean;
}

export function StudioCard({ studio, accounts, focus }: StudioCardProps) {
  const data = useData();
  const menuButton = useMenuButton();
  const [action, setAction] = useState<Action>(null);
  // The rows share the card's running-action marker and its error slot.
  const [rowBusy, setRowBusy] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(studio?.name ?? '');
  const [color, setColor] = useState<string>(
    studio?.color && (studioColors as readonly string[]).includes(studio.color) ? studio.color : 'indigo',
  );
  const ref = useRef<HTMLElement>(null);
  const id = studio ? `studio-${studio.id}` : 'studio-none';
  const busy = action !== null || rowBusy !== null;

  useEffect(() => {
    if (focus) ref.current?.scrollIntoView?.({ block: 'start' });
  }, [focus]);

  const run = async (kind: Exclude<Action, null>, work: () => Promise<unknown>, after?: () => void) => {
    setAction(kind);
    setError('');
    try {
      await work();
      await data.reload();
      after?.();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setAction(null);
    }
  };

  const apps = studio ? data.apps.filter((a) => !a.ignored && a.studio === studio.id) : [];
  const storeOnly = apps.filter((a) => !a.project).length;
  const reason = busy ? translate('cm.busy') : undefined;

  return (
    <section ref={ref} id={id} className={cx('ds-sec studio-card', focus && 'focused')} aria-labelledby={`${id}-h`}>
      <div className="ds-sec-h">
        <div className="row">
          <StudioMark studio={studio} size="lg" />
          <div>
            <h2 id={`${id}-h`}>{studio ? studio.name : translate('studio.none')}</h2>
            <p className="ds-sec-sub">
              {studio
                ? translate('studio.counts', { count: accounts.length, apps: translate('studio.apps', { count: apps.length }), store: storeOnly })
                : translate('studio.noneSub')}
            </p>
          </div>
        </div>
        {studio && (
          <div className="actions">
            <button type="button" className="btn btn-sm" aria-expanded={editing} onClick={() => setEditing(!editing)}>
              <Icon name="edit" />
              {translate('studio.edit')}
            </button>
            <button
              type="button"
              className="btn btn-sm btn-icon"
              aria-label={translate('cm.more')}
              title={translate('cm.more')}
              {...menuButton(
                () => [
                  {
                    label: translate('studio.logo'),
                    icon: 'image',
                    disabled: reason,
                    onSelect: () => void run('logo', () => hostApi.studioLogo(studio.id, false)),
                  },
                  !!studio.logo && {
                    label: translate('studio.logoClear'),
                    icon: 'x',
                    disabled: reason,
                    onSelect: () => void run('logoClear', () => hostApi.studioLogo(studio.id, true)),
                  },
                  'sep',
                  {
                    label: translate('studio.remove'),
                    icon: 'trash',
                    danger: true,
                    disabled: reason,
                    onSelect: () => void run('remove', () => hostApi.removeStudio(studio.id)),
                  },
                ],
                'studio-more',
              )}
            >
              <Icon name="more" />
            </button>
          </div>
        )}
      </div>
      <div className="ds-sec-b stack">
        {studio && editing && (
          <form
            className="studio-edit"
            onSubmit={(e) => {
              e.preventDefault();
              if (!name.trim() || busy) return;
              void run('save', () => hostApi.saveStudio(studio.id, name, color), () => setEditing(false));
            }}
          >
            <label className="field">
              <span className="label">{translate('studio.name')}</span>
              <input className="input" value={name} maxLength={STUDIO_NAME_MAX} onChange={(e) => setName(e.target.value)} />
            </label>
            <fieldset className="field">
              <legend className="label">{translate('studio.color')}</legend>
              <StudioSwatches value={color} onChange={setColor} name={name} />
            </fieldset>
            <div>
              <button type="submit" className="btn btn-primary btn-sm" disabled={!name.trim() || busy}>
                <Icon name="check" />
                {translate('common.save')}
              </button>
            </div>
          </form>
        )}
        {error && <Notice tone="bad">{error}</Notice>}
        {accounts.length === 0 ? (
          <p className="small muted">{translate(studio ? 'studio.noAccounts' : 'studio.allAssigned')}</p>
        ) : (
          <ul className="acct-list">
            {accounts.map((account) => (
              <li key={account.id}>
                <AccountRow
                  account={account as AccountView}
                  busy={action ?? rowBusy}
                  setBusy={setRowBusy}
                  onError={(text) => setError(text ?? '')}
                />
              </li>
            ))}
          </ul>
        )}
      </div>
    </section>
  );
}
