// Controls and frames: segmented choices, content cards, key caps and the read-state line.
import type { ReactNode } from 'react';
import { formatRelativeTime } from '../lib/format';
import { intlLocale, translate } from '../lib/i18n';
import { Icon, isIconName, type IconName } from './icons';
import { cx } from './tone';

export interface SegmentOption<V extends string = string> {
  value: V;
  label: ReactNode;
  icon?: IconName;
}

export interface SegmentedControlProps<V extends string = string> {
  value: V;
  options: readonly SegmentOption<V>[];
  onChange: (value: V) => void;
  label: string;
}

export function SegmentedControl<V extends string = string>({
  value,
  options,
  onChange,
  label,
}: SegmentedControlProps<V>) {
  return (
    <div className="seg" role="group" aria-label={label}>
      {(options ?? []).map((option) => (
        <button
          key={option.value}
          type="button"
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {isIconName(option.icon) && <Icon name={option.icon} />}
          {option.label}
        </button>
      ))}
    </div>
  );
}

export interface ContentCardProps {
  title?: ReactNode;
  icon?: IconName;
  sub?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  foot?: ReactNode;
  className?: string;
  pad?: boolean;
  id?: string;
}

export function ContentCard({
  title,
  icon,
  sub,
  actions,
  children,
  foot,
  className = '',
  pad = true,
  id,
}: ContentCardProps) {
  return (
    <section className={cx('card', className)} id={id}>
      {title !== undefined && title !== null && (
        <div className="card-head">
          <div className="stack gap-2">
            <h2>
              {isIconName(icon) && <Icon name={icon} />}
              {title}
            </h2>
            {sub !== undefined && sub !== null && <div className="sub">{sub}</div>}
          </div>
          {actions !== undefined && actions !== null && <div className="actions">{actions}</div>}
        </div>
      )}
      {pad ? <div className="card-body">{children}</div> : children}
      {foot !== undefined && foot !== null && <div className="card-foot">{foot}</div>}
    </section>
  );
}

export function Keys({ keys }: { keys: readonly string[] }) {
  return (
    <>
      {(keys ?? []).map((key, i) => (
        <span key={i} className="kbd">
          {key}
        </span>
      ))}
    </>
  );
}

/** What a screen's read hook tells about one read. */
export interface ReadState {
  data?: unknown;
  at?: string | number | null;
  loading?: boolean;
  justNow?: boolean;
  error?: string | null;
  pausedUntil?: number | null;
  refresh?: () => void;
}

function readText(r: ReadState, paused: string): string {
  if (r.error) return translate('read.couldNotRefresh', { reason: r.error });
  if (paused && r.loading) return paused;
  if (r.justNow) return translate('read.justNow');
  if (r.at !== null && r.at !== undefined && r.at !== '') {
    return translate('read.ago', { when: formatRelativeTime(r.at) });
  }
  if (r.loading) return translate('read.waiting');
  return '';
}

function readState(r: ReadState): string {
  if (r.loading) return 'loading';
  if (r.error) return 'error';
  return r.data !== null && r.data !== undefined ? 'ok' : 'none';
}

/** When the shown copy was read, with a button that reads it again. */
export function ReadStateLine({ r, label }: { r?: ReadState | null; label?: string }) {
  const read: ReadState = r ?? {};
  const until = read.pausedUntil;
  const paused =
    typeof until === 'number' && Number.isFinite(until)
      ? translate('read.paused', {
          time: new Date(until).toLocaleTimeString(intlLocale(), { hour: '2-digit', minute: '2-digit' }),
        })
      : '';
  const text = readText(read, paused);
  const name = label ?? translate('read.refresh');
  return (
    <span
      className="read-ctl"
      data-read-state={readState(read)}
      data-read-paused={paused ? 'true' : undefined}
    >
      {text && (
        <span
          className={cx('read-stamp', read.error && 'read-err')}
          title={read.error || paused || undefined}
        >
          {text}
        </span>
      )}
      <button
        type="button"
        className="btn btn-sm btn-icon"
        disabled={!!read.loading}
        aria-busy={read.loading ? true : undefined}
        aria-label={name}
        title={name}
        onClick={() => read.refresh?.()}
      >
        <Icon name="refresh" className={read.loading ? 'spin' : undefined} />
      </button>
    </span>
  );
}
