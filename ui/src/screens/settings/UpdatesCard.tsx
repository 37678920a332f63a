// The updates section of Settings: the release channel, a note for development builds, and the
// card that checks for a newer release, installs it and shows the download's progress.
import { useEffect, useState } from 'react';
import type { UiSettings } from '../../data/normalize';
import { Icon, Notice, SegmentedControl } from '../../ds';
import { formatBytes } from '../../lib/format';
import { errorText, hostApi, onUpdateProgress, unsubscribe, type UpdateProgress } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { showsDevToStable } from './model';

export interface UpdateInfo {
  current: string;
  channel: string;
  available: string | null;
  notes: string | null;
  date: string | null;
}

export function channelName(channel: string): string {
  return translate(channel === 'beta' ? 'set.beta' : channel === 'dev' ? 'set.dev' : 'set.stable');
}

/** The progress line's value: a whole percentage when the size is known, else the bytes so far. */
export function progressDone(progress: UpdateProgress): string {
  if (progress.total !== null && progress.total !== undefined && progress.total !== 0) {
    return `${Math.round((progress.received / progress.total) * 100)}%`;
  }
  return formatBytes(progress.received);
}

export function UpdatesCard() {
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [busy, setBusy] = useState<'check' | 'install' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<UpdateProgress | null>(null);

  useEffect(() => {
    const subscription = onUpdateProgress((payload) => setProgress(payload));
    return () => unsubscribe(subscription);
  }, []);

  const check = async () => {
    setBusy('check');
    setError(null);
    try {
      setInfo(await hostApi.updateCheck<UpdateInfo>());
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };

  const install = async (version: string) => {
    setBusy('install');
    setError(null);
    try {
      await hostApi.updateInstall<boolean>(version);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
      setProgress(null);
    }
  };

  return (
    <div className="stack gap-8 set-updates-card">
      {error !== null && <Notice tone="bad">{error}</Notice>}
      {info && !info.available && (
        <p className="small">{translate('set.updateNone', { version: info.current, channel: channelName(info.channel) })}</p>
      )}
      {info?.available && (
        <p className="small">
          <strong>{translate('set.updateAvailable', { version: info.available })}</strong>
          {info.notes ? ` ${info.notes}` : ''}
        </p>
      )}
      {busy === 'install' && progress && (
        <p className="small muted" role="status">
          {translate('set.updateInstalling', { done: progressDone(progress) })}
        </p>
      )}
      <div className="row">
        <button type="button" className="btn btn-sm" disabled={busy !== null} onClick={() => void check()}>
          <Icon name="refresh" />
          {translate(busy === 'check' ? 'set.updateChecking' : 'set.updateCheck')}
        </button>
        {info?.available && (
          <button
            type="button"
            className="btn btn-sm btn-primary"
            disabled={busy !== null}
            onClick={() => void install(info.available!)}
          >
            <Icon name="download" />
            {translate('set.updateInstall', { version: info.available })}
          </button>
        )}
      </div>
    </div>
  );
}

export interface UpdatesSectionProps {
  /** The current settings record (its `channel` is read). */
  settings: UiSettings;
  /** Saves a whole settings record (the data layer's `updateSettings`). */
  updateSettings: (settings: UiSettings) => unknown;
  /** The running program's version (`app_info`). */
  version: string;
}

/** The body of the Settings screen's "set-updates" card (the card itself is the screen's). */
export function UpdatesSection({ settings, updateSettings, version }: UpdatesSectionProps) {
  const channel = typeof settings.channel === 'string' ? settings.channel : 'stable';
  return (
    <div className="form">
      <div className="field">
        <span className="label">{translate('set.channel')}</span>
        <SegmentedControl
          label={translate('set.channel')}
          value={channel}
          options={[
            { value: 'stable', label: translate('set.stable') },
            { value: 'dev', label: translate('set.dev') },
          ]}
          onChange={(next) => {
            void updateSettings({ ...settings, channel: next });
          }}
        />
      </div>
      {showsDevToStable(channel, version) && <p className="small muted">{translate('set.devToStable', { version })}</p>}
      <UpdatesCard />
      <p className="small muted">{translate('set.updatesText')}</p>
    </div>
  );
}
