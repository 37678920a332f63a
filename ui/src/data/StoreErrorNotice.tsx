// A store error in plain words with the button that fixes it: one store of one app, or every
// Google Cloud project across the portfolio that needs an API turned on.
import { useEffect } from 'react';
import { Icon } from '../ds/icons';
import { Notice } from '../ds/notices';
import { errorText, hostApi } from '../lib/host-api';
import { translate } from '../lib/i18n';
import { useData } from './provider';
import { entryFinding, entryRaw, explainStoreError, findingText, type BlockedGroup, type StoreErrorEntry } from './store-errors';

function useOpen() {
  const { toast } = useData();
  return (url: string) => {
    hostApi.openExternal(url).catch((error) => toast({ kind: 'bad', title: translate('gerr.openFailed'), detail: errorText(error) }));
  };
}

export function TurnOnButton({ url, primary = true }: { url: string; primary?: boolean }) {
  const open = useOpen();
  return (
    <button type="button" className={primary ? 'btn btn-sm btn-primary' : 'btn btn-sm'} onClick={() => open(url)}>
      <Icon name="external" />
      {translate('gerr.turnOn')}
    </button>
  );
}

function CheckAgain({ onRetry, busy }: { onRetry: () => void; busy?: boolean }) {
  return (
    <button type="button" className="btn btn-sm" disabled={!!busy} aria-busy={!!busy} onClick={onRetry}>
      <Icon name="refresh" className={busy ? 'spin' : undefined} />
      {translate('gerr.checkAgain')}
    </button>
  );
}

// Logged once per shown store and raw text, never per render.
function logShown(store: string, kind: string | null, raw: string): void {
  try {
    hostApi.logWebview('warn', `${store} could not be read${kind ? ` (${kind})` : ''}`, raw).catch(() => {});
  } catch {
    // Logging is best effort.
  }
}

export interface StoreErrorNoticeProps {
  store: string;
  entry: StoreErrorEntry;
  app?: string | null;
  onRetry?: () => void;
  busy?: boolean;
  unreadable?: string;
}

export function StoreErrorNotice({ store, entry, app, onRetry, busy, unreadable = 'health.unreadable' }: StoreErrorNoticeProps) {
  const raw = entryRaw(entry);
  let finding = null;
  try {
    finding = entryFinding(entry, app);
  } catch {
    finding = null;
  }
  const kind = finding?.kind ?? null;
  useEffect(() => {
    logShown(store, kind, raw);
  }, [store, raw, kind]);
  const open = useOpen();
  const line = finding ? findingText(finding) : translate(unreadable, { store, error: explainStoreError(raw) });
  return (
    <Notice
      tone="warn"
      action={
        <div className="row">
          {finding?.kind === 'api-disabled' ? <TurnOnButton url={finding.activationUrl} /> : null}
          {finding?.kind === 'no-app-access' ? (
            <button type="button" className="btn btn-sm btn-primary" onClick={() => open(finding.usersUrl)}>
              <Icon name="external" />
              {translate('gerr.openUsers')}
            </button>
          ) : null}
          {onRetry ? <CheckAgain onRetry={onRetry} busy={busy} /> : null}
        </div>
      }
    >
      <div className="store-error-line">{line}</div>
      {raw !== line ? (
        <details>
          <summary>{translate('gerr.details')}</summary>
          <pre className="selectable">{raw}</pre>
        </details>
      ) : null}
    </Notice>
  );
}

export function BlockedProjectsNotice({ groups, onRetry, busy }: { groups: readonly BlockedGroup[]; onRetry?: () => void; busy?: boolean }) {
  if (!groups.length) return null;
  const apps = [...new Set(groups.flatMap((g) => g.apps))].join(', ');
  return (
    <Notice tone="warn" icon="cloud" action={onRetry ? <CheckAgain onRetry={onRetry} busy={busy} /> : undefined}>
      <strong>{translate('gerr.portfolio', { count: groups.length, apps })}</strong>
      {groups.map((g) => (
        <div className="row" key={`${g.projectId ?? '?'}|${g.service}`}>
          <span className="grow">
            {findingText({ kind: 'api-disabled', service: g.service, serviceTitle: g.serviceTitle, projectId: g.projectId, activationUrl: g.activationUrl })}
          </span>
          <TurnOnButton url={g.activationUrl} />
        </div>
      ))}
    </Notice>
  );
}
