// The Art tab: the art live on the stores (read-only, compared with the folder's files), and for
// an app with a folder the rendered screenshots and previews with their local checks, a lightbox
// and Replace with a file.
import { useContext, useEffect, useRef, useState, type MouseEvent } from 'react';
import { Dialog } from '../../app/dialogs/Dialog';
import { useRead, useWrite } from '../../data/hooks';
import { WriteButton } from '../../data/panels/buttons';
import { useData } from '../../data/provider';
import { Chip } from '../../ds/chips';
import { ReadStateLine } from '../../ds/controls';
import { KpiTile } from '../../ds/figures';
import { Icon } from '../../ds/icons';
import { SectionCard } from '../../ds/layout';
import { MenuHostContext, type MenuItem } from '../../ds/menu-button';
import { EmptyState, Notice, Skeleton } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { copyText } from '../../lib/clipboard';
import { formatBytes, formatRelativeTime } from '../../lib/format';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import {
  langCounts,
  liveCounts,
  liveTileWidth,
  onlyIssues,
  parseLive,
  parseRenders,
  renderPath,
  renderTileWidth,
  shapeOf,
  thumbFile,
  tileName,
  worstLevel,
  wrapIndex,
  type LiveSet,
  type LiveTile,
  type RenderRow,
  type RenderTile,
  type Renders,
} from './model';
import { replaceWithFile } from './replace';
import { useLiveThumb, useNear, useRenderThumb } from './thumbs';

const t = translate;

const storeLabel = (store: string) => t(store === 'apple' ? 'art.appStore' : 'art.googlePlay');
const countOf = (key: string, count: number) => t(key, { count });
const sizeText = (w: number | null, h: number | null) => (w !== null && h !== null ? `${w}×${h}` : '');

function useMenu() {
  const open = useContext(MenuHostContext);
  return (event: MouseEvent<HTMLElement>, items: MenuItem[]) => {
    if (!open) return;
    event.preventDefault();
    event.stopPropagation();
    (event.nativeEvent as Event & { __twMenu?: boolean }).__twMenu = true;
    open(event.clientX, event.clientY, items, { from: event.currentTarget });
  };
}

export default function ArtView({ app, projectId }: TabViewProps) {
  const folder = !!projectId && !app.project?.missing;
  return (
    <div className="art-view" data-testid="art-view">
      <LiveLayer target={app.target} projectId={folder ? projectId : null} />
      {folder && projectId ? <RendersLayer projectId={projectId} /> : null}
    </div>
  );
}

// Live layer ---------------------------------------------------------------------------------------

function LiveLayer({ target, projectId }: { target: string; projectId: string | null }) {
  const read = useRead(target, 'art.live', { network: true });
  const writer = useWrite(projectId);
  const menu = useMenu();
  const art = read.data !== null && read.data !== undefined ? parseLive(read.data) : null;
  const stores = art ? [...new Set(art.sets.map((s) => s.store))] : [];
  const [store, setStore] = useState<string | null>(null);
  const shownStore = store && stores.includes(store) ? store : (stores[0] ?? '');
  const locales = art ? [...new Set(art.sets.filter((s) => s.store === shownStore).map((s) => s.locale))].sort() : [];
  const [locale, setLocale] = useState<string | null>(null);
  const shownLocale = locale && locales.includes(locale) ? locale : (locales[0] ?? '');

  const pull = projectId ? (
    <WriteButton
      w={{ method: 'art.pull', title: t('art.pull'), done: t('art.pulled'), after: () => read.refresh(true) }}
      run={writer}
      icon="download"
      hint={t('art.pullHint')}
    >
      {t('art.pull')}
    </WriteButton>
  ) : null;
  const actions = (
    <>
      {pull}
      <ReadStateLine r={{ data: read.data, at: read.at, loading: read.loading, error: read.error, justNow: read.justNow, refresh: () => read.refresh(true) }} />
    </>
  );
  const setMenu = (event: MouseEvent<HTMLElement>) =>
    menu(event, [
      projectId ? { label: t('art.pull'), icon: 'download', onSelect: () => void writer.run({ method: 'art.pull', title: t('art.pull'), done: t('art.pulled'), after: () => read.refresh(true) }) } : null,
      { label: t('art.readAgain'), icon: 'refresh', disabled: read.loading ? t('art.reading') : false, onSelect: () => read.refresh(true) },
    ]);

  let body;
  if (!art) {
    body = read.loading ? (
      <Skeleton lines={4} />
    ) : (
      <EmptyState
        illo="image"
        title={t('art.liveEmpty')}
        compact
        actions={
          <button type="button" className="btn btn-primary" onClick={() => read.refresh(true)}>
            {t('art.readStores')}
          </button>
        }
      >
        {read.error || t('art.liveEmptyText')}
      </EmptyState>
    );
  } else {
    const counts = liveCounts(art);
    const sets = art.sets.filter((s) => s.store === shownStore && s.locale === shownLocale);
    body = (
      <>
        {art.stores.length > 0 && (
          <p className="art-sub muted" data-testid="art-live-sub">
            {art.stores
              .map((s) => `${storeLabel(s.store)}: ${s.ok ? countOf('art.images', s.images) : t('art.couldNotRead')}${s.version ? ` · ${s.version}` : ''}`)
              .join(' · ')}
          </p>
        )}
        {art.stores
          .filter((s) => !s.ok)
          .map((s) => (
            <Notice key={s.store} tone="bad">
              {t('art.storeError', { store: storeLabel(s.store), error: s.error || t('art.couldNotRead') })}
            </Notice>
          ))}
        {!projectId ? (
          <Notice tone="info">{t('art.storeOnly')}</Notice>
        ) : counts.tiles > 0 ? (
          counts.missing + counts.differs > 0 ? (
            <Notice tone={counts.differs > 0 ? 'warn' : 'info'}>{t('art.notPulled', { missing: counts.missing, differs: counts.differs })}</Notice>
          ) : (
            <Notice tone="ok">{t('art.allPulled')}</Notice>
          )
        ) : null}
        {art.icons.length > 0 && (
          <div className="art-icons">
            {art.icons.map((icon) => (
              <LiveIcon key={icon.store} target={target} store={icon.store} thumb={icon.thumb} />
            ))}
          </div>
        )}
        {stores.length > 1 && (
          <div className="art-bar" role="tablist" aria-label={t('art.storeTabs')}>
            {stores.map((s) => (
              <button key={s} type="button" role="tab" aria-selected={s === shownStore} className={cx('chip-btn', s === shownStore && 'on')} onClick={() => setStore(s)}>
                {storeLabel(s)}
              </button>
            ))}
          </div>
        )}
        {locales.length > 0 && (
          <div className="art-bar">
            {locales.map((l) => (
              <button key={l} type="button" aria-pressed={l === shownLocale} className="chip-btn" onClick={() => setLocale(l)}>
                {l}
              </button>
            ))}
          </div>
        )}
        {art.sets.every((s) => s.tiles.length === 0) ? (
          <EmptyState illo="image" title={t('art.noArt')} compact>
            {t('art.noArtText')}
          </EmptyState>
        ) : (
          sets.map((set) => <LiveSetBlock key={`${set.store}-${set.type}-${set.locale}`} target={target} set={set} onMenu={setMenu} />)
        )}
        <p className="muted foot">{projectId ? t('art.liveFoot') : t('art.liveFootStoreOnly')}</p>
      </>
    );
  }
  return (
    <SectionCard id="live-art" title={t('art.liveTitle')} icon="globe" actions={actions}>
      {body}
    </SectionCard>
  );
}

function LiveIcon({ target, store, thumb }: { target: string; store: string; thumb: string }) {
  const value = useLiveThumb(target, thumb);
  const name = t(store === 'apple' ? 'art.appleIcon' : 'art.playIcon');
  return (
    <figure className="art-tile art-icon" data-w="96">
      <div className="art-pic square">{value ? <img src={value} alt={name} /> : value === null || !thumb ? <span className="art-none">{t('art.noPreview')}</span> : <Skeleton block lines={0} />}</div>
      <figcaption>{name}</figcaption>
    </figure>
  );
}

function LiveSetBlock({ target, set, onMenu }: { target: string; set: LiveSet; onMenu: (e: MouseEvent<HTMLElement>) => void }) {
  const width = liveTileWidth(set);
  return (
    <div className="art-set" onContextMenu={onMenu} data-testid="art-live-set">
      <div className="art-set-h">
        <b>{set.label || set.type}</b>
        {set.lang ? <span className="mono muted">{`${set.lang}/${set.size}`}</span> : null}
        <Chip tone="outline">{storeLabel(set.store)}</Chip>
        <span className="muted">{countOf('art.files', set.tiles.length)}</span>
      </div>
      <div className="art-tiles">
        {set.tiles.map((tile) => (
          <LiveTileView key={tile.index} target={target} tile={tile} width={width} />
        ))}
      </div>
    </div>
  );
}

const statePill: Record<string, { tone: 'ok' | 'warn' | 'neutral'; key: string } | undefined> = {
  same: { tone: 'ok', key: 'art.same' },
  differs: { tone: 'warn', key: 'art.differs' },
  missing: { tone: 'neutral', key: 'art.missing' },
};

function LiveTileView({ target, tile, width }: { target: string; tile: LiveTile; width: number }) {
  const value = useLiveThumb(target, tile.thumb);
  const portrait = tile.w !== null && tile.h !== null ? tile.h > tile.w : true;
  const pill = statePill[tile.state];
  const name = tileName(tile.index);
  return (
    <figure className={cx('art-tile', tile.state === 'differs' && 'marked-warn')} data-w={width} data-state={tile.state} data-testid="art-live-tile">
      <div className={cx('art-pic', portrait ? 'portrait' : 'landscape')} data-shape={shapeOf(tile.w, tile.h)}>
        {value ? <img src={value} alt={name} /> : value === null || !tile.thumb ? <span className="art-none">{t('art.noPreview')}</span> : <Skeleton block lines={0} />}
      </div>
      <figcaption>
        <span>{name}</span>
        {sizeText(tile.w, tile.h) ? <span className="muted num">{sizeText(tile.w, tile.h)}</span> : null}
        {pill ? <Chip tone={pill.tone}>{t(pill.key)}</Chip> : null}
      </figcaption>
    </figure>
  );
}

// Renders layer ------------------------------------------------------------------------------------

function RendersLayer({ projectId }: { projectId: string }) {
  const read = useRead(projectId, 'project.renders');
  const writer = useWrite(projectId);
  const { toast } = useData();
  const [variantId, setVariantId] = useState<string | null>(null);
  const [langChoice, setLangChoice] = useState<string | null>(null);
  const [only, setOnly] = useState(false);
  const [box, setBox] = useState<{ row: RenderRow; at: number } | null>(null);

  if (read.data === null || read.data === undefined) {
    if (read.error) return <Notice tone="bad">{read.error}</Notice>;
    return <Skeleton lines={6} />;
  }
  const r = parseRenders(read.data);
  const variant = r.variants.find((v) => v.id === variantId) ?? r.variants[0];
  const langs = variant?.langs ?? [];
  const lang = langs.find((l) => l.lang === langChoice) ?? langs[0];
  const rows = lang ? (only ? onlyIssues(lang.rows) : lang.rows) : [];
  const reveal = (rel: string, open: boolean) =>
    hostApi.reveal(projectId, rel, open).catch((error) => toast({ kind: 'bad', title: t('art.notThere'), detail: errorText(error) }));
  const replace = (tile: RenderTile) =>
    void replaceWithFile({ projectId, to: renderPath(r.dir, tile.src), name: tile.name, writer, toast, after: () => read.refresh(true) });
  const renderArgs: Record<string, unknown> = lang ? { lang: lang.lang, ...(variant && variant.id ? { variant: variant.id } : {}) } : {};
  const nothing = r.totals.images === 0 && r.totals.videos === 0 && langs.every((l) => l.rows.every((row) => row.tiles.length === 0));

  return (
    <>
      <div className="kpis">
        <KpiTile label={t('art.imagesTile')} value={r.totals.images} sub={countOf('art.languages', langs.length)} />
        <KpiTile label={t('art.previews')} value={r.totals.videos} sub={t('art.previewsSub')} />
        <KpiTile label={t('art.errors')} value={r.totals.errors} sub={t('art.errorsSub')} tone={r.totals.errors > 0 ? 'bad' : undefined} />
        <KpiTile label={t('art.warnings')} value={r.totals.warnings} sub={t('art.scanned', { when: r.generated })} tone={r.totals.warnings > 0 ? 'warn' : undefined} />
      </div>
      <SectionCard
        title={t('art.storeArt')}
        sub={r.dir}
        icon="image"
        actions={
          <>
            <button type="button" className="btn btn-sm" onClick={() => void reveal(r.dir, false)}>
              <Icon name="folder" />
              {t('art.openFolder')}
            </button>
            <button type="button" className="btn btn-sm" title={t('art.openReviewHint')} onClick={() => void reveal(renderPath(r.dir, 'index.html'), true)}>
              <Icon name="external" />
              {t('art.openReview')}
            </button>
            <WriteButton w={{ method: 'shots.gallery', title: t('art.writeReview'), done: t('art.galleryDone') }} run={writer} icon="text" hint={t('art.writeReviewHint')}>
              {t('art.writeReview')}
            </WriteButton>
            <WriteButton
              w={{ method: 'shots.render', args: renderArgs, title: t('art.render', { lang: lang?.lang ?? t('art.allLanguages') }), done: t('art.done'), after: () => read.refresh(true) }}
              run={writer}
              icon="play"
              primary
            >
              {t('art.render', { lang: lang?.lang ?? t('art.allLanguages') })}
            </WriteButton>
          </>
        }
      >
        <div className="art-bar" data-testid="art-render-bar">
          {r.variants.length > 1 && (
            <select className="input input-sm" aria-label={t('art.variant')} value={variant?.id ?? ''} onChange={(e) => setVariantId(e.target.value)}>
              {r.variants.map((v) => (
                <option key={v.id} value={v.id}>
                  {v.id ? t('art.variantId', { id: v.id }) : t('art.base')}
                </option>
              ))}
            </select>
          )}
          {langs.map((l) => {
            const c = langCounts(l);
            return (
              <button key={l.lang} type="button" aria-pressed={l === lang} className="chip-btn" onClick={() => setLangChoice(l.lang)}>
                {l.lang} <span className="num muted">{c.tiles}</span>
                {c.errors > 0 ? <span className="num tone-bad">{c.errors}</span> : c.warnings > 0 ? <span className="num tone-warn">{c.warnings}</span> : null}
              </button>
            );
          })}
          <label className="check">
            <input type="checkbox" checked={only} onChange={(e) => setOnly(e.target.checked)} /> {t('art.onlyIssues')}
          </label>
        </div>
        {nothing ? (
          <EmptyState illo="image" title={t('art.noRenders')} compact>
            {t('art.noRendersText')}
          </EmptyState>
        ) : rows.length === 0 ? (
          <EmptyState illo="shield" title={t('art.noIssues')} compact>
            {t('art.noIssuesText')}
          </EmptyState>
        ) : (
          rows.map((row, n) => (
            <RenderRowView
              key={`${row.store}-${row.size}-${n}`}
              row={row}
              lang={lang?.lang ?? ''}
              dir={r.dir}
              generated={r.generated}
              projectId={projectId}
              onOpen={(at) => setBox({ row, at })}
              onReplace={replace}
              onReveal={(rel) => void reveal(rel, false)}
            />
          ))
        )}
        <p className="muted foot">{t('art.rendersFoot', { when: r.generated ? formatRelativeTime(r.generated) : '–' })}</p>
      </SectionCard>
      {box ? (
        <Lightbox
          row={box.row}
          at={box.at}
          renders={r}
          projectId={projectId}
          onMove={(at) => setBox({ row: box.row, at })}
          onClose={() => setBox(null)}
          onReplace={(tile) => {
            setBox(null);
            replace(tile);
          }}
        />
      ) : null}
    </>
  );
}

function RenderRowView(props: {
  row: RenderRow;
  lang: string;
  dir: string;
  generated: string;
  projectId: string;
  onOpen: (at: number) => void;
  onReplace: (tile: RenderTile) => void;
  onReveal: (rel: string) => void;
}) {
  const { row } = props;
  const width = renderTileWidth(row);
  const bad = row.issues.some((i) => i.level === 'error');
  return (
    <div className={cx('art-set', bad && 'marked-bad')} data-testid="art-render-row">
      <div className="art-set-h">
        <b>{row.label || row.size}</b>
        <span className="mono muted">{`${props.lang}/${row.size}`}</span>
        <Chip tone="outline">{storeLabel(row.store)}</Chip>
        {row.issues.length > 0 && <Chip tone={bad ? 'bad' : 'warn'}>{countOf('art.issues', row.issues.length)}</Chip>}
        <span className="muted">{countOf('art.files', row.tiles.length)}</span>
      </div>
      {row.issues.length > 0 && (
        <ul className="issues">
          {row.issues.map((i, n) => (
            <li key={n} className={cx('issue', `issue-${i.level}`)}>
              {i.msg}
            </li>
          ))}
        </ul>
      )}
      <div className="art-tiles">
        {row.tiles.map((tile, at) => (
          <RenderTileView key={tile.src} {...props} tile={tile} width={width} onOpen={() => props.onOpen(at)} />
        ))}
      </div>
    </div>
  );
}

function RenderTileView(props: {
  tile: RenderTile;
  width: number;
  dir: string;
  generated: string;
  projectId: string;
  onOpen: () => void;
  onReplace: (tile: RenderTile) => void;
  onReveal: (rel: string) => void;
}) {
  const { tile } = props;
  const ref = useRef<HTMLElement>(null);
  const near = useNear(ref, 300);
  const value = useRenderThumb(props.projectId, thumbFile(props.dir, tile), props.generated, near);
  const menu = useMenu();
  const worst = worstLevel(tile.issues);
  const path = renderPath(props.dir, tile.src);
  const portrait = tile.w !== null && tile.h !== null ? tile.h > tile.w : true;
  const onMenu = (event: MouseEvent<HTMLElement>) =>
    menu(event, [
      { label: t('art.preview'), icon: 'eye', shortcut: 'Enter', onSelect: props.onOpen },
      { label: t('art.showInFolder'), icon: 'folder', onSelect: () => props.onReveal(path) },
      { label: t('art.copyPath'), icon: 'copy', onSelect: () => void copyText(path) },
      'sep',
      tile.kind === 'image' ? { label: t('art.replaceFile'), icon: 'upload', onSelect: () => props.onReplace(tile) } : null,
    ]);
  const size = [sizeText(tile.w, tile.h), tile.bytes !== null ? formatBytes(tile.bytes) : ''].filter(Boolean).join(' · ');
  return (
    <figure ref={ref} className={cx('art-tile', worst === 'error' && 'marked-bad', worst === 'warn' && 'marked-warn')} data-w={props.width} data-testid="art-render-tile" onContextMenu={onMenu}>
      <button type="button" className="art-pic-btn" aria-label={t('art.open', { name: tile.name })} onClick={props.onOpen}>
        <div className={cx('art-pic', portrait ? 'portrait' : 'landscape')} data-shape={shapeOf(tile.w, tile.h)}>
          {value ? (
            <img src={value} alt="" />
          ) : value === null ? (
            <span className="art-none">{t('art.tooBig')}</span>
          ) : tile.kind === 'video' ? (
            <Icon name="play" />
          ) : (
            <Skeleton block lines={0} />
          )}
          {tile.kind === 'video' && value ? (
            <span className="art-play">
              <Icon name="play" weight="fill" />
            </span>
          ) : null}
          {tile.issues.length > 0 && (
            <span className={cx('art-badge', worst === 'error' ? 'tone-bad' : 'tone-warn')} title={tile.issues.map((i) => i.msg).join('\n')}>
              {tile.issues.length}
            </span>
          )}
        </div>
      </button>
      <figcaption>
        <span className="mono">{tile.name}</span>
        {size ? <span className="muted num">{size}</span> : null}
      </figcaption>
      {tile.issues.slice(0, 2).map((i, n) => (
        <div key={n} className={cx('art-issue', `issue-${i.level}`)}>
          {i.msg}
        </div>
      ))}
    </figure>
  );
}

// Lightbox -----------------------------------------------------------------------------------------

function Lightbox(props: {
  row: RenderRow;
  at: number;
  renders: Renders;
  projectId: string;
  onMove: (at: number) => void;
  onClose: () => void;
  onReplace: (tile: RenderTile) => void;
}) {
  const { row, at, renders } = props;
  const count = row.tiles.length;
  const tile = row.tiles[Math.min(at, count - 1)];
  const value = useRenderThumb(props.projectId, tile ? thumbFile(renders.dir, tile) : null, renders.generated, true);
  const move = useRef(props.onMove);
  move.current = props.onMove;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'ArrowRight') move.current(wrapIndex(at, 1, count));
      else if (event.key === 'ArrowLeft') move.current(wrapIndex(at, -1, count));
      else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [at, count]);
  if (!tile) return null;
  const facts = [sizeText(tile.w, tile.h), tile.bytes !== null ? formatBytes(tile.bytes) : '', `${at + 1} / ${count}`].filter(Boolean).join(' · ');
  return (
    <Dialog
      title={tile.name}
      icon="image"
      wide
      onClose={props.onClose}
      actions={
        <>
          {tile.kind === 'image' && (
            <button type="button" className="btn btn-sm" onClick={() => props.onReplace(tile)}>
              <Icon name="upload" />
              {t('art.replaceFile')}
            </button>
          )}
          <span className="grow" />
          <button type="button" className="btn btn-sm" onClick={() => props.onMove(wrapIndex(at, -1, count))}>
            <Icon name="arrowLeft" />
            {t('art.previous')}
          </button>
          <button type="button" className="btn btn-sm" onClick={() => props.onMove(wrapIndex(at, 1, count))}>
            {t('art.next')}
            <Icon name="arrowRight" />
          </button>
        </>
      }
    >
      <div className="art-lightbox" data-testid="art-lightbox">
        <div className="art-lightbox-pic">{value ? <img src={value} alt={tile.name} /> : value === null ? <span className="art-none">{t('art.tooBig')}</span> : <Skeleton block lines={0} />}</div>
        <div className="art-lightbox-foot">
          <code className="selectable">{renderPath(renders.dir, tile.src)}</code>
          <span className="muted num" data-testid="art-lightbox-facts">
            {facts}
          </span>
          {tile.issues.map((i, n) => (
            <div key={n} className={cx('art-issue', `issue-${i.level}`)}>
              {i.msg}
            </div>
          ))}
        </div>
      </div>
    </Dialog>
  );
}

