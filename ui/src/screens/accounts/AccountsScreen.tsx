// The Studios & accounts page: studios with their accounts, and the forms that add them.
import { useState } from 'react';
import type { ScreenProps } from '../../app/screens';
import { useData } from '../../data/provider';
import { Icon } from '../../ds/icons';
import { EmptyHint, MetricTile, PageHeader, SectionCard } from '../../ds/layout';
import { Notice } from '../../ds/notices';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { ImportAppsButton, TestAccountsButton } from '../account-row/buttons';
import {
  ACCOUNT_NAME_MAX,
  accountsWithoutStudio,
  canAddApple,
  canAddPlay,
  canAddStudio,
  keyCounts,
  keyIdInput,
  showsNoStudioCard,
  STUDIO_NAME_MAX,
} from './model';
import { StudioCard, StudioSwatches } from './StudioCard';

type Busy = 'studio' | 'play' | 'apple' | null;

export default function AccountsScreen({ focus }: ScreenProps) {
  const data = useData();
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState('');
  const [studioName, setStudioName] = useState('');
  const [studioColor, setStudioColor] = useState<string>('indigo');
  const [playName, setPlayName] = useState('');
  const [playStudio, setPlayStudio] = useState('');
  const [appleName, setAppleName] = useState('');
  const [appleStudio, setAppleStudio] = useState('');
  const [keyId, setKeyId] = useState('');
  const [issuerId, setIssuerId] = useState('');

  const { accounts, studios } = data;
  const studioIds = studios.map((s) => s.id);
  const counts = keyCounts(
    accounts.map((a) => a.id),
    data.accountHealth as Record<string, { check?: unknown; error?: string }>,
  );

  /** One form action at a time; the page reloads after it, also after a cancelled dialog. */
  const runForm = async (kind: Exclude<Busy, null>, work: () => Promise<unknown>, title: (answer: Record<string, unknown>) => string, clear: () => void) => {
    setBusy(kind);
    setError('');
    try {
      const answer = (await work()) as Record<string, unknown> | null;
      if (answer !== null && answer !== undefined) {
        data.toast({
          kind: 'ok',
          title: title(answer),
          detail: 'kind' in answer ? translate('accounts.savedDetail') : undefined,
        });
        clear();
      }
      await data.reload();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const studioSelect = (value: string, set: (v: string) => void, id: string) => (
    <label className="field" htmlFor={id}>
      <span className="label">{translate('studio.studio')}</span>
      <select id={id} className="input" value={value} onChange={(e) => set(e.target.value)}>
        <option value="">{translate('studio.none')}</option>
        {studios.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
    </label>
  );

  return (
    <div className="scr-accounts page">
      <PageHeader
        icon="key"
        eyebrow={translate('v2cfg.workspace')}
        title={translate('nav.accounts')}
        subtitle={translate('accounts.leadStudios')}
        actions={
          <>
            <TestAccountsButton label={translate('acct.testAll')} className="btn" />
            <ImportAppsButton className="btn btn-primary" />
          </>
        }
      />
      {accounts.length > 0 && (
        <div className="kpis">
          <MetricTile icon="building" label={translate('v2cfg.studios')} value={studios.length} />
          <MetricTile
            icon="key"
            label={translate('v2cfg.accounts')}
            value={accounts.length}
            sub={translate('v2cfg.perStore', {
              play: accounts.filter((a) => a.kind === 'play').length,
              apple: accounts.filter((a) => a.kind === 'apple').length,
            })}
          />
          <MetricTile icon="check" label={translate('v2cfg.keysWork')} value={counts.ok} tone="ok" />
          <MetricTile
            icon="alert"
            label={translate('v2cfg.keysFailing')}
            value={counts.failing}
            tone={counts.failing > 0 ? 'bad' : undefined}
          />
        </div>
      )}
      {error && <Notice tone="bad">{error}</Notice>}
      {accounts.length === 0 && studios.length === 0 && (
        <SectionCard>
          <EmptyHint icon="key">
            <strong className="block">{translate('accounts.emptyTitle')}</strong> {translate('accounts.emptyTextStudios')}
          </EmptyHint>
        </SectionCard>
      )}
      {studios.map((studio) => (
        <StudioCard
          key={studio.id}
          studio={studio}
          accounts={accounts.filter((a) => a.studio === studio.id)}
          focus={focus === studio.id}
        />
      ))}
      {showsNoStudioCard(accounts, studioIds) && (
        <StudioCard studio={null} accounts={accountsWithoutStudio(accounts, studioIds)} focus={focus === 'none'} />
      )}
      <div className="acct-add stack">
        <SectionCard title={translate('studio.new')} icon="building" sub={translate('studio.newSub')}>
          <form
            className="form"
            onSubmit={(e) => {
              e.preventDefault();
              if (!canAddStudio(studioName, busy !== null)) return;
              const name = studioName;
              void runForm(
                'studio',
                () => hostApi.saveStudio(null, name, studioColor),
                () => translate('studio.added', { name: name.trim() }),
                () => setStudioName(''),
              );
            }}
          >
            <label className="field">
              <span className="label">{translate('studio.name')}</span>
              <input
                className="input"
                value={studioName}
                maxLength={STUDIO_NAME_MAX}
                placeholder={translate('studio.namePlaceholder')}
                onChange={(e) => setStudioName(e.target.value)}
              />
            </label>
            <fieldset className="field">
              <legend className="label">{translate('studio.color')}</legend>
              <StudioSwatches value={studioColor} onChange={setStudioColor} name={studioName} />
            </fieldset>
            <div>
              <button type="submit" className="btn btn-primary btn-sm" disabled={!canAddStudio(studioName, busy !== null)}>
                <Icon name="plus" />
                {translate('studio.add')}
              </button>
            </div>
          </form>
        </SectionCard>
        <SectionCard title="Google Play" icon="key" sub={translate('accounts.playSubMany')}>
          <form
            className="form"
            onSubmit={(e) => {
              e.preventDefault();
              if (!canAddPlay(playName, busy !== null)) return;
              void runForm(
                'play',
                () => hostApi.addPlayAccount(playName, playStudio || null),
                (a) => translate('accounts.saved', { label: String(a.label ?? playName.trim()) }),
                () => setPlayName(''),
              );
            }}
          >
            <div className="acct-edit">
              <label className="field">
                <span className="label">{translate('accounts.label')}</span>
                <input
                  className="input"
                  value={playName}
                  maxLength={ACCOUNT_NAME_MAX}
                  placeholder={translate('accounts.playPlaceholder')}
                  onChange={(e) => setPlayName(e.target.value)}
                />
              </label>
              {studioSelect(playStudio, setPlayStudio, 'acct-play-studio')}
            </div>
            <p className="small muted">{translate('accounts.playHow')}</p>
            <div>
              <button type="submit" className="btn btn-sm" disabled={!canAddPlay(playName, busy !== null)}>
                <Icon name="upload" />
                {translate('accounts.choosePlay')}
              </button>
            </div>
          </form>
        </SectionCard>
        <SectionCard title="App Store Connect" icon="key" sub={translate('accounts.appleSubMany')}>
          <form
            className="form"
            onSubmit={(e) => {
              e.preventDefault();
              if (!canAddApple(appleName, keyId, issuerId, busy !== null)) return;
              void runForm(
                'apple',
                () => hostApi.addAppleAccount(appleName, keyId, issuerId, appleStudio || null),
                (a) => translate('accounts.saved', { label: String(a.label ?? appleName.trim()) }),
                () => {
                  setAppleName('');
                  setKeyId('');
                  setIssuerId('');
                },
              );
            }}
          >
            <div className="acct-edit">
              <label className="field">
                <span className="label">{translate('accounts.label')}</span>
                <input
                  className="input"
                  value={appleName}
                  maxLength={ACCOUNT_NAME_MAX}
                  placeholder={translate('accounts.applePlaceholder')}
                  onChange={(e) => setAppleName(e.target.value)}
                />
              </label>
              {studioSelect(appleStudio, setAppleStudio, 'acct-apple-studio')}
              <label className="field">
                <span className="label">{translate('accounts.keyId')}</span>
                <input
                  className="input mono"
                  value={keyId}
                  maxLength={10}
                  placeholder="ABC123DEFG"
                  onChange={(e) => setKeyId(keyIdInput(e.target.value))}
                />
              </label>
              <label className="field">
                <span className="label">{translate('accounts.issuerId')}</span>
                <input
                  className="input mono"
                  value={issuerId}
                  maxLength={36}
                  placeholder="UUID"
                  onChange={(e) => setIssuerId(e.target.value)}
                />
              </label>
            </div>
            <div>
              <button
                type="submit"
                className="btn btn-sm"
                disabled={!canAddApple(appleName, keyId, issuerId, busy !== null)}
              >
                <Icon name="upload" />
                {translate('accounts.chooseApple')}
              </button>
            </div>
          </form>
        </SectionCard>
      </div>
      <Notice tone="info" icon="shield">
        {translate('accounts.safetyStudios')}
      </Notice>
    </div>
  );
}
