// One product's prices in one territory of the overview, and a territory's code chip.
import { Chip } from '../../ds/chips';
import { StoreMark } from '../../ds/marks';
import { cx } from '../../ds/tone';
import { formatMoney, MISSING } from '../../lib/format';
import { translate } from '../../lib/i18n';
import { gapTone, type PriceRow, type RegionRow } from './model';

export function RegionCode({ code }: { code: string }) {
  const isCode = code.length <= 3;
  return <span className={cx('pr-region', isCode && 'mono')}>{isCode ? <code>{code}</code> : code}</span>;
}

export function priceText(row: PriceRow | null): string {
  return row && row.price !== null ? formatMoney(row.price, row.currency) : MISSING;
}

export function PriceCell({ row, apple, play }: { row: RegionRow | undefined; apple: boolean; play: boolean }) {
  if (!row || (!row.apple && !row.play)) return <span className="muted">{MISSING}</span>;
  const tone = gapTone(row.gapPct);
  return (
    <div className={cx('pr-cell', tone && `tone-${tone}`)} data-gap={tone ?? undefined}>
      {apple && (
        <span
          className={cx('pr-line', row.apple?.kind === 'auto' && 'pr-auto')}
          title={row.apple ? translate(row.apple.kind === 'auto' ? 'prices.auto' : 'prices.manual') : undefined}
        >
          <StoreMark store="ios" />
          {priceText(row.apple)}
        </span>
      )}
      {play && (
        <span className="pr-line">
          <StoreMark store="android" />
          {priceText(row.play)}
        </span>
      )}
      {tone && row.gapPct !== null && (
        <Chip tone={tone} dot={false}>
          Δ {Math.round(row.gapPct)} %
        </Chip>
      )}
    </div>
  );
}
