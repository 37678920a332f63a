// The background reader's line in the sidebar footer: progress, store slow-downs and quota.
import { pctAttr } from '../../ds/attrs';
import { Icon } from '../../ds/icons';
import { formatNumber } from '../../lib/format';
import { translate } from '../../lib/i18n';
import { useData, useReaderFigures } from '../provisional-data';

export function ReaderStatusLine() {
  const data = useData();
  const reader = useReaderFigures();
  const quotas = Object.values(reader.quota ?? {});
  const quota = quotas.length > 0 ? quotas.reduce((low, q) => (q.remaining < low.remaining ? q : low)) : null;
  const reading = reader.total > 0 && (reader.running > 0 || reader.queued > 0);
  const paused = Object.keys(reader.paused ?? {}).length > 0;
  const text = reading
    ? translate('reader.progress', { done: reader.done, total: reader.total })
    : reader.autoRead !== false
      ? data.ready && data.apps.length > 0
        ? translate('reader.upToDate')
        : ''
      : translate('reader.off');
  if (!text && !quota && !paused) return null;
  return (
    <div className="reader-line" data-testid="reader-line" aria-live="polite">
      {text && (
        <div title={text}>
          <Icon name="refresh" className={reader.running > 0 ? 'spin' : undefined} />
          <span>{text}</span>
        </div>
      )}
      {reading && (
        <div
          className="bar thin"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={reader.total}
          aria-valuenow={reader.done}
          aria-label={text}
        >
          <span {...pctAttr(Math.round((reader.done / Math.max(1, reader.total)) * 100))} />
        </div>
      )}
      {paused && (
        <div title={translate('reader.backoff')}>
          <Icon name="pause" />
          <span>{translate('reader.backoffShort')}</span>
        </div>
      )}
      {quota && (
        <div title={translate('reader.appleQuota', { left: formatNumber(quota.remaining), limit: formatNumber(quota.limit) })}>
          <Icon name="gauge" />
          <span>
            {translate('reader.appleQuotaShort', { left: formatNumber(quota.remaining), limit: formatNumber(quota.limit) })}
          </span>
        </div>
      )}
    </div>
  );
}
