// One finding of the Checks tab as a card, and the store change its Fix button runs.
import type { ReactNode } from 'react';
import { Icon, type IconName } from '../../ds';
import { cx, type Tone } from '../../ds/tone';
import { translate } from '../../lib/i18n';
import { fixableAction } from './model';

export interface CheckCardProps {
  tone: Tone;
  icon: IconName;
  title: ReactNode;
  body?: ReactNode;
  tags?: ReactNode;
  actions?: ReactNode;
  menu?: { onContextMenu: (e: React.MouseEvent<HTMLElement>) => void };
  testId?: string;
}

export function CheckCard({ tone, icon, title, body, tags, actions, menu, testId }: CheckCardProps) {
  return (
    <div className={cx('ck-card', tone)} data-testid={testId} {...menu}>
      <span className={cx('ck-ic', tone)}>
        <Icon name={icon} weight="fill" />
      </span>
      <div className="ck-main">
        <strong className="ck-title">{title}</strong>
        {tags && <div className="ck-tags">{tags}</div>}
        {body && <div className="ck-body">{body}</div>}
      </div>
      {actions && <div className="ck-actions">{actions}</div>}
    </div>
  );
}

/** The write a finding's Fix button runs, or null when its action is none the button may run. */
export function fixRequest(f: { action?: unknown; msg: string }) {
  if (!fixableAction(f.action)) return null;
  return {
    method: f.action.method,
    args: f.action.args,
    title: translate('checks.fixing', { what: f.msg }),
    done: translate('checks.fixed'),
  };
}
