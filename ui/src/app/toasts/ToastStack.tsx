// The toast list at the edge of the window: results, and long jobs with progress, log and Cancel.
import { Icon, type IconName } from '../../ds/icons';
import { pctAttr } from '../../ds/attrs';
import { formatBytes, formatNumber } from '../../lib/format';
import { translate } from '../../lib/i18n';
import { useData } from '../provisional-data';
import type { Toast, ToastKind, ToastProgress } from './store';

const looks: Record<ToastKind, { icon: IconName; tone: string }> = {
  job: { icon: 'refresh', tone: 'tone-bg-accent' },
  ok: { icon: 'check', tone: 'tone-bg-ok' },
  info: { icon: 'info', tone: 'tone-bg-info' },
  bad: { icon: 'alertCircle', tone: 'tone-bg-bad' },
};

/** The counts and percentage under a progress bar: bytes above 10,000, else plain numbers. */
export function progressText({ done, total }: ToastProgress): { counts: string; percent: string } {
  const write = total > 10_000 ? formatBytes : (n: number) => formatNumber(n);
  const share = (done / Math.max(1, total)) * 100;
  return { counts: `${write(done)} / ${write(total)}`, percent: `${Math.round(share)}%` };
}

function ToastBox({ t, onClose, onCancel }: { t: Toast; onClose: () => void; onCancel: (job: string) => void }) {
  const look = looks[t.kind] ?? looks.info;
  const lines = Array.isArray(t.lines) ? t.lines : [];
  const progress = t.progress && typeof t.progress.total === 'number' ? t.progress : null;
  return (
    <div className="toast" role={t.kind === 'bad' ? 'alert' : 'status'} data-kind={t.kind}>
      <div className="toast-top">
        <span className={`ti ${look.tone}`}>
          <Icon name={look.icon} className={t.kind === 'job' ? 'spin' : undefined} />
        </span>
        <div className="tt">
          <b>{t.title}</b>
          {t.detail && <span>{t.detail}</span>}
        </div>
        <button
          type="button"
          className="btn btn-ghost btn-sm btn-icon"
          aria-label={translate('common.close')}
          onClick={onClose}
        >
          <Icon name="x" />
        </button>
      </div>
      {t.kind === 'job' && (
        <>
          {progress ? (
            <>
              <div className="prog">
                <span {...pctAttr(Math.min(100, (progress.done / Math.max(1, progress.total)) * 100))} />
              </div>
              <div className="micro">
                <span>{progressText(progress).counts}</span>
                <span>{progressText(progress).percent}</span>
              </div>
            </>
          ) : (
            <div className="bar indet" />
          )}
          {lines.length > 1 && (
            <details className="toast-log">
              <summary>{translate('toast.log', { count: lines.length })}</summary>
              <pre className="log">{lines.join('\n')}</pre>
            </details>
          )}
          {t.job && (
            <div className="toast-actions">
              <button type="button" className="btn btn-sm" onClick={() => onCancel(t.job as string)}>
                {translate('common.cancel')}
              </button>
            </div>
          )}
        </>
      )}
    </div>
  );
}

export function ToastStack() {
  const { toasts, dismiss, cancelJob } = useData();
  return (
    <div className="toasts" aria-live="polite" aria-relevant="additions text">
      {toasts.map((t) => (
        <ToastBox key={t.id} t={t} onClose={() => dismiss(t.id)} onCancel={cancelJob} />
      ))}
    </div>
  );
}
