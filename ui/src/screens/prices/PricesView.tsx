// The Prices tab: every configured product's price in every territory on both stores, the gaps
// between the stores, and the price sheet: export it, compare a sheet with the stores, apply it.
import { Fragment, useEffect, useMemo, useRef, useState } from 'react';
import { useContextMenu, useMenuButton } from '../../app/menus/hooks';
import { registerExports, useRunExport, type ExportItem } from '../../data/exports/ExportMenu';
import { exportFileName, pricesCsv } from '../../data/exports/writers';
import { useRead, useWrite } from '../../data/hooks';
import { useData } from '../../data/provider';
import { Chip } from '../../ds/chips';
import { ReadStateLine } from '../../ds/controls';
import { KpiTile } from '../../ds/figures';
import { Icon } from '../../ds/icons';
import { SectionCard } from '../../ds/layout';
import { StoreMark } from '../../ds/marks';
import { EmptyState, ErrorNotice, Notice, Skeleton } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { copyText } from '../../lib/clipboard';
import { formatDate, formatRelativeTime, MISSING } from '../../lib/format';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { GAP_THRESHOLD, gapTone, priceMatrix, priceRead, pricesByRegion, priceStats, type RegionRow } from './model';
import { PriceCell, priceText, RegionCode } from './PriceCell';
import { PriceSheetDiff } from './PriceSheetDiff';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;
const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Array.isArray(v) ? v.length : 0);

/** A product id that may break after its underscores, so a long one leaves the price columns room. */
function breakable(id: string) {
  return id.split('_').map((part, i, all) => (
    <Fragment key={i}>
      {part}
      {i < all.length - 1 && (
        <>
          _<wbr />
        </>
      )}
    </Fragment>
  ));
}

/** The sheet's path relative to the app folder, when it lies inside it. */
export function sheetInFolder(csv: string | null, folder: string | null | undefined): string | null {
  if (!csv || !folder) return null;
  const base = folder.replace(/\/+$/, '');
  if (!base || !csv.startsWith(`${base}/`)) return null;
  const rel = csv.slice(base.length + 1);
  return rel && !rel.split('/').includes('..') ? rel : null;
}

export default function PricesView({ app, status, live, projectId, target }: TabViewProps) {
  const data = useData();
  const menu = useContextMenu();
  const moreMenu = useMenuButton();
  const runExport = useRunExport();
  const w = useWrite(projectId);
  const entry = isObj(live) && isObj(live.summary) ? live : isObj(status) ? status : null;
  const summary = entry && isObj(entry.summary) ? entry.summary : null;
  const platforms = entry && isObj(entry.app) && isObj(entry.app.platforms) ? entry.app.platforms : {};
  const hasApple = isObj(platforms.ios) || (!entry && !!app.ios);
  const hasPlay = isObj(platforms.android) || (!entry && !!app.android);
  const configured = summary ? count(summary.products) + count(summary.subscriptions) : 0;

  const [withAuto, setWithAuto] = useState(true);
  const read = useRead(target, 'prices.current', { args: withAuto ? { with_automatic: true } : {}, network: true, skip: !summary || configured === 0 });
  const [sheet, setSheet] = useState<Record<string, unknown> | null>(null);
  const diff = useRead(target, 'prices.diff', { args: sheet ?? {}, network: true, skip: !sheet });
  // A newly chosen sheet is compared at once, whatever a saved comparison of it says.
  const forceNext = useRef(false);
  const sheetKey = sheet ? JSON.stringify(sheet) : '';
  const diffRefresh = diff.refresh;
  useEffect(() => {
    if (!sheetKey || !forceNext.current) return;
    forceNext.current = false;
    diffRefresh(true);
  }, [sheetKey, diffRefresh]);
  const choose = (next: Record<string, unknown>) => {
    if (sheet && JSON.stringify(next) === sheetKey) return;
    forceNext.current = true;
    setSheet(next);
  };

  const prices = useMemo(() => (read.data !== null ? priceRead(read.data) : null), [read.data]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [search, setSearch] = useState('');

  const exportItem: ExportItem = {
    id: 'prices-csv',
    label: t('export.prices'),
    icon: 'coins',
    kind: 'csv',
    file: exportFileName(app.name, 'prices'),
    disabled: prices ? false : t('export.readFirst'),
    build: () => pricesCsv(read.data),
  };
  registerExports('prices', [exportItem]);

  if (!summary) return <Skeleton lines={4} />;
  if (configured === 0) {
    return (
      <div className="scr-prices">
        <SectionCard>
          <EmptyState illo="catalog" title={t('prices.emptyTitle')}>
            {t('prices.emptyText')}
          </EmptyState>
          <div className="pr-foot muted small">
            <Icon name="terminal" /> <code>{'products: [{ id, type, usd }]'}</code> {t('prices.emptyHint')}
          </div>
        </SectionCard>
      </div>
    );
  }

  const readPrices = () => read.refresh(true);
  const pick = async () => {
    if (!projectId) return;
    try {
      const path = await hostApi.pickPriceSheet<string | null>(projectId);
      if (typeof path === 'string' && path) choose({ csv: path });
    } catch (error) {
      data.toast({ kind: 'bad', title: t('prices.pickFailed'), detail: errorText(error) });
    }
  };
  const rel = sheetInFolder(prices?.csv ?? null, app.project?.path);
  const more = moreMenu(
    () => [
      {
        label: t('prices.writeProject'),
        icon: 'text',
        disabled: w.busy !== null ? t('cm.busy') : false,
        onSelect: () => void w.run({ method: 'prices.export', args: {}, title: t('act.pricesExport'), done: t('act.pricesExported') }),
      },
      { label: t('prices.compareProject'), icon: 'layers', onSelect: () => choose({}) },
      rel !== null &&
        projectId && {
          label: t('prices.showSheet'),
          icon: 'eye',
          onSelect: () => void hostApi.reveal(projectId, rel).catch((error) => data.toast({ kind: 'info', title: t('prices.noSheetYet'), detail: errorText(error) })),
        },
    ],
    'more',
  );

  const sheetCard = (
    <SectionCard
      title={t('prices.sheetTitle')}
      icon="coins"
      sub={t('prices.sheetSub')}
      actions={
        <>
          <button type="button" className="btn btn-sm" onClick={() => void pick()}>
            <Icon name="layers" />
            {t('prices.pickSheet')}
          </button>
          {prices ? (
            <button type="button" className="btn btn-sm btn-primary" onClick={() => void runExport(exportItem)}>
              <Icon name="download" />
              {t('prices.exportCsv')}
            </button>
          ) : (
            <button type="button" className="btn btn-sm btn-primary" disabled={read.loading} aria-busy={read.loading || undefined} onClick={readPrices}>
              <Icon name="refresh" className={read.loading ? 'spin' : undefined} />
              {t('prices.readFirst')}
            </button>
          )}
          <button type="button" className="btn btn-sm btn-icon" aria-label={t('cm.more')} title={t('cm.more')} {...more}>
            <Icon name="more" />
          </button>
        </>
      }
    >
      <p className="muted small pr-note">
        <Icon name="shield" /> {t('prices.sheetNote')}
      </p>
    </SectionCard>
  );

  const sheetDiff =
    sheet && projectId ? (
      <PriceSheetDiff
        project={projectId}
        read={diff}
        sheet={sheet}
        onApplied={() => {
          read.refresh(true);
          diff.refresh(true);
        }}
      />
    ) : null;

  if (!prices) {
    return (
      <div className="scr-prices" data-testid="prices-view">
        {sheetCard}
        {sheetDiff}
        {read.error && <ErrorNotice error={read.error} />}
        {read.loading && !read.error ? (
          <Skeleton lines={4} />
        ) : (
          <EmptyState
            illo="cloud"
            title={t('prices.notReadTitle')}
            actions={
              <button type="button" className="btn btn-primary" onClick={readPrices}>
                {t('prices.readNow')}
              </button>
            }
          >
            {t('prices.notReadText')}
          </EmptyState>
        )}
      </div>
    );
  }

  const stats = priceStats(read.data);
  const matrix = priceMatrix(read.data);
  const product = chosen && prices.products.includes(chosen) ? chosen : (prices.products[0] ?? '');
  const needle = search.trim().toLowerCase();
  const regionRows = pricesByRegion(read.data, product).filter((r) => {
    if (!needle) return true;
    const currency = (r.apple ?? r.scheduled)?.currency || r.play?.currency || '';
    return r.region.toLowerCase().includes(needle) || currency.toLowerCase().includes(needle);
  });
  const missingShort = prices.missing.map((m) => t(m.store === 'apple' ? 'prices.missingApple' : 'prices.missingPlayShort', { product: m.product })).join(', ');
  const missingLong = prices.missing.map((m) => t(m.store === 'apple' ? 'prices.missingApple' : 'prices.missingPlay', { product: m.product })).join(', ');
  const readSub = read.at ? t(read.fromCache ? 'common.cachedFrom' : 'common.readWhen', { when: formatRelativeTime(read.at) }) : undefined;

  const regionMenu = (r: RegionRow) =>
    menu(
      () => [
        r.apple && r.apple.price !== null && { label: t('cm.copyPriceOf', { store: 'App Store' }), icon: 'copy', shortcut: priceText(r.apple), onSelect: () => void copyText(String(r.apple?.price)) },
        r.play && r.play.price !== null && { label: t('cm.copyPriceOf', { store: 'Google Play' }), icon: 'copy', shortcut: priceText(r.play), onSelect: () => void copyText(String(r.play?.price)) },
        { label: t('cm.copyRegion'), icon: 'globe', shortcut: r.region, onSelect: () => void copyText(r.region) },
      ],
      `region-${r.region}`,
    );

  return (
    <div className="scr-prices" data-testid="prices-view">
      {sheetCard}
      {sheetDiff}
      {read.error && <ErrorNotice error={read.error} keep />}
      <div className="kpis">
        <KpiTile icon="tag" label={t('prices.kProducts')} value={stats.products} sub={t('prices.kProductsSub', { count: stats.rows })} />
        <KpiTile icon="globe" label={t('prices.kRegions')} value={stats.regions} sub={t(withAuto ? 'prices.kRegionsAuto' : 'prices.kRegionsManual')} />
        <KpiTile icon="alert" label={t('prices.kGaps')} value={stats.gaps} sub={t('prices.kGapsSub', { pct: GAP_THRESHOLD })} tone={stats.gaps > 0 ? 'warn' : undefined} />
        <KpiTile icon="package" label={t('prices.kMissing')} value={stats.missing} sub={missingShort || t('prices.kMissingNone')} tone={stats.missing > 0 ? 'bad' : undefined} />
      </div>
      <SectionCard
        title={t('prices.overview')}
        icon="grid"
        sub={readSub}
        pad={false}
        actions={
          <>
            <label className="check pr-auto-box">
              <input type="checkbox" checked={withAuto} onChange={(e) => setWithAuto(e.target.checked)} />
              {t('prices.withAuto')}
            </label>
            <ReadStateLine r={{ ...read, refresh: readPrices }} />
          </>
        }
      >
        <div className="table-wrap pr-matrix-wrap">
          <table className="table pr-matrix" data-testid="pr-matrix">
            <thead>
              <tr>
                <th>{t('col.item')}</th>
                {matrix.regions.map((r) => (
                  <th key={r}>{r}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {matrix.products.map((p) => (
                <tr
                  key={p.product}
                  className={cx('pr-row', p.product === product && 'selected')}
                  aria-selected={p.product === product}
                  onClick={() => setChosen(p.product)}
                  {...menu(
                    () => [
                      { label: t('cm.showPerRegion'), icon: 'globe', onSelect: () => setChosen(p.product) },
                      'sep',
                      { label: t('cm.copyProductId'), icon: 'copy', shortcut: p.product, onSelect: () => void copyText(p.product) },
                    ],
                    `product-${p.product}`,
                  )}
                >
                  <td className="mono">
                    <b>{breakable(p.product)}</b>
                  </td>
                  {matrix.regions.map((r) => (
                    <td key={r}>
                      <PriceCell row={p.rows[r]} apple={hasApple} play={hasPlay} />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <div className="pr-legend muted small">
          {hasApple && (
            <span>
              <StoreMark store="ios" /> App Store
            </span>
          )}
          {hasPlay && (
            <span>
              <StoreMark store="android" /> Google Play
            </span>
          )}
          <span>{t('prices.autoLegend')}</span>
          <span>{t('prices.gapLegend', { pct: GAP_THRESHOLD })}</span>
        </div>
      </SectionCard>
      {product && (
        <SectionCard
          title={t('prices.perRegion', { product })}
          icon="globe"
          sub={t('prices.perRegionSub', { count: regionRows.length })}
          pad={false}
          actions={
            <>
              <label className="field-inline">
                <span className="sr">{t('prices.product')}</span>
                <select className="input" value={product} aria-label={t('prices.product')} onChange={(e) => setChosen(e.target.value)}>
                  {prices.products.map((p) => (
                    <option key={p} value={p}>
                      {p}
                    </option>
                  ))}
                </select>
              </label>
              <input
                type="search"
                className="input pr-search"
                placeholder={t('prices.searchRegion')}
                aria-label={t('prices.searchRegion')}
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
            </>
          }
        >
          <div className="table-wrap pr-regions">
            <table className="table" data-testid="pr-regions">
              <thead>
                <tr>
                  <th>{t('col.region')}</th>
                  {hasApple && <th className="r">App Store</th>}
                  {hasApple && <th>{t('prices.colKind')}</th>}
                  {hasPlay && <th className="r">Google Play</th>}
                  <th className="r">{t('col.priceGap')}</th>
                </tr>
              </thead>
              <tbody>
                {regionRows.map((r) => {
                  const tone = gapTone(r.gapPct);
                  return (
                    <tr key={r.region} className={cx(tone && `tone-${tone}`)} data-region={r.region} {...regionMenu(r)}>
                      <td>
                        <RegionCode code={r.region} />
                      </td>
                      {hasApple && (
                        <td className="r num">
                          <span data-testid="pr-apple">{priceText(r.apple)}</span>
                          {r.scheduled && r.scheduled.price !== null && (
                            <div className="muted small">{t('prices.scheduled', { date: formatDate(r.scheduled.startDate), price: priceText(r.scheduled) })}</div>
                          )}
                        </td>
                      )}
                      {hasApple && (
                        <td>{r.apple ? <Chip tone={r.apple.kind === 'auto' ? 'neutral' : 'accent'}>{t(r.apple.kind === 'auto' ? 'prices.auto' : 'prices.manual')}</Chip> : MISSING}</td>
                      )}
                      {hasPlay && (
                        <td className="r num">
                          <span data-testid="pr-play">{priceText(r.play)}</span>
                        </td>
                      )}
                      <td className="r">
                        {r.gapPct === null ? (
                          r.apple && r.play ? (
                            <span className="muted">{t('prices.otherCurrency')}</span>
                          ) : (
                            MISSING
                          )
                        ) : (
                          <Chip tone={tone ?? 'ok'}>{r.gapPct.toFixed(1)} %</Chip>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </SectionCard>
      )}
      {prices.missing.length > 0 && <Notice tone="warn">{t('prices.missingNote', { list: missingLong })}</Notice>}
    </div>
  );
}
