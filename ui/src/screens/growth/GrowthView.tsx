// The Growth tab: store analytics from the folder's snapshots next to the listing changes in git,
// the offline ASO audit, App Store product page tests and the pointer to Play's experiments.
import { useState } from 'react';
import { EmptyState, ErrorNotice, Icon, Notice, Pill, ReadStateLine, SectionCard, SegmentedControl, Skeleton, StoreMark, storeName, storeOfKind, type IconName } from '../../ds';
import { cx, type Tone } from '../../ds/tone';
import { registerExports } from '../../data/exports/ExportMenu';
import { analyticsCsv, exportFileName } from '../../data/exports/writers';
import { useRead, useWrite, type WriteRunner } from '../../data/hooks';
import { consoleAddress, consoleIdsFor, type ConsoleIds } from '../../data/notices';
import { WriteButton } from '../../data/panels/buttons';
import { useData } from '../../data/provider';
import { formatDate, formatNumber, formatRelativeTime } from '../../lib/format';
import { hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import { IndexChart, RankChart } from './charts';
import {
  editableTest,
  funnel,
  growthSeries,
  isFinished,
  isRunning,
  stateTone,
  toggleVariant,
  toTests,
  trafficValue,
  type GrowthStore,
} from './model';

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter(isObj) : []);
const pct1 = (v: number | null) => (v === null ? '–' : `${(v * 100).toFixed(1)}%`);
const signed = (v: number | null, unit: string) => (v === null ? '' : `${v >= 0 ? '+' : ''}${v.toFixed(1)}${unit}`);

function Tile({ icon, label, value, change, sub, tone }: { icon: IconName; label: string; value: string; change?: string; sub: string; tone?: Tone }) {
  return (
    <div className={cx('gr-tile', tone)} data-testid="funnel-tile">
      <span className="gr-tile-l">
        <Icon name={icon} /> {label}
      </span>
      <strong className="gr-tile-v">{value}</strong>
      <span className="small muted">
        {change && <b className={cx(change.startsWith('+') ? 'ok-text' : 'bad-text')}>{change} </b>}
        {sub}
      </span>
    </div>
  );
}

function StoreAnalytics({ app, projectId, onApple, onPlay, playReports }: { app: string; projectId: string; onApple: boolean; onPlay: boolean; playReports: boolean }) {
  const read = useRead(projectId, 'analytics.compare');
  const write = useWrite(projectId);
  const d = isObj(read.data) ? read.data : null;
  const [choice, setChoice] = useState<GrowthStore>(onApple ? 'apple' : 'play');
  let offered: GrowthStore[] = [...(onApple ? (['apple'] as const) : []), ...(onPlay ? (['play'] as const) : [])];
  if (d) offered = offered.filter((s) => growthSeries(d, s).dates.length > 0);
  const store: GrowthStore = offered.includes(choice) ? choice : (offered[0] ?? choice);
  registerExports('growth', [
    {
      id: 'analytics-csv',
      label: translate('export.analytics'),
      icon: 'chart',
      kind: 'csv',
      file: exportFileName(app, 'analytics'),
      disabled: d ? false : translate('export.readFirst'),
      build: () => analyticsCsv(read.data),
    },
  ]);
  const noBucket = onPlay && !playReports ? ` ${translate('gr.noBucket')}` : '';
  const refresh = () => read.refresh(true);
  let body;
  if (read.error && /no snapshots/i.test(read.error) && !d) {
    body = (
      <EmptyState illo="chart" title={translate('gr.noneTitle')}>
        {translate('gr.noneText')}
        {noBucket}
      </EmptyState>
    );
  } else if (read.error && !d) body = <ErrorNotice error={read.error} />;
  else if (!d) body = <Skeleton lines={5} block />;
  else {
    const s = growthSeries(d, store);
    if (s.dates.length === 0) {
      const errs = isObj(d.errors) && typeof d.errors[store] === 'string' ? (d.errors[store] as string) : translate('gr.noDataText');
      body = (
        <EmptyState illo="chart" title={translate('gr.noDataTitle', { store: storeName(storeOfKind(store)) })}>
          {errs}
          {store === 'play' ? noBucket : ''}
        </EmptyState>
      );
    } else {
      const f = funnel(s);
      const sub = f.half >= 1 ? translate('v2ins.gVsPrev', { count: f.half }) : translate('gr.days', { count: f.days });
      const effects = list(d.effects)
        .filter((e) => e.store === store)
        .slice(-8)
        .reverse();
      body = (
        <>
          <div className="gr-funnel" role="group" aria-label={translate('v2ins.gFunnel')}>
            <Tile icon="eye" label={translate(store === 'apple' ? 'gr.impressions' : 'gr.visitors')} value={formatNumber(f.reach)} change={signed(f.reachChange, '')} sub={sub} />
            <Icon name="arrowRight" />
            <Tile icon="download" label={translate(store === 'apple' ? 'gr.downloads' : 'gr.acquisitions')} value={formatNumber(f.installs)} change={signed(f.installsChange, '')} sub={sub} />
            <Icon name="arrowRight" />
            <Tile
              icon="activity"
              label={translate('gr.conversion')}
              value={pct1(f.conversion)}
              change={signed(f.conversionChange, '')}
              sub={f.half >= 1 ? translate('v2ins.gPts', { count: f.half }) : translate('gr.conversionSub')}
            />
          </div>
          <p className="small muted">
            {translate('gr.days', { count: f.days })} · {translate('gr.conversionSub')}
          </p>
          {s.dates.length > 1 ? (
            <IndexChart
              dates={s.dates}
              lines={[
                { label: translate(store === 'apple' ? 'gr.impressions' : 'gr.visitors'), values: s.reach },
                { label: translate(store === 'apple' ? 'gr.downloads' : 'gr.acquisitions'), values: s.installs },
                { label: translate('gr.conversion'), values: s.conversion, rate: true },
              ]}
              events={s.events}
              label={translate('gr.chartAria', { store: storeName(storeOfKind(store)) })}
              eventsLabel={translate('gr.changes', { count: s.events.length })}
              indexLabel={translate('gr.indexLabel')}
            />
          ) : (
            <Notice tone="info">{translate('gr.oneDay')}</Notice>
          )}
          {effects.length > 0 && (
            <table className="table gr-effects">
              <thead>
                <tr>
                  <th>{translate('gr.change')}</th>
                  <th>{translate('col.date')}</th>
                  <th>{translate('gr.before')}</th>
                  <th>{translate('gr.after')}</th>
                  <th>{translate('col.diff')}</th>
                </tr>
              </thead>
              <tbody>
                {effects.map((e, i) => {
                  const ev = isObj(e.event) ? e.event : {};
                  const b = isObj(e.before) && typeof e.before.conversion === 'number' ? e.before.conversion : null;
                  const a = isObj(e.after) && typeof e.after.conversion === 'number' ? e.after.conversion : null;
                  const diff = b !== null && b !== 0 && a !== null ? ((a - b) / b) * 100 : null;
                  const files = Array.isArray(ev.files) ? ev.files.filter((x) => typeof x === 'string').slice(0, 3).join(', ') : '';
                  return (
                    <tr key={i}>
                      <td>
                        <strong>{String(ev.subject ?? '')}</strong>
                        <div className="small muted">
                          {String(ev.commit ?? '')}
                          {files && ` · ${files}`}
                        </div>
                      </td>
                      <td>{typeof ev.date === 'string' ? formatDate(ev.date) : '–'}</td>
                      <td>
                        {pct1(b)}
                        <div className="small muted">{translate('gr.daysN', { count: Number(e.daysBefore) || 0 })}</div>
                      </td>
                      <td>
                        {pct1(a)}
                        <div className="small muted">{translate('gr.daysN', { count: Number(e.daysAfter) || 0 })}</div>
                      </td>
                      <td>{diff === null ? '–' : <Pill tone={diff >= 0 ? 'ok' : 'warn'}>{`${diff >= 0 ? '+' : ''}${diff.toFixed(1)} %`}</Pill>}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
          <p className="small muted">{translate('gr.reading')}</p>
        </>
      );
    }
  }
  return (
    <SectionCard
      title={translate('gr.analytics')}
      icon="chart"
      sub={d ? translate('gr.analyticsSub', { count: Number(d.snapshots) || 0, since: typeof d.since === 'string' ? formatDate(d.since) : '–' }) : translate('gr.analyticsSubNone')}
      actions={
        <>
          {offered.length > 1 && (
            <SegmentedControl
              label={translate('col.store')}
              value={store}
              options={[
                { value: 'apple', label: 'App Store' },
                { value: 'play', label: 'Google Play' },
              ]}
              onChange={(v) => setChoice(v as GrowthStore)}
            />
          )}
          {onApple && (
            <WriteButton w={{ method: 'analytics.setup', args: {}, title: translate('gr.setup'), done: translate('gr.setupDone') }} run={write} icon="sliders" hint={translate('gr.setupHint')}>
              {translate('gr.setup')}
            </WriteButton>
          )}
          <WriteButton
            w={{ method: 'analytics.snapshot', args: {}, title: translate('gr.snapshot'), done: translate('gr.snapshotDone'), after: refresh }}
            run={write}
            icon="download"
            primary
            hint={translate('gr.snapshotHint')}
          >
            {translate('gr.snapshot')}
          </WriteButton>
        </>
      }
    >
      {body}
    </SectionCard>
  );
}

function AsoPanel({ projectId }: { projectId: string }) {
  const read = useRead(projectId, 'aso.audit');
  const d = isObj(read.data) ? read.data : null;
  const field = d && isObj(d.keywordField) ? d.keywordField : {};
  const errors = Number(field.errors) || 0;
  const warnings = Number(field.warnings) || 0;
  const drafts = d && Array.isArray(d.drafts) ? d.drafts.filter((x): x is string => typeof x === 'string') : [];
  const ranks = d && isObj(d.ranks) ? d.ranks : {};
  const rows = list(ranks.rows);
  const ranked = rows.filter((r) => typeof r.rank === 'number');
  const rankDates = Array.isArray(ranks.dates) ? ranks.dates.filter((x): x is string => typeof x === 'string') : [];
  const comp = d && isObj(d.competitors) ? d.competitors : null;
  const gaps = comp ? list(comp.gaps).reduce((n, g) => n + (Array.isArray(g.gaps) ? g.gaps.length : 0), 0) : null;
  const next = d ? list(d.next) : [];
  const best = [...ranked].sort((a, b) => (a.rank as number) - (b.rank as number)).slice(0, 3);
  const series = list(ranks.series);
  const arrowTone = (a: unknown): Tone => (a === '↑' || a === 'new' ? 'ok' : a === '↓' ? 'warn' : a === 'lost' ? 'bad' : 'neutral');
  return (
    <SectionCard
      title={translate('gr.aso')}
      icon="search"
      sub={d ? translate('gr.asoSub', { date: String(d.generated ?? '–') }) : translate('gr.asoSubNone')}
      actions={<ReadStateLine r={read} />}
    >
      {read.error && <ErrorNotice error={read.error} keep={!!d} />}
      {!d ? (
        !read.error && <Skeleton lines={4} block />
      ) : (
        <>
          <div className="gr-funnel">
            <Tile
              icon="text"
              label={translate('gr.asoField')}
              value={errors ? translate('gr.asoErrors', { count: errors }) : translate('gr.asoWarnings', { count: warnings })}
              tone={errors ? 'bad' : warnings ? 'warn' : 'ok'}
              sub={drafts.length ? translate('gr.asoDrafts', { locales: drafts.join(', ') }) : translate('gr.asoFieldSub')}
            />
            <Tile
              icon="activity"
              label={translate('gr.asoRanked')}
              value={Number(ranks.snapshots) > 0 ? `${ranked.length} / ${rows.length}` : '–'}
              sub={typeof ranks.latest === 'string' ? translate('gr.asoLatest', { date: ranks.latest }) : translate('gr.asoNoRanks')}
            />
            <Tile
              icon="search"
              label={translate('gr.asoGaps')}
              value={gaps === null ? '–' : String(gaps)}
              sub={comp ? translate('gr.asoGapsSub', { date: String(comp.date ?? '–') }) : translate('gr.asoNoCompetitors')}
            />
          </div>
          {rankDates.length > 1 && ranked.length > 0 && (
            <RankChart
              dates={rankDates}
              lines={best.map((r) => {
                const s = series.find((x) => x.storefront === r.storefront && x.keyword === r.keyword);
                return {
                  label: `${String(r.keyword)} (${String(r.storefront)})`,
                  values: s && Array.isArray(s.ranks) ? s.ranks.map((v) => (typeof v === 'number' ? v : null)) : [],
                };
              })}
              label={translate('gr.asoChartAria')}
              notRanked={translate('gr.asoNotRanked')}
            />
          )}
          {rows.length > 0 && (
            <table className="table">
              <thead>
                <tr>
                  <th>{translate('gr.asoKeyword')}</th>
                  <th>{translate('col.store')}</th>
                  <th>{translate('gr.asoRank')}</th>
                  <th>{translate('col.diff')}</th>
                  <th>{translate('gr.asoBest')}</th>
                </tr>
              </thead>
              <tbody>
                {rows.slice(0, 8).map((r, i) => (
                  <tr key={i}>
                    <td>{String(r.keyword ?? '')}</td>
                    <td>{String(r.storefront ?? '')}</td>
                    <td>{typeof r.rank === 'number' ? `#${r.rank}` : '–'}</td>
                    <td>
                      <Pill tone={arrowTone(r.arrow)}>
                        {typeof r.change === 'number' ? `${String(r.arrow ?? '')} ${r.change > 0 ? '+' : ''}${r.change}` : String(r.arrow ?? '')}
                      </Pill>
                    </td>
                    <td>{typeof r.best === 'number' ? `#${r.best}` : '–'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          {next.length > 0 && (
            <>
              <h4>
                <Icon name="check" /> {translate('gr.asoNext')}
              </h4>
              <ol>
                {next.slice(0, 3).map((n, i) => (
                  <li key={i}>
                    <strong>{String(n.what ?? '')}</strong> {String(n.why ?? '')}
                    {typeof n.command === 'string' && n.command && (
                      <>
                        {' · '}
                        <code>{n.command}</code>
                      </>
                    )}
                  </li>
                ))}
              </ol>
            </>
          )}
          <p className="small muted">{translate('gr.asoReading')}</p>
        </>
      )}
    </SectionCard>
  );
}

function PpoPanel({ projectId, target, appleId, variants }: { projectId: string | null; target: string; appleId: string | null; variants: string[] }) {
  const read = useRead(projectId ?? target, 'apple.ppo_status', { network: true });
  const write = useWrite(projectId);
  const tests = toTests(read.data);
  const hasData = read.data !== null && read.data !== undefined;
  const refresh = () => read.refresh(true);
  const editable = editableTest(tests);
  const [picked, setPicked] = useState<string[]>([]);
  const [traffic, setTraffic] = useState('30');
  const [uploadVariant, setUploadVariant] = useState('');
  const selection = picked.length ? picked : variants.slice(0, 1);
  const variant = uploadVariant || variants[0] || '';
  const when = read.at ? formatRelativeTime(read.at) : '';
  return (
    <SectionCard
      title={translate('gr.ppo')}
      icon="flask"
      sub={
        <>
          <StoreMark store="ios" />{' '}
          {hasData && when ? (read.fromCache ? translate('common.cachedFrom', { when }) : translate('common.readWhen', { when })) : translate('gr.ppoSub')}
        </>
      }
      actions={
        <>
          <button type="button" className="btn btn-sm btn-ghost" onClick={() => void hostApi.openExternal(consoleAddress('apple.app', { appleAppId: appleId })).catch(() => {})}>
            <Icon name="external" />
            {translate('gr.results')}
          </button>
          <ReadStateLine r={read} label={translate('gr.ppoRead')} />
        </>
      }
    >
      {read.error && <ErrorNotice error={read.error} keep={hasData} />}
      {tests.length > 0 ? (
        <table className="table" data-testid="ppo-tests">
          <thead>
            <tr>
              <th>{translate('gr.test')}</th>
              <th>{translate('gr.state')}</th>
              <th>{translate('gr.traffic')}</th>
              <th>{translate('gr.dates')}</th>
              <th>{translate('gr.treatments')}</th>
              {projectId && <th>{translate('gr.owner')}</th>}
            </tr>
          </thead>
          <tbody>
            {tests.map((t) => (
              <tr key={t.id || t.name}>
                <td>{t.name}</td>
                <td>
                  <Pill tone={stateTone(t.state)}>{t.state.toLowerCase().replace(/_/g, ' ')}</Pill>
                </td>
                <td>{t.trafficProportion === null ? '–' : `${Math.round(t.trafficProportion * 100)} %`}</td>
                <td>{t.startDate ? `${formatDate(t.startDate)} → ${t.endDate ? formatDate(t.endDate) : translate('gr.running')}` : translate('gr.notStarted')}</td>
                <td>{t.treatments.length ? t.treatments.map((x) => translate('gr.treatment', { name: x.name, count: x.locales })).join(' · ') : '–'}</td>
                {projectId && (
                  <td>
                    {!isFinished(t) &&
                      (isRunning(t) ? (
                        <WriteButton w={{ method: 'owner.ppo_stop', args: { experiment: t.name }, title: translate('gr.stop', { name: t.name }), done: translate('gr.stopped'), after: refresh }} run={write} icon="pause" danger>
                          {translate('gr.stopBtn')}
                        </WriteButton>
                      ) : (
                        <WriteButton w={{ method: 'owner.ppo_start', args: { experiment: t.name }, title: translate('gr.start', { name: t.name }), done: translate('gr.started'), after: refresh }} run={write} icon="play">
                          {translate('gr.startBtn')}
                        </WriteButton>
                      ))}
                  </td>
                )}
              </tr>
            ))}
          </tbody>
        </table>
      ) : hasData ? (
        <EmptyState compact illo="flask" title={translate('gr.ppoNone')}>
          {translate(variants.length ? 'gr.ppoNoneText' : 'gr.ppoNoVariants')}
        </EmptyState>
      ) : read.loading && !read.error ? (
        <Skeleton lines={4} />
      ) : (
        <EmptyState compact illo="cloud" title={translate('gr.ppoNotRead')}>
          {translate('gr.ppoNotReadText')}
        </EmptyState>
      )}
      {projectId ? (
        <>
          {variants.length ? (
            <div className="gr-ppo-cols">
              <div>
                <h4>
                  <Icon name="plus" /> {translate('gr.create')}
                </h4>
                {variants.map((v) => (
                  <label key={v} className="check">
                    <input type="checkbox" checked={selection.includes(v)} onChange={(e) => setPicked(toggleVariant(selection, v, e.target.checked))} />
                    {translate('gr.variant', { id: v })}
                  </label>
                ))}
                <label className="tl-field">
                  <span>{translate('gr.traffic')}</span>
                  <span>
                    <input className="input gr-traffic" type="number" min={1} max={100} value={traffic} onChange={(e) => setTraffic(e.target.value)} /> %
                  </span>
                </label>
                <WriteButton
                  w={{ method: 'apple.ppo_create', args: { variants: selection.join(','), traffic: trafficValue(traffic) }, title: translate('gr.createTitle'), done: translate('gr.created'), after: refresh }}
                  run={write}
                  icon="flask"
                  disabled={selection.length === 0}
                >
                  {translate('gr.createBtn')}
                </WriteButton>
              </div>
              <div>
                <h4>
                  <Icon name="image" /> {translate('gr.upload')}
                </h4>
                <select className="input" value={variant} onChange={(e) => setUploadVariant(e.target.value)} aria-label={translate('gr.upload')}>
                  {variants.map((v) => (
                    <option key={v} value={v}>
                      {translate('gr.variant', { id: v })}
                    </option>
                  ))}
                </select>
                <WriteButton
                  w={{ method: 'apple.ppo_upload', args: { variant, experiment: editable?.name ?? '' }, title: translate('gr.uploadTitle', { id: variant }), done: translate('act.uploaded'), after: refresh }}
                  run={write}
                  icon="upload"
                  disabled={!editable}
                  hint={editable ? translate('act.slowHint') : translate('gr.uploadNoTest')}
                >
                  {translate('gr.uploadBtn')}
                </WriteButton>
                <p className="small muted">{editable ? translate('gr.uploadInto', { name: editable.name }) : translate('gr.uploadNoTest')}</p>
              </div>
            </div>
          ) : (
            <Notice tone="info">{translate('gr.ppoNoVariants')}</Notice>
          )}
          <p className="small muted">
            <Icon name="shield" /> {translate('gr.ppoNote')}
          </p>
        </>
      ) : (
        <p className="small muted">{translate('gr.ppoStoreOnly')}</p>
      )}
    </SectionCard>
  );
}

function PlayExperimentsPanel({ folder, consoleIds, go }: { folder: boolean; consoleIds: ConsoleIds; go?: TabViewProps['go'] }) {
  return (
    <SectionCard
      title={translate('gr.playExp')}
      icon="flask"
      sub={
        <>
          <StoreMark store="android" /> {translate('gr.playExpSub')}
        </>
      }
      actions={
        <button
          type="button"
          className="btn btn-sm btn-ghost"
          onClick={() => void hostApi.openExternal(consoleAddress('play.dashboard', consoleIds)).catch(() => {})}
        >
          <Icon name="external" />
          Play Console
        </button>
      }
    >
      <p>{translate('gr.playExpText')}</p>
      {folder && (
        <button type="button" className="btn btn-sm" onClick={() => go?.('art')}>
          <Icon name="grid" />
          {translate('gr.seeVariants')}
        </button>
      )}
    </SectionCard>
  );
}

export default function GrowthView({ app, projectId, status, target, go }: TabViewProps) {
  const data = useData();
  const st = isObj(status) ? status : null;
  const summary = st && isObj(st.summary) ? st.summary : null;
  const onApple = summary ? !!summary.apple : !!app.ios;
  const onPlay = summary ? !!summary.play : !!app.android;
  if (projectId && !summary) return <Skeleton lines={5} block />;
  const variants = summary && Array.isArray(summary.variants) ? summary.variants.map((v) => (isObj(v) ? String(v.id ?? '') : String(v))).filter(Boolean) : [];
  const sApple = summary && isObj(summary.apple) ? summary.apple : {};
  const sPlay = summary && isObj(summary.play) ? summary.play : {};
  const appleId = app.ios?.app.id ?? (typeof sApple.appId === 'string' ? sApple.appId : null);
  const consoleIds = consoleIdsFor(app, status, data.accounts);
  const playReports = typeof sPlay.reportsBucket === 'string' && sPlay.reportsBucket !== '';
  return (
    <div className="grw">
      {projectId && <StoreAnalytics app={app.name} projectId={projectId} onApple={onApple} onPlay={onPlay} playReports={playReports} />}
      {projectId && (onApple || onPlay) && <AsoPanel projectId={projectId} />}
      <div className={cx('gr-exp', onApple && onPlay && 'two')}>
        {onApple && <PpoPanel projectId={projectId} target={target} appleId={appleId} variants={variants} />}
        {onPlay && <PlayExperimentsPanel folder={!!projectId} consoleIds={consoleIds} go={go} />}
      </div>
    </div>
  );
}
