// Small buttons bound to the data layer: one store change through the write runner, and a link
// that opens a secure web page in the desktop's browser (or shows it, when the host cannot).
import type { ReactNode } from 'react';
import { Icon, type IconName } from '../../ds/icons';
import { cx } from '../../ds/tone';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { canOpenExternally } from '../../lib/links';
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

export interface OutsideLinkProps {
  url: string;
  children?: ReactNode;
  className?: string;
  /** Where an opening failure goes; a toast when not given. */
  onFail?: (text: string) => void;
}

/**
 * A page named by a store or the sidecar: a button when the host opens its site, else its address
 * as selectable text, since a button the host refuses could only ever fail.
 */
export function OutsideLink({ url, children, className = 'btn btn-sm btn-ghost', onFail }: OutsideLinkProps) {
  const { toast } = useData();
  if (!isSecureUrl(url)) return null;
  if (!canOpenExternally(url)) {
    return (
      <code className="selectable link-text" title={translate('link.copyOnly')}>
        {url}
      </code>
    );
  }
  const fail = onFail ?? ((text: string) => toast({ kind: 'bad', title: translate('link.openFailed'), detail: text }));
  return (
    <button type="button" className={className} title={url} onClick={() => void hostApi.openExternal(url).catch((error) => fail(errorText(error)))}>
      {children ?? translate('link.open')}
    </button>
  );
}

export function LinkButton({ url }: { url: string }) {
  return <OutsideLink url={url} />;
}

export const linkButton = LinkButton;
