// The Dependencies screen: which local tools the command-line tool finds, downloads of the
// app's own ffmpeg and Chrome for Testing with their progress, removal, and where they come from.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Chip, Icon, MetricTile, Notice, PageHeader, SectionCard, Skeleton, pctAttr } from '../../ds';
import { copyText } from '../../lib/clipboard';
import { formatBytes } from '../../lib/format';
import { errorText, hostApi, makeJobId, onToolDownload, unsubscribe } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { useDepsEnv } from './env';
import {
  androidStudioPage,
  applyDownloadEvent,
  displayName,
  downloadShare,
  iconOfTool,
  infoForRow,
  shortenHome,
  terminalCommands,
  toolCounts,
  toolStatus,
  type AndroidSdkInfo,
  type RunningDownloads,
  type SystemTool,
  type ToolDownloadState,
  type ToolInfo,
} from './model';

type Tool = 'ffmpeg' | 'chrome';

function DownloadProgress({ state, onCancel }: { state: ToolDownloadState; onCancel: () => void }) {
  const share = downloadShare(state);
  const known = state.total !== null && state.total > 0;
  return (
    <div className="stack gap-4 scr-deps-dl" data-stage={state.stage}>
      <div className="prog" data-indeterminate={share === null ? '1' : undefined}>
        <span {...pctAttr(share === null ? 35 : Math.round(share * 100))} />
      </div>
      <div className="micro">
        <span>{translate(`dl.${state.stage}`)}</span>
        {known && (
          <span>
            {formatBytes(state.received)} / {formatBytes(state.total)}
          </span>
        )}
      </div>
      <div>
        <button type="button" className="btn btn-sm" onClick={onCancel}>
          {translate('common.cancel')}
        </button>
      </div>
    </div>
  );
}

export default function DependenciesScreen() {
  const env = useDepsEnv();
  const [tools, setTools] = useState<SystemTool[] | null>(env.sidecarTools?.tools ?? null);
  const [sdk, setSdk] = useState<AndroidSdkInfo | null>(env.sidecarTools?.androidSdk ?? null);
  const [infos, setInfos] = useState<ToolInfo[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [running, setRunning] = useState<RunningDownloads>({});
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    setError(null);
    setBusy(true);
    try {
      const { report, info } = await env.readTools();
      if (!mounted.current) return;
      setTools(report.tools);
      setInfos(info);
      setSdk(report.androidSdk ?? null);
    } catch (e) {
      if (mounted.current) setError(errorText(e));
    } finally {
      if (mounted.current) setBusy(false);
    }
  }, [env]);

  useEffect(() => {
    mounted.current = true;
    void refresh();
    const subscription = onToolDownload((event) => setRunning((now) => applyDownloadEvent(now, event)));
    return () => {
      mounted.current = false;
      unsubscribe(subscription);
    };
  }, [refresh]);

  const install = async (tool: Tool) => {
    const job = makeJobId(`dl-${tool}`);
    setRunning((now) => ({ ...now, [tool]: { job, stage: 'resolve', received: 0, total: null } }));
    env.toast({
      id: job,
      kind: 'job',
      title: translate('deps.downloading', { tool: displayName(tool) }),
      detail: translate('dl.resolve'),
      progress: null,
      job,
    });
    try {
      const answer = await hostApi.installTool<string>(tool, job);
      env.updateToast(job, {
        kind: 'ok',
        title: translate('deps.installedToast', { tool: displayName(tool) }),
        detail: String(answer ?? ''),
        progress: undefined,
        job: undefined,
      });
    } catch (e) {
      const text = errorText(e);
      env.updateToast(
        job,
        text === 'cancelled'
          ? { kind: 'info', title: translate('toast.cancelled'), detail: translate('deps.cancelledDetail'), progress: undefined, job: undefined }
          : { kind: 'bad', title: translate('deps.failed'), detail: text, progress: undefined, job: undefined },
      );
    }
    if (mounted.current) {
      setRunning((now) => {
        const next = { ...now };
        delete next[tool];
        return next;
      });
      void refresh();
    }
  };

  const remove = async (tool: Tool) => {
    try {
      await hostApi.uninstallTool(tool);
      env.toast({ kind: 'ok', title: translate('deps.removed') });
    } catch (e) {
      if (mounted.current) setError(errorText(e));
    }
    if (mounted.current) void refresh();
  };

  const open = (url: string) => {
    hostApi.openExternal(url).catch((e: unknown) => {
      if (mounted.current) setError(errorText(e));
    });
  };

  const copy = async (command: string) => {
    if (await copyText(command)) env.toast({ kind: 'ok', title: translate('deps.copied') });
  };

  const counts = tools ? toolCounts(tools) : null;
  const installedCount = infos.filter((i) => i.installed).length;

  const rowActions = (tool: SystemTool) => {
    const info = infoForRow(tool, infos);
    if (info) {
      const state = running[info.tool];
      if (state) return <DownloadProgress state={state} onCancel={() => env.cancelJob(state.job)} />;
      if (tool.id === 'ffprobe') return null;
      if (!info.available) return <Chip tone="neutral">{translate('deps.unavailable')}</Chip>;
      if (info.installed) {
        return (
          <button type="button" className="btn btn-sm btn-ghost" onClick={() => void remove(info.tool)}>
            <Icon name="trash" />
            {translate('deps.remove')}
          </button>
        );
      }
      return (
        <span className="row">
          <button
            type="button"
            className="btn btn-sm btn-primary"
            title={`${info.license} · ${info.source}`}
            onClick={() => void install(info.tool)}
          >
            <Icon name="download" />
            {translate('deps.download')}
          </button>
          {info.size !== null && <span className="muted small">· {formatBytes(info.size)}</span>}
        </span>
      );
    }
    if (!tool.found && tool.install?.kind === 'link' && tool.install.url) {
      const url = tool.install.url;
      return (
        <button type="button" className="btn btn-sm" onClick={() => open(url)}>
          <Icon name="external" />
          {translate('deps.getIt')}
        </button>
      );
    }
    return null;
  };

  return (
    <div className="scr-deps page">
      <PageHeader
        icon="package"
        eyebrow={translate('v2cfg.workspace')}
        title={translate('nav.dependencies')}
        subtitle={translate('deps.lead')}
        actions={
          <button type="button" className="btn btn-sm" disabled={busy} onClick={() => void refresh()}>
            <span className={busy ? 'spin' : undefined}>
              <Icon name="refresh" />
            </span>
            {translate('deps.checkAgain')}
          </button>
        }
      />
      {error !== null && <Notice tone="bad">{error}</Notice>}
      {counts && (
        <div className="kpis">
          <MetricTile
            label={translate('v2cfg.depsFound')}
            value={`${counts.found} / ${counts.total}`}
            tone={counts.found === counts.total ? 'ok' : undefined}
          />
          <MetricTile
            label={translate('v2cfg.depsNeeds')}
            value={counts.needs}
            tone={counts.needs !== 0 ? 'warn' : undefined}
          />
          <MetricTile label={translate('v2cfg.depsInApp')} value={installedCount} sub={translate('v2cfg.depsInAppSub')} />
        </div>
      )}
      <SectionCard
        title={translate('deps.tools')}
        sub={counts ? translate('deps.found', { found: String(counts.found), total: String(counts.total) }) : translate('common.loading')}
        pad={false}
      >
        {tools === null ? (
          <div className="card-body">
            <Skeleton lines={6} />
          </div>
        ) : (
          <ul className="list">
            {tools.map((tool) => {
              const status = toolStatus(tool);
              return (
                <li key={tool.id} className="li" data-tool={tool.id}>
                  <span className="tone-bg-neutral">
                    <Icon name={iconOfTool(tool.id)} />
                  </span>
                  <div className="grow stack gap-4">
                    <div className="row">
                      <strong>{tool.name}</strong>
                      <Chip tone={status.tone === 'accent' ? 'info' : status.tone}>
                        {translate(status.key, status.values)}
                      </Chip>
                      {tool.version && <Chip tone="outline">{tool.version}</Chip>}
                      {tool.required && <Chip tone="neutral">{translate('v2cfg.needs', { version: tool.required })}</Chip>}
                    </div>
                    <div className="muted small">
                      {tool.usedFor}
                      {tool.path && (
                        <>
                          {' · '}
                          <span className="mono selectable" title={tool.path}>
                            {shortenHome(tool.path, env.home)}
                          </span>
                        </>
                      )}
                    </div>
                  </div>
                  <div className="scr-deps-act">{rowActions(tool)}</div>
                </li>
              );
            })}
          </ul>
        )}
      </SectionCard>
      {sdk && (
        <SectionCard title={translate('deps.sdkTitle')} icon="phone" sub={translate('deps.sdkSub')} id="android-sdk">
          {sdk.path ? (
            <div className="stack">
              <div>
                <Chip tone="ok">{translate('deps.installed')}</Chip>
              </div>
              <dl className="kv">
                <dt>{translate('deps.sdkPath')}</dt>
                <dd className="mono selectable" title={sdk.path}>
                  {shortenHome(sdk.path, env.home)}
                </dd>
                <dt>{translate('deps.sdkFrom')}</dt>
                <dd>{sdk.source}</dd>
              </dl>
            </div>
          ) : (
            <div className="stack">
              <div className="row">
                <Chip tone="warn">{translate('deps.missing')}</Chip>
                <button type="button" className="btn btn-sm" onClick={() => open(androidStudioPage)}>
                  <Icon name="external" />
                  {translate('deps.getIt')}
                </button>
              </div>
              <p className="muted small">{translate('deps.sdkNone')}</p>
              <ul className="plain-list mono small">
                {sdk.checked.map((path) => (
                  <li key={path}>{shortenHome(path, env.home)}</li>
                ))}
              </ul>
            </div>
          )}
        </SectionCard>
      )}
      <div className="g2">
        {infos.map((info) => (
          <SectionCard
            key={info.tool}
            title={info.tool === 'chrome' ? 'Chrome for Testing' : `ffmpeg ${info.version ?? ''}`.trim()}
            icon={info.tool === 'chrome' ? 'globe' : 'image'}
            sub={info.installed ? translate('deps.inAppData', { folder: info.folder }) : translate('deps.notDownloaded')}
          >
            <div className="stack">
              <dl className="kv">
                <dt>{translate('deps.source')}</dt>
                <dd className="selectable">{info.source}</dd>
                <dt>{translate('deps.license')}</dt>
                <dd>{info.license}</dd>
                <dt>{translate('deps.verify')}</dt>
                <dd>{translate(info.tool === 'chrome' ? 'deps.verifyChrome' : 'deps.verifyFfmpeg')}</dd>
              </dl>
              <div>
                <button type="button" className="btn btn-sm btn-ghost" onClick={() => open(info.licenseUrl)}>
                  <Icon name="external" />
                  {translate('deps.licenseLink')}
                </button>
              </div>
            </div>
          </SectionCard>
        ))}
      </div>
      <SectionCard title={translate('deps.terminal')} sub={translate('deps.terminalSub')} icon="terminal">
        <ul className="plain-list stack">
          {terminalCommands.map((command) => (
            <li key={command} className="row">
              <code className="cmd selectable">{command}</code>
              <button
                type="button"
                className="btn btn-xs btn-icon"
                aria-label={translate('deps.copy', { command })}
                onClick={() => void copy(command)}
              >
                <Icon name="copy" />
              </button>
            </li>
          ))}
        </ul>
      </SectionCard>
    </div>
  );
}
