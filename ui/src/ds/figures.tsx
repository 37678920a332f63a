// Figures: tiles, bars and stars.
import type { ReactNode } from 'react';
import { MISSING as DASH } from '../lib/format';
import { translate } from '../lib/i18n';
import { pctAttr, percentOf } from './attrs';
import { Icon, isIconName, type IconName } from './icons';
import { useElementSize } from './size';
import { cx, isTone, toneOr, type Tone } from './tone';

/** A figure for display: missing or not-a-number values show as the en dash. */
export function figure(value: ReactNode): ReactNode {
  if (value === null || value === undefined || value === '') return DASH;
  if (typeof value === 'number' && Number.isNaN(value)) return DASH;
  return value;
}

export interface KpiTileProps {
  label: ReactNode;
  value: ReactNode;
  sub?: ReactNode;
  icon?: IconName;
  tone?: Tone;
}

export function KpiTile({ label, value, sub, icon, tone }: KpiTileProps) {
  return (
    <div className={cx('kpi', tone !== undefined && `tone-${toneOr(tone)}`)}>
      <div className="k-label">
        {isIconName(icon) && <Icon name={icon} />}
        {label}
      </div>
      <div className="k-value">{figure(value)}</div>
      {sub !== undefined && <div className="k-sub">{sub}</div>}
    </div>
  );
}

/** The meter attributes of a bar: a fraction clamped to 0..1, shown as a whole percentage. */
export function meterProps(value: unknown, label?: string) {
  return {
    role: 'meter',
    'aria-valuemin': 0,
    'aria-valuemax': 100,
    'aria-valuenow': percentOf(value),
    'aria-label': label,
  } as const;
}

export interface ProgressBarProps {
  value: number;
  tone?: Tone;
  thin?: boolean;
  label?: string;
}

export function ProgressBar({ value, tone, thin, label }: ProgressBarProps) {
  const toneClass = tone === undefined || tone === 'accent' ? null : isTone(tone) ? tone : 'neutral';
  return (
    <div className={cx('bar', toneClass, thin && 'thin')} {...meterProps(value, label)}>
      <span {...pctAttr(percentOf(value))} />
    </div>
  );
}

export interface RoundBarProps {
  value: number;
  tone?: Tone;
  label?: string;
}

/** A bar with round ends, drawn to the pixel once its box is known. */
export function RoundBar({ value, tone = 'accent', label }: RoundBarProps) {
  const [ref, { width, height }] = useElementSize<HTMLDivElement>();
  const share = typeof value === 'number' && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
  const radius = height / 2;
  return (
    <div ref={ref} className={cx('rbar', toneOr(tone, 'accent'))} {...meterProps(share, label)}>
      {width > 0 && height > 0 && (
        <svg width={width} height={height} aria-hidden="true">
          <rect className="track" x={0} y={0} width={width} height={height} rx={radius} ry={radius} />
          {share > 0 && (
            <rect
              className="fill"
              x={0}
              y={0}
              width={Math.min(width, Math.max(height, share * width))}
              height={height}
              rx={radius}
              ry={radius}
            />
          )}
        </svg>
      )}
    </div>
  );
}

export function Stars({ n, label }: { n: number; label?: string }) {
  const rating = typeof n === 'number' && Number.isFinite(n) ? n : 0;
  const name = label ?? translate('reviews.starsAria', { count: Number.isFinite(n) ? n : DASH });
  return (
    <span className="stars" role="img" aria-label={name}>
      {[1, 2, 3, 4, 5].map((i) => (
        <Icon key={i} name="star" weight="fill" className={i > rating ? 'off' : undefined} />
      ))}
    </span>
  );
}
