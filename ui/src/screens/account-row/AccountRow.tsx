// One store account inside its studio card: kind, label, profile, imported apps, Play developer
// id and the last key test, with test, import, rename or move, ignore and remove.
import { useState } from 'react';
import { setIgnored } from '../../app/overrides';
import { useContextMenu } from '../../app/menus/hooks';
import { useData } from '../../data/provider';
import { Chip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import type { MenuItem } from '../../ds/menu-button';
import { StoreMark } from '../../ds/marks';
import { Notice } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { copyText } from '../../lib/clipboard';
import { formatRelativeTime } from '../../lib/format';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { OutsideLink } from '../../data/panels/buttons';
import { useReadState } from '../../data/hooks';
import { accountCheckKey, storeAppsKey } from '../../data/rules';
import { AccountHealthChip, ImportAppsButton, TestAccountsButton, type HealthEntry } from './buttons';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const t = translate;

export interface AccountView {
  id: string;
  label: string;
  kind: string;
  studio?: string | null;
  profile?: string | null;
  developerId?: string | null;
}

/** One package's Play permissions, as the key test answers them. */
export interface PlayGrant {
  packageName: string;
  registered: boolean;
  missing: string[];
  grants: string[];
  enabledApis: string[];
}

const texts = (v: unknown): string[] => list(v).map(text).filter(Boolean);

/** The key test's `grants` list; entries and members of another shape read as empty. */
export function playGrants(check: unknown): PlayGrant[] {
  if (!isObj(check)) return [];
  return list(check.grants)
    .filter(isObj)
    .map((g) => ({
      packageName: text(g.packageName),
      registered: g.registered !== false,
      missing: texts(g.missing),
      grants: texts(g.grants),
      enabledApis: texts(g.enabledApis),
    }));
}

/** A Play developer id is blank or, trimmed, 1 to 25 digits. */
export const validDeveloperId = (v: string) => v.trim() === '' || /^\d{1,25}$/.test(v.trim());

/** The host calls an edit makes, in order, for the fields as typed. */
export function editCalls(account: AccountView, name: string, studio: string | null, devId: string): Array<[string, unknown[]]> {
  const calls: Array<[string, unknown[]]> = [['updateAccount', [account.id, name.trim(), studio]]];
  if (account.kind === 'play' && account.profile) {
    const typed = devId.trim();
    if (typed !== (account.developerId ?? '').trim()) calls.push(['setPlayDeveloper', [account.id, typed === '' ? null : typed]]);
  }
  return calls;
}

export function AccountRow({
  account,
  busy,
  setBusy,
  onError,
}: {
  account: AccountView;
  busy: string | null;
  setBusy: (key: string | null) => void;
  onError: (text: string | null) => void;
}) {
  const data = useData();
  const menu = useContextMenu();
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(account.label);
  const [studio, setStudio] = useState<string>(account.studio ?? '');
  const [devId, setDevId] = useState(account.developerId ?? '');
  const testing = useReadState(accountCheckKey(account.id)).busy;
  const importing = useReadState(storeAppsKey(account.id)).busy;
  const health = (data.accountHealth[account.id] ?? null) as HealthEntry | null;
  const check = health && isObj(health.check) ? health.check : null;
  const ignoreKey = `account:${account.id}`;
  const ignored = data.overrides.ignored.includes(ignoreKey);
  const saved = isObj(data.storeApps[account.id]) ? (data.storeApps[account.id] as Obj) : null;
  const apps = saved && isObj(saved.value) ? list(saved.value.apps).length : 0;
  const folders = data.projects.filter((p) => p.playAccount === account.id || p.appleAccount === account.id).length;
  const principal = check ? text(check.principal) : '';
  const play = account.kind === 'play';

  const run = async (key: string, work: () => Promise<unknown>) => {
    setBusy(key);
    onError(null);
    try {
      await work();
      return true;
    } catch (error) {
      onError(errorText(error));
      return false;
    } finally {
      setBusy(null);
    }
  };
  const remove = () => void run(`rm-${account.id}`, async () => {
    await hostApi.removeAccount(account.id);
    await data.reload();
  });
  const save = async () => {
    const ok = await run(`ed-${account.id}`, async () => {
      for (const [call, args] of editCalls(account, name, studio || null, devId)) {
        if (call === 'updateAccount') await hostApi.updateAccount(args[0] as string, args[1] as string, args[2] as string | null);
        else await hostApi.setPlayDeveloper(args[0] as string, args[1] as string | null);
      }
      await data.reload();
    });
    if (ok) setEditing(false);
  };
  const toggleIgnore = () => void data.updateOverrides((o) => setIgnored(o, [ignoreKey], !ignored));

  const items = (): MenuItem[] => [
    { label: t('acct.test'), icon: 'shield', disabled: testing ? t('cm.busy') : false, onSelect: () => void data.checkAccount(account.id) },
    { label: t('acct.import'), icon: 'download', disabled: importing ? t('cm.busy') : false, onSelect: () => void data.importApps(account.id) },
    { label: t('acct.edit'), icon: 'edit', onSelect: () => setEditing(true) },
    'sep',
    {
      label: t('cm.copy'),
      icon: 'copy',
      submenu: [
        { label: t('cm.copyName'), onSelect: () => void copyText(account.label) },
        principal && { label: t('cm.copyPrincipal'), shortcut: principal, onSelect: () => void copyText(principal) },
        account.profile && { label: t('cm.copyProfile'), shortcut: account.profile, onSelect: () => void copyText(account.profile as string) },
      ],
    },
    'sep',
    { label: t(ignored ? 'acct.unignore' : 'acct.ignore'), icon: ignored ? 'eye' : 'eyeOff', onSelect: toggleIgnore },
    { label: t('accounts.remove'), icon: 'trash', danger: true, disabled: busy ? t('cm.busy') : false, onSelect: remove },
  ];
  const rowMenu = menu(items, `acct:${account.id}`);

  const detail = [
    t(play ? 'acct.kindPlay' : 'acct.kindApple'),
    account.profile ? (
      <span key="p" className="mono selectable" title="~/.tidewarden">
        {t('acct.profile', { name: account.profile })}
      </span>
    ) : (
      t('acct.noProfile')
    ),
    saved ? t('acct.appsRead', { count: apps, when: formatRelativeTime(text(saved.at)) }) : t('acct.notImported'),
    folders > 0 ? t('acct.folders', { count: folders }) : null,
    play ? (
      <span key="d" className={cx(account.developerId && 'mono')} title={t('acct.devIdHint')}>
        {account.developerId ? t('acct.devId', { id: account.developerId }) : t('acct.noDevId')}
      </span>
    ) : null,
    principal ? (
      <span key="pr" className="mono">
        {principal}
      </span>
    ) : null,
    play && check && typeof check.source === 'string' ? t(check.source === 'broker' ? 'acct.viaBroker' : 'acct.viaFile') : null,
  ].filter((x) => x !== null);

  const grants = playGrants(check);
  return (
    <div className={cx('acct', ignored && 'is-ignored')} data-testid="acct" {...rowMenu}>
      <div className="acct-head">
        <span className="acct-glyph">
          <StoreMark store={play ? 'android' : 'ios'} />
        </span>
        <b>{account.label}</b>
        <AccountHealthChip health={health} />
        {ignored && (
          <Chip tone="neutral" icon="eyeOff">
            {t('acct.ignored')}
          </Chip>
        )}
        <span className="grow" />
        <TestAccountsButton account={account} label={t('acct.test')} />
        <ImportAppsButton account={account} label={t('acct.import')} />
        <button type="button" className="btn btn-sm btn-ghost" title={t('acct.edit')} aria-label={t('acct.editAria', { label: account.label })} aria-pressed={editing} onClick={() => setEditing(!editing)}>
          <Icon name="edit" />
        </button>
        <button type="button" className="btn btn-sm btn-ghost" aria-label={t('cm.more')} onClick={(e) => rowMenu.onContextMenu(e)}>
          <Icon name="more" />
        </button>
      </div>
      <div className="acct-detail muted">
        {detail.map((d, i) => (
          <span key={i}>
            {i > 0 && ' · '}
            {d}
          </span>
        ))}
      </div>
      {editing && (
        <form
          className="acct-edit"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <label>
            {t('accounts.label')}
            <input className="input" maxLength={60} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label>
            {t('studio.studio')}
            <select className="input" value={studio} onChange={(e) => setStudio(e.target.value)}>
              <option value="">{t('studio.none')}</option>
              {data.studios.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
          </label>
          {play && account.profile && (
            <label>
              {t('acct.devIdLabel')}
              <input
                className="input mono"
                inputMode="numeric"
                placeholder="5550000000000000001"
                aria-invalid={!validDeveloperId(devId)}
                value={devId}
                onChange={(e) => setDevId(e.target.value)}
              />
              <span className="muted">{t('acct.devIdHint')}</span>
            </label>
          )}
          <div className="actions">
            <button type="submit" className="btn btn-sm btn-primary" disabled={!name.trim() || !validDeveloperId(devId) || !!busy}>
              {t('common.save')}
            </button>
            <button type="button" className="btn btn-sm" onClick={() => setEditing(false)}>
              {t('common.cancel')}
            </button>
          </div>
        </form>
      )}
      {check && check.status !== 'ok' && typeof check.fix === 'string' && check.fix && (
        <Notice
          tone={check.status === 'revoked' ? 'bad' : 'warn'}
          action={
            typeof check.docs === 'string' ? (
              <OutsideLink url={check.docs} className="btn btn-sm" onFail={onError}>
                <Icon name="external" />
                {t('acct.openFix')}
              </OutsideLink>
            ) : undefined
          }
        >
          <b>{text(check.message)}</b>
          <br />
          {check.fix}
        </Notice>
      )}
      {grants.length > 0 && (
        <div className="acct-grants">
          <b>{t('acct.grantsTitle')}</b>
          {grants.map((g, i) => (
            <div key={i}>
              <span className="mono">{g.packageName}</span>:{' '}
              {!g.registered ? (
                <span className="muted">{t('acct.notRegistered')}</span>
              ) : g.missing.length > 0 ? (
                <Chip tone="warn">{t('acct.grantsMissing', { list: g.missing.join(', ') })}</Chip>
              ) : g.grants.length > 0 ? (
                <Chip tone="ok">{t('acct.grantsOk')}</Chip>
              ) : (
                <span className="muted">{t('acct.grantsNone')}</span>
              )}{' '}
              {g.grants.length > 0 && (
                <span className="muted mono" title={g.enabledApis.join(', ') || undefined}>
                  {g.grants.join(', ')}
                </span>
              )}
            </div>
          ))}
        </div>
      )}
      {health && typeof health.error === 'string' && <Notice tone="bad">{health.error}</Notice>}
    </div>
  );
}
