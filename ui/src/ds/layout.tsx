// Page layout pieces: page header, section cards, metric tiles, pills, empty hints, toolbars.
import { useId, type ReactNode } from 'react';
import { figure } from './figures';
import { Icon, isIconName, type IconName } from './icons';
import { cx, toneOr, type Tone } from './tone';

const given = (node: ReactNode) => node !== undefined && node !== null && node !== false;

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  eyebrow?: ReactNode;
  actions?: ReactNode;
  icon?: IconName;
}

export function PageHeader({ title, subtitle, eyebrow, actions, icon }: PageHeaderProps) {
  return (
    <header className="ds-ph">
      <div className="ds-ph-t">
        {given(eyebrow) && <p className="ds-eyebrow">{eyebrow}</p>}
        <h1 className="ds-h1">
          {isIconName(icon) && (
            <span className="ds-ph-ic">
              <Icon name={icon} weight="fill" />
            </span>
          )}
          {title}
        </h1>
        {given(subtitle) && <p className="ds-sub">{subtitle}</p>}
      </div>
      {given(actions) && <div className="actions">{actions}</div>}
    </header>
  );
}

export interface SectionCardProps {
  title?: ReactNode;
  icon?: IconName;
  sub?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  plain?: boolean;
  pad?: boolean;
  id?: string;
  className?: string;
}

export function SectionCard({
  title,
  icon,
  sub,
  actions,
  children,
  plain,
  pad = true,
  id,
  className = '',
}: SectionCardProps) {
  const headingId = useId();
  const titled = given(title);
  return (
    <section
      className={cx('ds-sec', plain && 'plain', className)}
      id={id}
      aria-labelledby={titled ? headingId : undefined}
    >
      {titled && (
        <div className="ds-sec-h">
          <div>
            <h2 id={headingId}>
              {isIconName(icon) && (
                <span className="ds-sec-ic">
                  <Icon name={icon} />
                </span>
              )}
              {title}
            </h2>
            {given(sub) && <p className="ds-sec-sub">{sub}</p>}
          </div>
          {given(actions) && <div className="actions">{actions}</div>}
        </div>
      )}
      {pad ? <div className="ds-sec-b">{children}</div> : children}
    </section>
  );
}

export type DeltaTone = 'up' | 'down' | null;

/** Whether a change is good (up), bad (down) or neither; `invert` when a rise is bad news. */
export function deltaTone(delta: number | null | undefined, invert?: boolean): DeltaTone {
  if (typeof delta !== 'number' || !Number.isFinite(delta) || delta === 0) return null;
  return delta > 0 !== !!invert ? 'up' : 'down';
}

export function deltaText(delta: number): string {
  return delta > 0 ? `+${delta}` : String(delta);
}

export interface MetricTileProps {
  label: ReactNode;
  value: ReactNode;
  delta?: number | null;
  invert?: boolean;
  sub?: ReactNode;
  icon?: IconName;
  tone?: Tone;
  onClick?: () => void;
}

export function MetricTile({ label, value, delta, invert, sub, icon, tone, onClick }: MetricTileProps) {
  const hasDelta = typeof delta === 'number' && Number.isFinite(delta);
  const hasSub = given(sub) && sub !== '';
  const body = (
    <>
      <span className="ds-stat-l">
        {isIconName(icon) && <Icon name={icon} />}
        {label}
      </span>
      <span className="ds-stat-v num">{figure(value)}</span>
      {(hasDelta || hasSub) && (
        <span className="ds-stat-s">
          {hasDelta && <span className={cx('ds-delta', deltaTone(delta, invert))}>{deltaText(delta)}</span>}
          {hasDelta && hasSub && ' '}
          {hasSub && sub}
        </span>
      )}
    </>
  );
  const classes = cx('ds-stat', tone !== undefined && `tone-${toneOr(tone)}`);
  if (onClick) {
    return (
      <button type="button" className={cx(classes, 'clickable')} onClick={onClick}>
        {body}
      </button>
    );
  }
  return <div className={classes}>{body}</div>;
}

export interface PillProps {
  tone?: Tone;
  children?: ReactNode;
  icon?: IconName;
  solid?: boolean;
  title?: string;
}

export function Pill({ tone = 'neutral', children, icon, solid, title }: PillProps) {
  return (
    <span className={cx('ds-pill', toneOr(tone), solid && 'solid')} title={title}>
      {isIconName(icon) ? <Icon name={icon} /> : <i />}
      {children}
    </span>
  );
}

export interface EmptyHintProps {
  icon?: IconName;
  children?: ReactNode;
  action?: ReactNode;
  tone?: Tone;
}

export function EmptyHint({ icon = 'sparkle', children, action, tone }: EmptyHintProps) {
  return (
    <div className={cx('ds-empty', tone !== undefined && `tone-${toneOr(tone)}`)} role="status">
      <span className="ds-empty-ic">
        <Icon name={isIconName(icon) ? icon : 'sparkle'} />
      </span>
      <p>{children}</p>
      {action}
    </div>
  );
}

export function Toolbar({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <div className="ds-toolbar" role="toolbar" aria-label={label}>
      {children}
    </div>
  );
}
