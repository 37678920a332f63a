// The Checks tab: store readiness from both stores, the offline config check, the folder scan with
// its fix controls, and the shareable report.
import { useMemo, useState } from 'react';
import { useContextMenu } from '../../app/menus/hooks';
import type { MenuItem } from '../../app/menus/model';
import { EmptyState, ErrorNotice, Icon, ProgressBar, ReadStateLine, SectionCard, Skeleton, StoreMark, storeName, storeOfKind, type IconName } from '../../ds';
import { cx } from '../../ds/tone';
import { registerExports } from '../../data/exports/ExportMenu';
import { exportFileName, readinessFromValidate, type ReportStore } from '../../data/exports/writers';
import { useRead, useWrite, type WriteRunner } from '../../data/hooks';
import { LinkButton, WriteButton } from '../../data/panels/buttons';
import { useData } from '../../data/provider';
import { copyText } from '../../lib/clipboard';
import { formatRelativeTime } from '../../lib/format';
import { errorText, hostApi, makeJobId } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { canOpenExternally } from '../../lib/links';
import type { TabViewProps } from '../app/tab-views';
import { CheckCard, fixRequest } from './CheckCard';
import { ChecksScan } from './ChecksScan';
import { checkCounts, levelLook, reportSummary, toFindings, type Finding } from './model';

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function FindingCard({ f, run }: { f: Finding; run: WriteRunner }) {
  const menu = useContextMenu();
  const { tone, icon } = levelLook(f.level);
  const w = f.level !== 'ok' ? fixRequest(f) : null;
  const items = (): MenuItem[] => [
    w && { label: translate('checks.fix'), icon: 'wand', onSelect: () => void run.run(w) },
    canOpenExternally(f.url) && { label: translate('link.open'), icon: 'external', onSelect: () => void hostApi.openExternal(f.url as string).catch(() => {}) },
    'sep',
    { label: translate('cm.copyTitle'), icon: 'copy', onSelect: () => void copyText(f.msg) },
    !!f.fix && { label: translate('cm.copyFix'), icon: 'copy', onSelect: () => void copyText(f.fix ?? '') },
    { label: translate('cm.copyCode'), icon: 'copy', shortcut: f.code, onSelect: () => void copyText(f.code) },
  ];
  return (
    <CheckCard
      tone={tone}
      icon={icon}
      title={f.msg}
      testId={`finding-${f.level}`}
      tags={
        f.store && (
          <span className="small muted">
            <StoreMark store={storeOfKind(f.store)} /> {storeName(storeOfKind(f.store))}
          </span>
        )
      }
      actions={
        <>
          {f.url && <LinkButton url={f.url} />}
          {w && (
            <WriteButton w={w} run={run} icon="wand" hint={translate(`checks.fixHint.${w.method}`)}>
              {translate('checks.fix')}
            </WriteButton>
          )}
        </>
      }
      body={
        f.fix && (
          <span className="ck-fix">
            <Icon name="wand" /> <code className="selectable">{f.fix}</code>
          </span>
        )
      }
      menu={menu(items, `finding:${f.store}:${f.code}:${f.msg}`)}
    />
  );
}

export function ReportControl({ projectId }: { projectId: string }) {
  const data = useData();
  const [busy, setBusy] = useState(false);
  const [last, setLast] = useState<unknown>(null);
  const press = async () => {
    setBusy(true);
    try {
      const answer = await hostApi.call<Record<string, unknown>>('report', projectId, {}, makeJobId('report'));
      const d = isObj(answer) && isObj(answer.data) ? answer.data : null;
      if (!isObj(answer) || answer.ok === false || !d || typeof d.path !== 'string' || !d.path) {
        const out = isObj(answer) && typeof answer.output === 'string' ? answer.output.trim() : '';
        throw new Error(out || translate('checks.reportFailed'));
      }
      setLast(d);
      await hostApi.reveal(projectId, d.path, true);
    } catch (error) {
      data.toast({ kind: 'bad', title: translate('checks.reportFailed'), detail: errorText(error) || String(error) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="ck-report">
      <div className="grow">
        <strong>{translate('checks.report')}</strong>
        <p className="muted small" data-testid="report-summary">
          {last ? reportSummary(last) : translate('checks.reportSub')}
        </p>
      </div>
      <button type="button" className="btn" disabled={busy} aria-busy={busy || undefined} onClick={() => void press()}>
        <Icon name={busy ? 'refresh' : 'external'} className={busy ? 'spin' : undefined} />
        {translate('checks.reportOpen')}
      </button>
    </div>
  );
}

export default function ChecksView({ app, projectId, status }: TabViewProps) {
  const data = useData();
  const validate = useRead(projectId, 'validate', { network: true, skip: !projectId });
  const run = useWrite(projectId);
  const findings = useMemo(() => toFindings(validate.data), [validate.data]);
  const hasValidate = validate.data !== null && validate.data !== undefined;
  const counts = checkCounts(findings, status, hasValidate);
  const st = isObj(status) ? status : null;
  const summary = st && isObj(st.summary) ? st.summary : null;
  const stores: ReportStore[] = summary ? (['apple', 'play'] as const).filter((s) => !!summary[s]) : [];
  registerExports('checks', [
    {
      id: 'validate-md',
      label: translate('export.validate'),
      icon: 'shield',
      kind: 'md',
      file: exportFileName(app.name, 'store readiness'),
      disabled: hasValidate ? false : translate('export.readFirst'),
      build: () =>
        readinessFromValidate({
          app: app.name,
          validate: validate.data,
          at: validate.at,
          check: st?.check ?? null,
          programVersion: typeof data.info?.version === 'string' ? data.info.version : null,
          stores: stores.length ? stores : undefined,
        }),
    },
  ]);
  if (!projectId) return null;
  const blockers = findings.filter((f) => f.level === 'blocker');
  const warns = findings.filter((f) => f.level === 'warn');
  const passed = findings.filter((f) => f.level === 'ok');
  const scoreIcon: IconName = counts.blockers > 0 ? 'alertCircle' : hasValidate && st ? (counts.warningCount ? 'alert' : 'check') : 'shield';
  const when = validate.at ? formatRelativeTime(validate.at) : '';
  const offline = data.portfolioBusy === 'offline';
  return (
    <div className="ckw">
      <section className={cx('ds-sec ck-score', counts.tone)} aria-label={translate('v2ins.cScore')}>
        <div className="ds-sec-b ck-score-row">
          <span className={cx('ck-score-ic', counts.tone === 'neutral' ? 'info' : counts.tone)}>
            <Icon name={scoreIcon} weight="fill" />
          </span>
          <div className="grow">
            <span className="eyebrow">{translate('v2ins.cScore')}</span>
            <h2 data-testid="checks-headline">{counts.headline}</h2>
            <p className="muted small">
              {hasValidate ? translate('v2ins.cScoreSub', { ok: counts.passed, total: counts.total }) : translate('checks.validateSub')}
              {hasValidate && when && ` · ${validate.fromCache ? translate('common.cachedFrom', { when }) : translate('common.readWhen', { when })}`}
            </p>
            {counts.total > 0 && <ProgressBar value={counts.passed / counts.total} tone={counts.tone} />}
          </div>
          <dl className="ck-counts">
            <div>
              <dt>{translate('v2ins.cBlockers')}</dt>
              <dd data-testid="count-blockers">{counts.blockers}</dd>
            </div>
            <div>
              <dt>{translate('v2ins.cWarnings')}</dt>
              <dd data-testid="count-warnings">{counts.warningCount}</dd>
            </div>
            <div>
              <dt>{translate('v2ins.cPassedN')}</dt>
              <dd data-testid="count-passed">{counts.passed}</dd>
            </div>
          </dl>
          <div className="actions">
            <ReadStateLine r={validate} label={translate('checks.run')} />
            <button
              type="button"
              className="btn btn-sm"
              disabled={data.portfolioBusy !== null}
              onClick={() => void data.refreshPortfolio(false)}
            >
              <Icon name="refresh" className={offline ? 'spin' : undefined} />
              {translate('checks.again')}
            </button>
          </div>
        </div>
      </section>
      {validate.error && <ErrorNotice error={validate.error} keep={hasValidate} />}

      <SectionCard title={translate('v2ins.cFixFirst')} icon="alertCircle" sub={`${translate('checks.offline')} · ${translate('checks.validate')}`}>
        <div className="ck-list">
          {!st && <Skeleton lines={3} />}
          {counts.problems.map((p, i) => (
            <CheckCard key={`p${i}`} tone="bad" icon="alertCircle" title={p} tags={<span className="small muted">{translate('checks.problem')}</span>} testId="problem" />
          ))}
          {blockers.map((f, i) => (
            <FindingCard key={`b${i}`} f={f} run={run} />
          ))}
          {!hasValidate && !validate.error &&
            (validate.loading ? (
              <Skeleton lines={3} />
            ) : (
              <EmptyState compact illo="cloud" title={translate('checks.validateEmpty')}>
                {translate('checks.validateEmptyText')}
              </EmptyState>
            ))}
          {hasValidate && st && counts.blockers === 0 && (
            <div className="ck-ready">
              <Icon name="shield" weight="fill" />
              <div>
                <strong>{translate('checks.ready')}</strong>
                <p className="muted small">{translate('checks.readyText')}</p>
              </div>
            </div>
          )}
        </div>
      </SectionCard>

      <ChecksScan projectId={projectId} run={run} />

      {counts.warningCount > 0 && (
        <SectionCard title={translate('checks.warnings')} icon="alert" sub={translate('checks.offlineSub')}>
          <div className="ck-list">
            {counts.warnings.map((w, i) => (
              <CheckCard key={`w${i}`} tone="warn" icon="alert" title={w} tags={<span className="small muted">{translate('checks.warning')}</span>} testId="warning" />
            ))}
            {warns.map((f, i) => (
              <FindingCard key={`f${i}`} f={f} run={run} />
            ))}
          </div>
        </SectionCard>
      )}

      {passed.length > 0 && (
        <details className="ds-sec ck-passed">
          <summary>
            <Icon name="check" /> {translate('v2ins.cPassed', { count: passed.length })}
          </summary>
          <div className="ck-list ds-sec-b">
            {passed.map((f, i) => (
              <FindingCard key={`o${i}`} f={f} run={run} />
            ))}
          </div>
        </details>
      )}
      <ReportControl projectId={projectId} />
    </div>
  );
}
