// Small buttons bound to the data layer: one store change through the write runner, and a link
// that opens a secure web page in the desktop's browser.
import type { ReactNode } from 'react';
import { Icon, type IconName } from '../../ds/icons';
import { cx } from '../../ds/tone';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { WriteRequest, WriteRunner } from '../hooks';
import { useData } from '../provider';

export interface WriteButtonProps {
  w: WriteRequest;
  run: WriteRunner;
  icon: IconName;
  children?: ReactNode;
  primary?: boolean;
  danger?: boolean;
  disabled?: boolean;
  hint?: string;
  small?: boolean;
}

export function WriteButton({ w, run, icon, children, primary, danger, disabled, hint, small = true }: WriteButtonProps) {
  const mine = run.isBusy(w.method, w.args ?? {});
  return (
    <button
      type="button"
      className={cx('btn', small && 'btn-sm', primary && 'btn-primary', danger && 'btn-danger')}
      disabled={!!disabled || run.busy !== null}
      aria-busy={mine || undefined}
      title={hint}
      onClick={() => {
        void run.run(w);
      }}
    >
      <Icon name={mine ? 'refresh' : icon} className={mine ? 'spin' : undefined} />
      {children}
    </button>
  );
}

/** The lower-case name used by the screens. */
export const writeButton = WriteButton;

export function isSecureUrl(url: unknown): url is string {
  return typeof url === 'string' && /^https:\/\//i.test(url);
}

export function LinkButton({ url }: { url: string }) {
  const { toast } = useData();
  if (!isSecureUrl(url)) return null;
  return (
    <button
      type="button"
      className="btn btn-sm btn-ghost"
      title={url}
      onClick={() => {
        hostApi.openExternal(url).catch((error) => toast({ kind: 'bad', title: translate('link.openFailed'), detail: errorText(error) }));
      }}
    >
      {translate('link.open')}
    </button>
  );
}

export const linkButton = LinkButton;
