// The Listings tab: how complete the app folder's listing files are for both stores, the
// pushes and local renders. An app without a folder gets the store-only editor instead.
import { lazy, Suspense, useState } from 'react';
import { registerExports } from '../../data/exports/ExportMenu';
import { exportFileName, listingsMarkdown, type ListingFile } from '../../data/exports/writers';
import { useRead, useWrite } from '../../data/hooks';
import { isObj } from '../../data/normalize';
import { WriteButton } from '../../data/panels/buttons';
import { answerErrorText } from '../../data/rules';
import { Chip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { MetricTile, SectionCard } from '../../ds/layout';
import { StoreMark } from '../../ds/marks';
import { EmptyState, Notice, Skeleton } from '../../ds/notices';
import { cx } from '../../ds/tone';
import { pctAttr } from '../../ds/attrs';
import { formatRelativeTime, MISSING } from '../../lib/format';
import { sidecarReads } from '../../lib/host-api';
import { intlLocale, translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { markOf } from './columns';
import { hasFiles, lengthCell, pageOf, parseListings, ringTone, tilesOf, type FieldRow, type Listings, type StoreLocale } from './model';

const t = translate;
const StoreOnlyEditor = lazy(() => import('./StoreOnlyEditor'));

/** The listing files' Markdown for the export: the tool's text, or the files it names. */
export function listingTextOf(name: string, answer: unknown): string {
  const data = isObj(answer) ? answer.data : undefined;
  if (typeof data === 'string' && data.trim() !== '') return data;
  if (isObj(data)) {
    if (typeof data.markdown === 'string' && data.markdown.trim() !== '') return data.markdown;
    const files: ListingFile[] = [];
    for (const store of ['play', 'apple'] as const) {
      const f = data[store];
      if (isObj(f) && typeof f.text === 'string') files.push({ store, path: typeof f.path === 'string' ? f.path : store, text: f.text });
    }
    if (files.length) return listingsMarkdown(name, files);
  }
  const output = isObj(answer) && typeof answer.output === 'string' && answer.output.trim() ? answer.output.trim() : '';
  throw new Error(output || (isObj(answer) && answer.ok === false ? answerErrorText(answer) : '') || t('lst.exportFailed'));
}

export default function ListingsView(props: TabViewProps) {
  if (!props.projectId) {
    return (
      <Suspense fallback={<Skeleton lines={6} />}>
        <StoreOnlyEditor {...props} />
      </Suspense>
    );
  }
  return <FolderListings {...props} projectId={props.projectId} />;
}

function FolderListings({ app, projectId }: TabViewProps & { projectId: string }) {
  const read = useRead(projectId, 'project.listings');
  const l = parseListings(read.data);
  const files = read.data !== null && hasFiles(l);

  registerExports('listings', [
    {
      id: 'listings-md',
      label: t('lst.export'),
      icon: 'text',
      kind: 'md',
      file: exportFileName(app.name, 'listings'),
      disabled: files ? false : t('lst.exportNone'),
      build: async () => listingTextOf(app.name, await sidecarReads.listingText(projectId)),
    },
  ]);

  if (read.data === null) {
    if (read.error) return <Notice tone="bad">{read.error}</Notice>;
    return <Skeleton lines={6} />;
  }
  const tiles = tilesOf(l);
  return (
    <div className="lst-view" data-testid="listings-view">
      <div className="kpis lst-tiles">
        <MetricTile label={t('lst.languages')} value={tiles.languages} sub={tiles.codes} icon="globe" />
        <MetricTile
          label={t('lst.complete')}
          value={tiles.complete === null ? MISSING : `${tiles.complete} %`}
          sub={t('lst.completeSub')}
          icon="check"
          tone={tiles.complete !== null && tiles.complete < 100 ? 'warn' : undefined}
        />
        <MetricTile
          label={t('lst.toFix')}
          value={tiles.toFix === null ? MISSING : tiles.toFix}
          sub={t('lst.toFixSub')}
          icon="alert"
          tone={tiles.toFix !== null && tiles.toFix > 0 ? 'bad' : undefined}
        />
        <MetricTile
          label={t('lst.screenshots')}
          value={tiles.screenshots === null ? MISSING : tiles.screenshots}
          sub={tiles.screenshots === null ? t('lst.noRenders') : t('lst.screenshotsSub')}
          icon="image"
        />
      </div>
      {read.error && <Notice tone="bad">{read.error}</Notice>}
      {l.problems.map((p, i) => (
        <Notice key={i} tone="warn">
          {p}
        </Notice>
      ))}
      {files ? (
        <>
          <PushPanel app={app} projectId={projectId} l={l} />
          {(['play', 'apple'] as const)
            .filter((store) => l.files[store] !== '')
            .map((store) => (
              <SectionCard
                key={store}
                title={
                  <>
                    <StoreMark store={markOf(store)} /> {store === 'play' ? 'Google Play' : 'App Store'}
                  </>
                }
                sub={t(store === 'play' ? 'lst.playSub' : 'lst.appleSub')}
              >
                <div className="lst-pages">
                  {l.locales
                    .filter((x) => x[store])
                    .map((x) => (
                      <LocalePage key={x.lang} lang={x.lang} rtl={x.rtl} page={x[store] as StoreLocale} />
                    ))}
                </div>
              </SectionCard>
            ))}
        </>
      ) : (
        <div className="lst-none" data-testid="listings-none">
          <EmptyState illo="text" title={t('lst.noFilesTitle')} compact>
            {t('lst.noFilesText')}
          </EmptyState>
          <p className="lst-none-foot muted">
            <code className="mono">tidewarden init</code> {t('lst.initHint')}
          </p>
        </div>
      )}
      <p className="lst-foot muted">{t('lst.foot', { when: formatRelativeTime(read.at) })}</p>
    </div>
  );
}

function Ring({ complete }: { complete: number }) {
  const pct = Math.round(complete * 100);
  const tone = ringTone(complete);
  const r = 15;
  const c = 2 * Math.PI * r;
  return (
    <span className={cx('lst-ring', tone)} role="img" aria-label={t('lst.ringLabel', { pct })} title={t('lst.ringLabel', { pct })}>
      <svg viewBox="0 0 36 36" width="36" height="36" aria-hidden="true">
        <circle className="track" cx="18" cy="18" r={r} />
        <circle className="fill" cx="18" cy="18" r={r} strokeDasharray={`${(c * Math.min(1, complete)).toFixed(2)} ${c.toFixed(2)}`} transform="rotate(-90 18 18)" />
      </svg>
      <span className="lst-ring-v num">{pct >= 100 ? <Icon name="check" weight="bold" /> : pct}</span>
    </span>
  );
}

const group = (n: number) => new Intl.NumberFormat(intlLocale()).format(n);

function LengthCell({ f }: { f: FieldRow }) {
  const cell = lengthCell(f, group);
  if (!cell) return <span className="lst-len muted">{MISSING}</span>;
  const text = cell.plain ?? t(cell.key as string, cell.values);
  return (
    <span className="lst-len" title={cell.tooltip ?? undefined}>
      <span className={cx('lst-len-t num', cell.tone && `tone-${cell.tone}`)}>{text}</span>
      <span className={cx('bar thin', cell.tone, cell.faint && 'lst-faint')}>
        <span {...pctAttr(cell.fill * 100)} />
      </span>
    </span>
  );
}

function LocalePage({ lang, rtl, page }: { lang: string; rtl: boolean; page: StoreLocale }) {
  const { complete, problems } = pageOf(page);
  return (
    <div className="lst-page card" data-locale={lang}>
      <div className="lst-page-h">
        <b className="mono">{lang}</b>
        {page.code && page.code !== lang && <span className="muted mono">{page.code}</span>}
        {rtl && <Chip tone="info">{t('lst.rtl')}</Chip>}
        <span className="grow" />
        {problems > 0 ? <Chip tone="bad">{t('lst.toFixPill', { count: problems })}</Chip> : complete >= 1 ? <Chip tone="ok">{t('lst.ready')}</Chip> : null}
        <Ring complete={complete} />
      </div>
      <ul className="lst-rows plain-list">
        {page.fields.map((f) => (
          <li key={f.field} className="lst-row">
            <span className="lst-row-l">{t(`lst.f.${fieldLabel(f.field)}`)}</span>
            <LengthCell f={f} />
          </li>
        ))}
      </ul>
    </div>
  );
}

/** The label key of a field as the listing files name it. */
export function fieldLabel(field: string): string {
  const names: Record<string, string> = { shortDescription: 'short', fullDescription: 'full', promo: 'promotionalText' };
  return names[field] ?? field;
}

function PushPanel({ app, projectId, l }: { app: TabViewProps['app']; projectId: string; l: Listings }) {
  const run = useWrite(projectId);
  const [lang, setLang] = useState('');
  const locales = l.locales.map((x) => x.lang);
  // A folder whose store apps are not linked yet still shows its stores through its files.
  const onPlay = !!app.android || l.files.play !== '';
  const onApple = !!app.ios || l.files.apple !== '';
  const langArgs = lang ? { lang } : {};
  const uploaded = t('lst.uploaded');
  const done = t('lst.done');
  return (
    <SectionCard title={t('lst.pushTitle')} sub={t('lst.pushSub')} icon="upload">
      <div className="lst-push">
        {onPlay && (
          <div className="lst-push-g">
            <span className="lst-push-l">
              <StoreMark store="android" /> Google Play
            </span>
            <div className="actions">
              <WriteButton w={{ method: 'play.images', title: t('lst.graphics'), done: uploaded }} run={run} icon="upload" hint={t('lst.storeHint')}>
                {t('lst.graphics')}
              </WriteButton>
            </div>
          </div>
        )}
        {onApple && (
          <div className="lst-push-g">
            <span className="lst-push-l">
              <StoreMark store="ios" /> App Store
            </span>
            <div className="actions">
              <WriteButton w={{ method: 'apple.screenshots', title: t('lst.appleShots'), done: uploaded }} run={run} icon="upload" hint={t('lst.storeHint')}>
                {t('lst.appleShots')}
              </WriteButton>
              <WriteButton w={{ method: 'apple.previews', title: t('lst.previews'), done: uploaded }} run={run} icon="upload" hint={t('lst.storeHint')}>
                {t('lst.previews')}
              </WriteButton>
            </div>
          </div>
        )}
        <div className="lst-push-g">
          <span className="lst-push-l">
            <Icon name="image" /> {t('lst.renderLocal')}
          </span>
          <div className="actions">
            <select className="input input-sm" aria-label={t('lst.renderLang')} value={lang} onChange={(e) => setLang(e.target.value)}>
              <option value="">{t('lst.allLanguages')}</option>
              {locales.map((x) => (
                <option key={x} value={x}>
                  {x}
                </option>
              ))}
            </select>
            <WriteButton w={{ method: 'shots.render', args: langArgs, title: t('lst.render'), done }} run={run} icon="image" hint={t('lst.renderHint')}>
              {t('lst.render')}
            </WriteButton>
            <WriteButton w={{ method: 'shots.video', args: langArgs, title: t('lst.video'), done }} run={run} icon="play" hint={t('lst.renderHint')}>
              {t('lst.video')}
            </WriteButton>
            <WriteButton w={{ method: 'icons', title: t('lst.icons'), done }} run={run} icon="sparkle" hint={t('lst.renderHint')}>
              {t('lst.icons')}
            </WriteButton>
            <WriteButton w={{ method: 'shots.gallery', args: langArgs, title: t('lst.gallery'), done: t('lst.galleryDone') }} run={run} icon="grid" hint={t('lst.renderHint')}>
              {t('lst.gallery')}
            </WriteButton>
          </div>
        </div>
        <p className="muted lst-note">{t('lst.pushNote')}</p>
      </div>
    </SectionCard>
  );
}
