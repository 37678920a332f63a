// The Health tab: Google Play's vitals against its thresholds, worst devices and top issues, and the
// App Store's diagnostics; every issue opens into a sample stack, a likely cause and a text for AI.
import { useState, type ReactNode } from 'react';
import { EmptyState, ErrorNotice, Icon, Notice, Pill, ReadStateLine, SectionCard, Skeleton, Sparkline, StoreMark, type IconName } from '../../ds';
import { cx, type Tone } from '../../ds/tone';
import { registerExports } from '../../data/exports/ExportMenu';
import { exportFileName, healthMarkdown } from '../../data/exports/writers';
import { useRead } from '../../data/hooks';
import { useData } from '../../data/provider';
import { StoreErrorNotice } from '../../data/StoreErrorNotice';
import { copyText } from '../../lib/clipboard';
import { formatDate, formatNumber, formatRelativeTime } from '../../lib/format';
import { hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { OutsideLink } from '../../data/panels/buttons';
import type { TabViewProps } from '../app/tab-views';
import {
  appleSignatureView,
  crashRuleFor,
  deviceRows,
  deviceScale,
  goalTone,
  healthThresholds,
  isErrorPart,
  issueForAi,
  metricValue,
  pct,
  playIssueView,
  toSample,
  vitalsSeries,
  type IssueView,
  type VitalsSeries,
} from './model';

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter(isObj) : []);
const numText = (v: unknown): string => (typeof v === 'number' && Number.isFinite(v) ? formatNumber(v) : '–');

function VitalsTile({ title, icon, s }: { title: string; icon: IconName; s: VitalsSeries }) {
  const pill =
    s.tone === 'bad' ? 'health.over' : s.tone === 'warn' ? 'health.near' : s.tone === 'ok' ? 'health.under' : 'common.unknown';
  const n = s.dates.length;
  return (
    <section className={cx('hl-tile', s.tone)} aria-label={title} data-testid="vitals-tile">
      <div className="hl-tile-h">
        <Icon name={icon} />
        <strong>{title}</strong>
        <span className="grow" />
        <Pill tone={s.tone}>{translate(pill)}</Pill>
      </div>
      <div className="hl-big" data-testid="vitals-value">
        {pct(s.current)}
      </div>
      <div className="muted small">{translate('health.current28')}</div>
      <Sparkline
        values={s.values}
        dates={s.dates}
        threshold={s.threshold}
        tone={s.tone}
        label={translate('health.chartAria', { metric: title, value: pct(s.current) })}
      />
      {n > 0 && (
        <div className="hl-dates muted small">
          <span>{formatDate(s.dates[0])}</span>
          <span>{formatDate(s.dates[Math.floor(n / 2)])}</span>
          <span>{formatDate(s.dates[n - 1])}</span>
        </div>
      )}
      <div className="hl-legend muted small">
        <span>{translate('health.daily')}</span>
        <span>{translate('health.threshold', { value: (s.threshold * 100).toFixed(2) })}</span>
        {n > 0 && <span>{translate('health.window', { from: formatDate(s.dates[0]), to: formatDate(s.dates[n - 1]) })}</span>}
      </div>
    </section>
  );
}

function LaunchTimeTile({ apple }: { apple: Record<string, unknown> }) {
  const m = list(apple.metrics).find((x) => `${String(x.category ?? '')} ${String(x.metric ?? '')}`.toLowerCase().includes('launch'));
  if (!m) return null;
  const tone = goalTone(m.goal);
  return (
    <section className={cx('hl-tile', tone)} aria-label={translate('v2ins.hStartup')}>
      <div className="hl-tile-h">
        <Icon name="rocket" />
        <strong>{translate('v2ins.hStartup')}</strong>
        <span className="grow" />
        {typeof m.goal === 'string' && m.goal && <Pill tone={tone}>{m.goal}</Pill>}
      </div>
      <div className="hl-big">
        {metricValue(m.value)} <small>{typeof m.unit === 'string' ? m.unit : ''}</small>
      </div>
      <div className="muted small">{typeof m.metric === 'string' ? m.metric : ''}</div>
      <div className="muted small">
        <StoreMark store="ios" /> {translate('v2ins.hStartupSub', { version: String(m.version ?? '–') })}
      </div>
    </section>
  );
}

function IssueRow({ tone, kind, title, where, stats, open, onToggle, children }: {
  tone: Tone;
  kind: string;
  title: string;
  where?: string;
  stats: ReactNode;
  open: boolean;
  onToggle: () => void;
  children?: ReactNode;
}) {
  return (
    <div className={cx('hl-row', open && 'open')}>
      <button type="button" className="hl-row-b" aria-expanded={open} onClick={onToggle}>
        <Icon name={open ? 'chevronDown' : 'chevronRight'} />
        <Pill tone={tone}>{kind}</Pill>
        <span className="hl-row-t">
          <span className="hl-title" title={title}>
            {title}
          </span>
          {where && (
            <code className="hl-where" title={where}>
              {where}
            </code>
          )}
        </span>
        <span className="hl-stats">{stats}</span>
      </button>
      {open && <div className="hl-detail">{children}</div>}
    </div>
  );
}

function range(r?: { first?: string; last?: string }): string {
  if (!r) return '–';
  if (r.first && r.last && r.first !== r.last) return `${r.first} – ${r.last}`;
  return r.first ?? r.last ?? '–';
}

function IssueDetail({ app, target, view }: { app: string; target: string; view: IssueView }) {
  const data = useData();
  const read = useRead(target, 'health.issue', { args: view.sampleArgs ?? {}, network: true, skip: !view.sampleArgs });
  const sample = toSample(read.data);
  const rule = crashRuleFor(view, sample);
  const copy = async () => {
    const ok = await copyText(issueForAi(app, view, sample));
    data.toast(ok ? { kind: 'ok', title: translate('health.copied') } : { kind: 'bad', title: translate('health.copyFailed') });
  };
  const details = sample ? [sample.version, sample.device, sample.os].filter(Boolean).join(' · ') : '';
  return (
    <div className="hl-issue" data-testid="issue-detail">
      <strong>{view.title}</strong>
      <dl className="hl-dl">
        <dt>{translate('health.issueType')}</dt>
        <dd>{view.kind}</dd>
        {view.where && view.where !== view.title && (
          <>
            <dt>{translate('health.issueWhere')}</dt>
            <dd>
              <code>{view.where}</code>
            </dd>
          </>
        )}
        {view.reports !== undefined && (
          <>
            <dt>{translate('col.reports')}</dt>
            <dd>
              {numText(view.reports)}
              {view.users !== undefined && ` · ${translate('col.users')} ${numText(view.users)}`}
            </dd>
          </>
        )}
        {view.weight !== undefined && (
          <>
            <dt>{translate('health.issueShare')}</dt>
            <dd>{(view.weight * 100).toFixed(1)}%</dd>
          </>
        )}
        {view.versions && (view.versions.first || view.versions.last) && (
          <>
            <dt>{translate('health.issueVersions')}</dt>
            <dd>{range(view.versions)}</dd>
          </>
        )}
        {view.build && (
          <>
            <dt>{translate('health.issueBuild')}</dt>
            <dd>{view.build}</dd>
          </>
        )}
        {view.os && (
          <>
            <dt>{translate('health.issueOs')}</dt>
            <dd>{range(view.os)}</dd>
          </>
        )}
        {view.lastSeen && (
          <>
            <dt>{translate('health.issueLastSeen')}</dt>
            <dd>{formatRelativeTime(view.lastSeen)}</dd>
          </>
        )}
      </dl>
      {rule && (
        <Notice tone="info" icon="wand">
          <p data-testid="likely-cause">
            <strong>{translate('health.likelyCause')}</strong> {rule.cause}
          </p>
          <p>
            <strong>{translate('health.suggestedFix')}</strong> {rule.fix}
          </p>
        </Notice>
      )}
      {view.sampleArgs && (
        <>
          <div className="hl-sample-h">
            <strong>{translate('health.sample')}</strong>
            {details && <span className="muted small"> · {details}</span>}
            <span className="grow" />
            <ReadStateLine r={read} />
          </div>
          {sample ? (
            sample.stack.length ? (
              <pre className="hl-stack" data-testid="issue-stack">
                {sample.stack.join('\n')}
              </pre>
            ) : (
              <p className="muted">{translate('health.noSample')}</p>
            )
          ) : read.loading && !read.error ? (
            <Skeleton lines={4} />
          ) : read.error ? null : (
            <p className="muted">{translate('health.noSample')}</p>
          )}
        </>
      )}
      <div className="actions">
        <button type="button" className="btn btn-sm" onClick={() => void copy()}>
          <Icon name="clipboard" />
          {translate('health.copyForAi')}
        </button>
        {view.url && (
          <OutsideLink url={view.url}>
            <Icon name="external" />
            {translate('health.openConsole')}
          </OutsideLink>
        )}
      </div>
    </div>
  );
}

function PlayHealth({ app, target, play }: { app: string; target: string; play: Record<string, unknown> }) {
  const [open, setOpen] = useState<number | null>(null);
  const issues = list(play.issues).slice(0, 6);
  const devices = deviceRows(play.devices);
  const scale = deviceScale(devices);
  return (
    <div className="hl-cols">
      <SectionCard title={translate('health.issues')} icon="alert" sub={translate('health.issuesSub')}>
        {issues.length === 0 ? (
          <EmptyState compact illo="shield" title={translate('health.noIssues')} />
        ) : (
          issues.map((row, i) => {
            const anr = row.type === 'ANR';
            const view = playIssueView(row);
            return (
              <IssueRow
                key={i}
                tone={anr ? 'warn' : 'bad'}
                kind={anr ? 'ANR' : translate('health.crashShort')}
                title={typeof row.cause === 'string' && row.cause ? row.cause : '?'}
                where={typeof row.location === 'string' ? row.location : undefined}
                stats={
                  <>
                    <span className="hl-stat">
                      <b>{numText(row.reports)}</b>
                      <small>{translate('col.reports')}</small>
                    </span>
                    <span className="hl-stat">
                      <b>{numText(row.users)}</b>
                      <small>{translate('col.users')}</small>
                    </span>
                  </>
                }
                open={open === i}
                onToggle={() => setOpen(open === i ? null : i)}
              >
                <IssueDetail app={app} target={target} view={view} />
              </IssueRow>
            );
          })
        )}
      </SectionCard>
      <SectionCard title={translate('health.devices')} icon="phone" sub={translate('health.devicesSub', { value: '8 %' })}>
        {devices.length === 0 ? (
          <p className="muted">{translate('health.noDevices')}</p>
        ) : (
          devices.map((d, i) => (
            <div key={i} className="hl-dev" data-testid="device-row">
              <span className="hl-dev-m">{d.model}</span>
              <span className={cx('bar thin', d.tone)}>
                <span data-pct={Math.round((d.value / scale) * 100)} />
              </span>
              <span className={cx('hl-dev-v', `${d.tone}-text`)}>{pct(d.value)}</span>
            </div>
          ))
        )}
      </SectionCard>
    </div>
  );
}

function AppleHealth({ app, target, apple }: { app: string; target: string; apple: Record<string, unknown> }) {
  const [open, setOpen] = useState<number | null>(null);
  const sigs = list(apple.signatures).slice(0, 5);
  const metrics = list(apple.metrics).slice(0, 8);
  const beta = list(apple.betaCrashes).slice(0, 5);
  const most = Math.max(1, ...beta.map((b) => (typeof b.count === 'number' && Number.isFinite(b.count) ? b.count : 0)));
  return (
    <div className="hl-cols">
      <SectionCard title={translate('health.signatures')} icon="layers" sub={translate('health.signaturesSub')}>
        {sigs.length === 0 ? (
          <p className="muted">{translate('health.noSignatures')}</p>
        ) : (
          sigs.map((row, i) => {
            const view = appleSignatureView(row);
            return (
              <IssueRow
                key={i}
                tone="bad"
                kind={view.kind}
                title={view.title}
                where={view.build ? translate('health.build', { build: view.build }) : undefined}
                stats={<b>{view.weight !== undefined ? `${(view.weight * 100).toFixed(1)}%` : '–'}</b>}
                open={open === i}
                onToggle={() => setOpen(open === i ? null : i)}
              >
                <IssueDetail app={app} target={target} view={view} />
              </IssueRow>
            );
          })
        )}
      </SectionCard>
      <div className="stack">
        <SectionCard title={translate('health.appleMetrics')} icon="activity" sub={translate('health.appleMetricsSub')}>
          {metrics.length === 0 ? (
            <p className="muted">{translate('health.noMetrics')}</p>
          ) : (
            metrics.map((m, i) => (
              <div key={i} className="hl-metric">
                <span>
                  {String(m.metric ?? '?')}
                  <small className="muted">
                    {' '}
                    {String(m.category ?? '')} · {String(m.version ?? '')}
                  </small>
                </span>
                <span className="grow" />
                <b>
                  {metricValue(m.value)} {typeof m.unit === 'string' ? m.unit : ''}
                </b>
                {typeof m.goal === 'string' && m.goal ? <Pill tone={goalTone(m.goal)}>{m.goal}</Pill> : <span>–</span>}
              </div>
            ))
          )}
        </SectionCard>
        <SectionCard title={translate('health.betaCrashes')} icon="plane">
          {beta.length === 0 ? (
            <p className="muted">{translate('health.noBetaCrashes')}</p>
          ) : (
            beta.map((b, i) => {
              const c = typeof b.count === 'number' && Number.isFinite(b.count) ? b.count : 0;
              return (
                <div key={i} className="hl-dev">
                  <span className="hl-dev-m">{translate('health.build', { build: String(b.build ?? '?') })}</span>
                  <span className="bar thin warn">
                    <span data-pct={Math.round((c / most) * 100)} />
                  </span>
                  <span className="hl-dev-v">{c}</span>
                </div>
              );
            })
          )}
        </SectionCard>
      </div>
    </div>
  );
}

export default function HealthView({ app, target }: TabViewProps) {
  const read = useRead(target, 'health', { network: true });
  const h = isObj(read.data) ? read.data : null;
  registerExports('health', [
    {
      id: 'health-md',
      label: translate('export.health'),
      icon: 'activity',
      kind: 'md',
      file: exportFileName(app.name, 'health'),
      disabled: h ? false : translate('export.readFirst'),
      build: () => healthMarkdown(app.name, read.data, new Date().toISOString().slice(0, 10)),
    },
  ]);
  if (!h) {
    if (read.loading && !read.error) return <Skeleton lines={4} block />;
    return (
      <EmptyState
        illo="activity"
        title={translate('health.emptyTitle')}
        actions={
          <button type="button" className="btn btn-primary" onClick={() => read.refresh(true)}>
            <Icon name="refresh" />
            {translate('health.read')}
          </button>
        }
      >
        {translate('health.emptyText')}
        {read.error && <ErrorNotice error={read.error} />}
      </EmptyState>
    );
  }
  const play = isObj(h.play) && !isErrorPart(h.play) ? h.play : null;
  const apple = isObj(h.apple) && !isErrorPart(h.apple) ? h.apple : null;
  const crash = vitalsSeries(play?.crash, 'userPerceivedCrashRate', healthThresholds.crash);
  const anr = vitalsSeries(play?.anr, 'userPerceivedAnrRate', healthThresholds.anr);
  const hasLaunch = !!apple && list(apple.metrics).some((m) => `${String(m.category ?? '')} ${String(m.metric ?? '')}`.toLowerCase().includes('launch'));
  return (
    <div className="hlw">
      <div className="hl-top">
        <ReadStateLine r={read} />
      </div>
      {read.error && <ErrorNotice error={read.error} keep />}
      {(play || hasLaunch) && (
        <div className="hl-tiles">
          <VitalsTile title={translate('health.crash')} icon="alertCircle" s={crash} />
          <VitalsTile title={translate('health.anr')} icon="clock" s={anr} />
          {apple && <LaunchTimeTile apple={apple} />}
        </div>
      )}
      <h3 className="hl-store">
        <StoreMark store="android" /> Google Play
      </h3>
      {h.play === undefined || h.play === null ? (
        <Notice tone="info">{translate('health.noPlay')}</Notice>
      ) : isErrorPart(h.play) ? (
        <StoreErrorNotice store="Google Play" entry={{ error: h.play.error }} app={app.android?.app.id ?? null} onRetry={() => read.refresh(true)} busy={read.loading} />
      ) : (
        <>
          {typeof play?.issuesError === 'string' && play.issuesError && <ErrorNotice error={translate('health.issuesUnread', { error: play.issuesError })} />}
          {play && <PlayHealth app={app.name} target={target} play={play} />}
        </>
      )}
      <h3 className="hl-store">
        <StoreMark store="ios" /> App Store
      </h3>
      {h.apple === undefined || h.apple === null ? (
        <Notice tone="info">{translate('health.noApple')}</Notice>
      ) : isErrorPart(h.apple) ? (
        <StoreErrorNotice store="App Store" entry={{ error: h.apple.error }} onRetry={() => read.refresh(true)} busy={read.loading} />
      ) : (
        apple && <AppleHealth app={app.name} target={target} apple={apple} />
      )}
    </div>
  );
}
