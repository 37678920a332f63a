// Notices, loading skeletons and empty states.
import type { ReactNode } from 'react';
import { translate } from '../lib/i18n';
import { errorHintKey } from './error-hint';
import { Icon, isIconName, type IconName } from './icons';
import { Illustration, type IllustrationName } from './illustration';
import { cx, toneOr, type Tone } from './tone';

const noticeIcons: Record<Tone, IconName> = {
  bad: 'alertCircle',
  warn: 'alert',
  ok: 'check',
  info: 'info',
  accent: 'info',
  neutral: 'info',
};

export interface NoticeProps {
  tone?: Tone;
  children?: ReactNode;
  icon?: IconName;
  action?: ReactNode;
}

export function Notice({ tone, children, icon, action }: NoticeProps) {
  const shown = toneOr(tone);
  return (
    <div className={cx('notice', shown)} role={shown === 'bad' ? 'alert' : 'status'}>
      <Icon name={isIconName(icon) ? icon : noticeIcons[shown]} weight="fill" />
      <div className="grow">{children}</div>
      {action}
    </div>
  );
}

/** An error value as text: a text itself, else its `message`. */
function textOf(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return '';
}

function FixHint({ error }: { error: string }) {
  const key = errorHintKey(error);
  if (!key) return null;
  return (
    <span className="fix-hint">
      <Icon name="wand" />
      {translate(key)}
    </span>
  );
}

export interface ErrorNoticeProps {
  error: unknown;
  tone?: Tone;
  /** The previous data is still shown: say so. */
  keep?: boolean;
  action?: ReactNode;
}

export function ErrorNotice({ error, tone = 'warn', keep, action }: ErrorNoticeProps) {
  const text = textOf(error);
  return (
    <Notice tone={tone} action={action}>
      <div className="stack gap-4">
        <span>{keep ? translate('common.readFailedKeep', { error: text }) : text}</span>
        <FixHint error={text} />
      </div>
    </Notice>
  );
}

export function ErrorFoot({ error }: { error: unknown }) {
  const text = textOf(error);
  return (
    <div className="card-foot err-foot">
      <Icon name="alertCircle" />
      <span className="grow">
        {text}
        <FixHint error={text} />
      </span>
    </div>
  );
}

const skeletonWidths = [92, 76, 84, 58, 70];
const MAX_SKELETON_LINES = 50;

export function Skeleton({ lines = 3, block }: { lines?: number; block?: boolean }) {
  const count = Number.isFinite(lines) ? Math.min(MAX_SKELETON_LINES, Math.max(0, Math.floor(lines))) : 0;
  return (
    <div className="stack" aria-busy="true" aria-label={translate('common.loading')}>
      {block && <span className="sk sk-block" />}
      {Array.from({ length: count }, (_, i) => (
        <span key={i} className="sk sk-line" data-w={skeletonWidths[i % skeletonWidths.length]} />
      ))}
    </div>
  );
}

export interface EmptyStateProps {
  illo: IllustrationName;
  title: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
  compact?: boolean;
}

export function EmptyState({ illo, title, children, actions, compact }: EmptyStateProps) {
  return (
    <div className={cx('empty', compact && 'compact')}>
      <Illustration name={illo} />
      <h3>{title}</h3>
      {children !== undefined && children !== null && <p>{children}</p>}
      {actions !== undefined && actions !== null && <div className="actions">{actions}</div>}
    </div>
  );
}
