// What a price sheet would change on each store, and the owner action that applies it.
import { useContextMenu } from '../../app/menus/hooks';
import { useWrite, type ReadView } from '../../data/hooks';
import { WriteButton } from '../../data/panels/buttons';
import { Chip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { SectionCard } from '../../ds/layout';
import { StoreMark } from '../../ds/marks';
import { EmptyState, ErrorNotice, Skeleton } from '../../ds/notices';
import { copyText } from '../../lib/clipboard';
import { formatMoney, formatRelativeTime, MISSING } from '../../lib/format';
import { translate } from '../../lib/i18n';
import { baseName, diffRows, priceChangePct, priceDiffSummary, type DiffRow } from './model';
import { RegionCode } from './PriceCell';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;
export const DIFF_ROWS = 200;

function price(value: number | null, currency: string): string {
  return value === null ? MISSING : formatMoney(value, currency);
}

function ChangeChip({ row }: { row: DiffRow }) {
  if (row.change === 'new') return <Chip tone="info">{t('prices.new')}</Chip>;
  const pct = priceChangePct(row);
  if (pct === null) return <>{MISSING}</>;
  return <Chip tone={pct > 0 ? 'warn' : 'ok'}>{`${pct > 0 ? '+' : ''}${pct.toFixed(1)} %`}</Chip>;
}

export interface PriceSheetDiffProps {
  project: string;
  read: ReadView;
  sheet: Record<string, unknown>;
  onApplied: () => void;
}

export function PriceSheetDiff({ project, read, sheet, onApplied }: PriceSheetDiffProps) {
  const w = useWrite(project);
  const menu = useContextMenu();
  const data = isObj(read.data) ? read.data : null;
  const rows = data ? diffRows(data) : [];
  const summary = priceDiffSummary(rows, data?.changed);
  const changes = rows.filter((r) => r.change !== 'same');
  const file = baseName(sheet.csv) || baseName(data?.csv) || 'prices.csv';
  const sub = data && read.at ? t(read.fromCache ? 'common.cachedFrom' : 'common.readWhen', { when: formatRelativeTime(read.at) }) : t('prices.diffSub');
  const actions = (
    <>
      <button type="button" className="btn btn-sm" disabled={read.loading} aria-busy={read.loading || undefined} onClick={() => read.refresh(true)}>
        <Icon name="refresh" className={read.loading ? 'spin' : undefined} />
        {t('prices.compareAgain')}
      </button>
      {data && summary.pairs > 0 && (
        <WriteButton
          w={{ method: 'owner.prices_import', args: sheet, title: t('prices.apply', { count: summary.pairs }), done: t('prices.applied'), after: onApplied }}
          run={w}
          icon="upload"
          primary
        >
          {t('prices.apply', { count: summary.pairs })}
        </WriteButton>
      )}
    </>
  );
  return (
    <SectionCard title={t('prices.diffTitle', { file })} icon="layers" sub={sub} actions={actions} className="pr-diff">
      {read.error && <ErrorNotice error={read.error} tone="bad" keep={!!data} />}
      {data && changes.length > 0 && (
        <>
          <div className="chips pr-dsum">
            <Chip tone="accent">{t('prices.dChanged', { count: summary.changed })}</Chip>
            <Chip tone="info">{t('prices.dNew', { count: summary.added })}</Chip>
            {summary.up > 0 && (
              <Chip tone="warn" dot={false}>
                <Icon name="arrowRight" className="pr-up" />
                {t('prices.dUp', { count: summary.up })}
              </Chip>
            )}
            {summary.down > 0 && (
              <Chip tone="ok" dot={false}>
                <Icon name="arrowRight" className="pr-down" />
                {t('prices.dDown', { count: summary.down })}
              </Chip>
            )}
            <span className="muted small">{t('prices.dProducts', { list: summary.products.join(', ') })}</span>
          </div>
          <div className="table-wrap pr-scroll">
            <table className="table" data-testid="pr-diff">
              <thead>
                <tr>
                  <th>{t('col.item')}</th>
                  <th>{t('col.store')}</th>
                  <th>{t('col.region')}</th>
                  <th>{t('prices.colStarts')}</th>
                  <th className="r">{t('prices.colNow')}</th>
                  <th className="r">{t('prices.colNew')}</th>
                  <th className="r">{t('col.diff')}</th>
                </tr>
              </thead>
              <tbody>
                {changes.slice(0, DIFF_ROWS).map((r, i) => (
                  <tr key={i} {...menu(() => [{ label: t('cm.copyProductId'), icon: 'copy', shortcut: r.product, onSelect: () => void copyText(r.product) }], `d-${i}`)}>
                    <td className="mono">{r.product}</td>
                    <td>
                      <span className="pr-store">
                        <StoreMark store={r.store === 'apple' ? 'ios' : 'android'} />
                        {r.store === 'apple' ? 'App Store' : 'Google Play'}
                      </span>
                    </td>
                    <td>
                      <RegionCode code={r.region} />
                    </td>
                    <td>{r.startDate ?? t('prices.now')}</td>
                    <td className="r num">{price(r.from, r.currency)}</td>
                    <td className="r num">
                      <b>{price(r.to, r.currency)}</b>
                    </td>
                    <td className="r">
                      <ChangeChip row={r} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          {changes.length > DIFF_ROWS && <p className="muted small pr-more">{t('prices.more', { count: changes.length - DIFF_ROWS })}</p>}
          <p className="muted small pr-note">
            <Icon name="shield" /> {t('prices.applyNote')}
          </p>
        </>
      )}
      {data && changes.length === 0 && (
        <EmptyState compact illo="catalog" title={t('prices.upToDate')}>
          {t('prices.upToDateText')}
        </EmptyState>
      )}
      {!data && read.loading && <Skeleton lines={4} />}
    </SectionCard>
  );
}

export default PriceSheetDiff;
