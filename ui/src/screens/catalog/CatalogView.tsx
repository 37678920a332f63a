// The Catalog tab: how far both stores match the products and subscriptions of the config, the
// price gaps between the stores, and the writes that bring the stores in step.
import { useContextMenu } from '../../app/menus/hooks';
import { registerExports } from '../../data/exports/ExportMenu';
import { catalogMarkdown, exportFileName } from '../../data/exports/writers';
import { useRead, useWrite } from '../../data/hooks';
import { consoleAddress, consoleIdsFor } from '../../data/notices';
import { OwnerActionButton } from '../../data/panels/console';
import { WriteButton } from '../../data/panels/buttons';
import { useData } from '../../data/provider';
import { Chip } from '../../ds/chips';
import { ReadStateLine } from '../../ds/controls';
import { KpiTile } from '../../ds/figures';
import { Icon } from '../../ds/icons';
import { EmptyHint, Pill, SectionCard } from '../../ds/layout';
import { StoreMark } from '../../ds/marks';
import { ErrorNotice, Skeleton } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { copyText } from '../../lib/clipboard';
import { formatRelativeTime, MISSING } from '../../lib/format';
import { hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { catalogRows, catalogStateLook, diffRead, parityCount, rowTone, type CatalogCell, type CatalogRow } from './model';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const t = translate;
const GAP_ROWS = 12;

const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Array.isArray(v) ? v.length : 0);
const money = (v: unknown): string => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(2) : MISSING);
const pctText = (v: unknown): string => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(1) : MISSING);
const gapTone = (v: number) => (v > 25 ? 'bad' : 'warn');

export function CatalogStoreCell({ cell, store }: { cell: CatalogCell; store: 'ios' | 'android' }) {
  const look = catalogStateLook[cell.state];
  return (
    <div className={cx('cat-cell', `tone-${look.tone}`)} data-state={cell.state}>
      <div className="cat-cell-h">
        <StoreMark store={store} />
        <span className="cat-store">{store === 'ios' ? 'App Store' : 'Google Play'}</span>
      </div>
      <div className="cat-state">
        <Icon name={look.icon} />
        <span>{t(look.key)}</span>
      </div>
      {cell.notes.length > 0 && (
        <ul className="cat-notes">
          {cell.notes.slice(0, 3).map((note, i) => (
            <li key={i}>{note}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export default function CatalogView({ app, status, live, projectId, target, go }: TabViewProps) {
  const data = useData();
  const menu = useContextMenu();
  const entry = isObj(live) && isObj(live.summary) ? live : isObj(status) ? status : null;
  const summary = entry && isObj(entry.summary) ? entry.summary : null;
  const platforms = entry && isObj(entry.app) && isObj(entry.app.platforms) ? entry.app.platforms : {};
  const onIos = isObj(platforms.ios) || (!entry && !!app.ios);
  const onAndroid = isObj(platforms.android) || (!entry && !!app.android);
  const read = useRead(target, 'catalog.diff', { network: true, skip: !summary });
  const isRead = diffRead(read.data);
  const diff = isRead && isObj(read.data) ? read.data : null;

  registerExports('catalog', [
    {
      id: 'catalog-md',
      label: t('export.catalog'),
      icon: 'layers',
      kind: 'md',
      file: exportFileName(app.name, 'catalog parity'),
      disabled: diff ? false : t('export.readFirst'),
      build: () => catalogMarkdown(app.name, read.data),
    },
  ]);

  if (!summary) {
    return (
      <div className="scr-catalog">
        <SectionCard title={t('cat.matrix')} icon="layers">
          <Skeleton lines={5} />
        </SectionCard>
      </div>
    );
  }
  const rows = catalogRows(summary, diff);
  if (rows.length === 0) {
    return (
      <div className="scr-catalog">
        <SectionCard title={t('cat.matrix')} icon="layers">
          <EmptyHint icon="package">
            <b>{t('cat.emptyTitle')}</b> {t('cat.emptyText')}
          </EmptyHint>
        </SectionCard>
      </div>
    );
  }

  const parity = parityCount(rows);
  const gaps = diff && Array.isArray(diff.parity) ? diff.parity.filter(isObj) : [];
  const notReadSub = read.loading ? t('read.waiting') : t('kpi.notRead');
  const readSub = read.at ? t('cat.parityRead', { when: formatRelativeTime(read.at) }) : notReadSub;
  const refresh = () => read.refresh(true);
  const ids = consoleIdsFor(app, entry, data.accounts);
  const open = (url: string) => void hostApi.openExternal(url).catch(() => {});
  const copy = (text: string) => void copyText(text).then((ok) => data.toast(ok ? { kind: 'ok', title: t('cm.copied') } : { kind: 'bad', title: t('cat.copyFailed') }));

  const rowMenu = (row: CatalogRow) =>
    menu(
      () => [
        { label: t('cm.copyProductId'), icon: 'copy', shortcut: row.id, onSelect: () => copy(row.id) },
        go && { label: t('cm.showPrices'), icon: 'coins', onSelect: () => go('prices') },
        'sep',
        onIos && { label: t('cm.openIn', { place: 'App Store Connect' }), icon: 'external', onSelect: () => open(consoleAddress('apple.app', ids)) },
        onAndroid && { label: t('cm.openIn', { place: 'Google Play Console' }), icon: 'external', onSelect: () => open(consoleAddress('play.dashboard', ids)) },
      ],
      `row-${row.id}`,
    );

  return (
    <div className="scr-catalog" data-testid="catalog-view">
      <div className="kpis">
        <KpiTile icon="tag" label={t('cat.products')} value={count(summary.products)} sub={t('cat.productsSub')} />
        <KpiTile icon="refresh" label={t('cat.subscriptions')} value={count(summary.subscriptions)} sub={t('cat.subsSub')} />
        <KpiTile
          icon="check"
          label={t('cat.parity')}
          value={<span data-testid="cat-parity">{diff ? `${parity.n}/${parity.m}` : MISSING}</span>}
          sub={diff ? readSub : notReadSub}
          tone={diff && parity.n < parity.all ? 'warn' : undefined}
        />
        <KpiTile icon="globe" label={t('cat.gaps')} value={diff ? gaps.length : MISSING} sub={diff ? t('cat.gapsSub') : notReadSub} />
      </div>
      {read.error && <ErrorNotice error={read.error} keep={!!diff} />}
      {projectId && (
        <CatalogSync
          project={projectId}
          products={count(summary.products)}
          subscriptions={count(summary.subscriptions)}
          ios={onIos}
          android={onAndroid}
          refresh={refresh}
          openPrices={go ? () => go('prices') : undefined}
        />
      )}
      <SectionCard
        title={t('cat.matrix')}
        icon="layers"
        sub={diff && read.at ? t(read.fromCache ? 'common.cachedFrom' : 'common.readWhen', { when: formatRelativeTime(read.at) }) : t('cat.configOnly')}
        actions={<ReadStateLine r={{ ...read, refresh }} label={t('cat.compare')} />}
      >
        <div className="cat-grid">
          {rows.map((row) => {
            const where = [row.configured.ios && 'iOS', row.configured.android && 'Android'].filter(Boolean).join(' + ');
            return (
              <article key={`${row.kind}:${row.id}`} className={cx('cat-card', `tone-${rowTone(row)}`)} data-testid="cat-card" data-id={row.id} {...rowMenu(row)}>
                <header className="cat-card-h">
                  <Icon name={row.kind === 'subscription' ? 'refresh' : 'tag'} />
                  <b className="mono cat-id" title={row.id}>
                    {row.id}
                  </b>
                  {row.kind === 'extra' ? <Chip tone="warn">{t('cat.extra')}</Chip> : <Chip tone="outline">{t(row.kind === 'subscription' ? 'cat.sub' : 'cat.product')}</Chip>}
                  <span className="grow" />
                  {row.maxDiff !== null ? (
                    <Pill tone={gapTone(row.maxDiff)} title={t('col.priceGap')}>
                      Δ {pctText(row.maxDiff)} %
                    </Pill>
                  ) : (
                    <span className="muted small">{diff ? t('cat.noGap') : MISSING}</span>
                  )}
                </header>
                <p className="muted small cat-config">
                  {t('col.config')}: {row.config ? where || t('cat.na') : t('cat.notInConfig')}
                </p>
                <div className="cat-cells">
                  <CatalogStoreCell cell={row.ios} store="ios" />
                  <CatalogStoreCell cell={row.android} store="android" />
                </div>
              </article>
            );
          })}
        </div>
      </SectionCard>
      {gaps.length > 0 && (
        <SectionCard title={t('cat.gapsTitle')} icon="globe" sub={t('cat.gapsTitleSub')} pad={false}>
          <div className="table-wrap">
            <table className="table" data-testid="cat-gaps">
              <thead>
                <tr>
                  <th>{t('col.item')}</th>
                  <th>{t('col.region')}</th>
                  <th className="r">App Store</th>
                  <th className="r">Google Play</th>
                  <th className="r">{t('col.diff')}</th>
                </tr>
              </thead>
              <tbody>
                {gaps.slice(0, GAP_ROWS).map((g, i) => {
                  const id = typeof g.id === 'string' ? g.id : '';
                  const currency = typeof g.currency === 'string' ? g.currency : '';
                  const pct = typeof g.diffPct === 'number' && Number.isFinite(g.diffPct) ? g.diffPct : null;
                  const line = [id, String(g.region ?? ''), `${money(g.apple)} ${currency}`, `${money(g.play)} ${currency}`, `${pctText(pct)} %`].join('\t');
                  return (
                    <tr
                      key={i}
                      {...menu(
                        () => [
                          { label: t('cm.copyProductId'), icon: 'copy', shortcut: id, onSelect: () => copy(id) },
                          { label: t('cm.copyRow'), icon: 'clipboard', onSelect: () => copy(line) },
                        ],
                        `gap-${i}`,
                      )}
                    >
                      <td className="mono">{id}</td>
                      <td>{String(g.region ?? '')}</td>
                      <td className="r num">
                        {money(g.apple)} {currency}
                      </td>
                      <td className="r num">
                        {money(g.play)} {currency}
                      </td>
                      <td className="r">{pct !== null ? <Chip tone={gapTone(pct)}>{pctText(pct)} %</Chip> : MISSING}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </SectionCard>
      )}
    </div>
  );
}

export function CatalogSync({
  project,
  products,
  subscriptions,
  ios,
  android,
  refresh,
  openPrices,
}: {
  project: string;
  products: number;
  subscriptions: number;
  ios: boolean;
  android: boolean;
  refresh: () => void;
  openPrices?: () => void;
}) {
  const w = useWrite(project);
  const sync = (method: string, title: string, done = t('act.synced')) => ({ method, args: {}, title, done, after: refresh });
  const owner = (method: string, label: string) => (
    <OwnerActionButton
      project={project}
      method={method}
      args={{}}
      label={label}
      icon="coins"
      done={t('act.priceDone')}
      lead={t('act.priceLead')}
      hint={t('act.priceHint')}
      after={refresh}
    />
  );
  return (
    <SectionCard title={t('act.catalogTitle')} icon="upload" sub={t('act.catalogSub')}>
      <div className="cat-sync">
        {android && (
          <div className="cat-sync-col">
            <h3>
              <StoreMark store="android" /> Google Play
            </h3>
            <div className="actions">
              <WriteButton w={sync('play.products', t('act.playProducts'))} run={w} icon="tag" disabled={products === 0}>
                {t('act.playProducts')}
              </WriteButton>
              <WriteButton w={sync('play.subscriptions', t('act.playSubs'))} run={w} icon="refresh" disabled={subscriptions === 0}>
                {t('act.playSubs')}
              </WriteButton>
            </div>
            <div className="actions">
              {products > 0 && owner('owner.prices_play_products', t('act.priceProducts'))}
              {subscriptions > 0 && owner('owner.prices_play_subscriptions', t('act.priceSubs'))}
            </div>
          </div>
        )}
        {ios && (
          <div className="cat-sync-col">
            <h3>
              <StoreMark store="ios" /> App Store
            </h3>
            <div className="actions">
              <WriteButton w={sync('apple.iap', t('act.appleIap'))} run={w} icon="tag" disabled={products === 0}>
                {t('act.appleIap')}
              </WriteButton>
              <WriteButton w={sync('apple.subscriptions', t('act.appleSubs'))} run={w} icon="refresh" disabled={subscriptions === 0}>
                {t('act.appleSubs')}
              </WriteButton>
            </div>
            {subscriptions > 0 && <div className="actions">{owner('owner.prices_apple_subscriptions', t('act.priceSubs'))}</div>}
          </div>
        )}
        <div className="cat-sync-col">
          <h3>
            <Icon name="coins" /> {t('act.prices')}
          </h3>
          <div className="actions">
            {openPrices && (
              <button type="button" className="btn btn-sm" onClick={openPrices}>
                <Icon name="arrowRight" />
                {t('cat.openPrices')}
              </button>
            )}
            <WriteButton w={{ method: 'prices.export', args: {}, title: t('act.pricesExport'), done: t('act.pricesExported') }} run={w} icon="download">
              {t('act.pricesExport')}
            </WriteButton>
          </div>
          <p className="muted small">{t('cat.pricesHere')}</p>
        </div>
      </div>
      <p className="cat-note muted small">
        <Icon name="shield" /> {t('act.catalogNote')}
      </p>
    </SectionCard>
  );
}
