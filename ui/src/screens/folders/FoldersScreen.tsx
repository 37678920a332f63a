// The App folders page: the machine's list of app folders, their accounts, and two folder tools.
import { useEffect, useRef, useState } from 'react';
import { tintStyle, useAppTint } from '../../app/hero/tint';
import { useContextMenu } from '../../app/menus/hooks';
import type { ProjectRecord } from '../../app/shell-data';
import { summaryOf } from '../../data/app-model';
import type { WriteOutcome } from '../../data/hooks';
import { useData, type DataValue } from '../../data/provider';
import { SegmentedControl } from '../../ds/controls';
import { StoreBadge } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { PageHeader, Pill, SectionCard } from '../../ds/layout';
import { AppIcon } from '../../ds/marks';
import { EmptyState, Notice } from '../../ds/notices';
import { copyText } from '../../lib/clipboard';
import { errorText, hostApi, makeJobId, onSidecarProgress, unsubscribe } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { shortenPath, shortenPathsInText } from '../../lib/paths';
import { useNav, type NavValue } from '../../lib/routes';
import {
  appendLine,
  folderPill,
  profiles,
  runLog,
  runStatus,
  shownAnswer,
  type Profile,
  type RunPanelState,
} from './model';
import { locateFolder } from './locate';

type Running = { kind: string; id?: string } | null;
type ProjectView = { id: string; name: string } | null;

export function ProfileChoice({ value, onChange }: { value: Profile; onChange: (p: Profile) => void }) {
  return (
    <SegmentedControl
      label={translate('folders.profile')}
      value={value}
      options={profiles.map((p) => ({ value: p, label: translate(`folders.profile.${p}`) }))}
      onChange={onChange}
    />
  );
}

function RunPanel({ panel, onClose }: { panel: RunPanelState; onClose: () => void }) {
  const log = useRef<HTMLPreElement>(null);
  useEffect(() => {
    if (log.current) log.current.scrollTop = log.current.scrollHeight;
  }, [panel.lines.length]);
  const answer = shownAnswer(panel);
  const done = !!panel.error || !!panel.outcome || !!panel.result;
  return (
    <SectionCard
      title={`${panel.title} · ${panel.folder}`}
      icon="terminal"
      className="run-panel"
      sub={
        <>
          {!done && <Icon name="refresh" className="spin" />} {runStatus(panel)}
          {answer && typeof answer.command === 'string' && (
            <>
              {' · '}
              <code className="cmd">{answer.command}</code>
            </>
          )}
        </>
      }
      actions={
        <button type="button" className="btn btn-sm" onClick={onClose}>
          {translate('common.close')}
        </button>
      }
    >
      <div className="stack">
        {panel.error && <Notice tone="bad">{panel.error}</Notice>}
        <pre ref={log} className="log selectable" aria-live="polite" aria-label={translate('run.log')}>
          {shortenPathsInText(runLog(panel))}
        </pre>
      </div>
    </SectionCard>
  );
}

function FolderRow({
  project,
  data,
  nav,
  busy,
  act,
  onCheck,
  onGallery,
  setError,
}: {
  project: ProjectRecord;
  data: DataValue;
  nav: NavValue;
  busy: boolean;
  act: (kind: string, work: () => Promise<unknown>, id?: string) => Promise<void>;
  onCheck: () => void;
  onGallery: () => void;
  setError: (text: string) => void;
}) {
  const contextMenu = useContextMenu();
  const status = data.statusOf(project);
  const summary = summaryOf(status);
  const name = (typeof status?.app?.name === 'string' && status.app.name) || project.name;
  const icon = data.icons[project.id] ?? null;
  const hue = useAppTint(icon, name);
  const pill = folderPill(!!project.missing, status);
  const bundleId = summary?.apple?.bundleId ?? null;
  const packageName = summary?.play?.packageName ?? null;
  const plays = data.accounts.filter((a) => a.kind === 'play');
  const apples = data.accounts.filter((a) => a.kind === 'apple');
  const missing = !!project.missing;
  const reason = busy ? translate('cm.busy') : undefined;
  const app = data.apps.find((a) => a.project?.id === project.id);
  const open = () => app && nav.go({ screen: 'app', appId: app.key, tab: 'releases' });
  const reveal = () => hostApi.reveal(project.id, '', false).catch((e) => setError(errorText(e)));
  const remove = () => void act('remove', async () => {
    await hostApi.removeProject(project.id);
    await data.reload();
  }, project.id);
  const setAccounts = (play: string | null, apple: string | null) =>
    void act('accounts', async () => {
      await hostApi.setProjectAccounts(project.id, play, apple);
      await data.reload();
    }, project.id);
  const copy = async (text: string) => {
    const ok = await copyText(text);
    data.toast({ kind: ok ? 'ok' : 'bad', title: translate(ok ? 'folders.copied' : 'folders.copyFailed') });
  };
  const removeLabel = translate('folders.remove', { name });

  return (
    <li
      className="folder-row"
      {...tintStyle(hue)}
      {...contextMenu(
        () => [
          !missing && { label: translate('folders.open'), icon: 'arrowRight', onSelect: open },
          !missing && { label: translate('folders.reveal'), icon: 'folder', onSelect: () => void reveal() },
          'sep',
          !missing && { label: translate('folders.check'), icon: 'check', disabled: reason, onSelect: onCheck },
          !missing && { label: translate('folders.gallery'), icon: 'image', disabled: reason, onSelect: onGallery },
          'sep',
          {
            label: translate('cm.copy'),
            icon: 'copy',
            submenu: [
              { label: translate('folders.copyPath'), onSelect: () => void copy(project.path) },
              bundleId && { label: translate('folders.bundleId'), shortcut: bundleId, onSelect: () => void copy(bundleId) },
              packageName && { label: translate('folders.packageName'), shortcut: packageName, onSelect: () => void copy(packageName) },
            ],
          },
          'sep',
          { label: removeLabel, icon: 'trash', danger: true, disabled: reason, onSelect: remove },
        ],
        project.id,
      )}
    >
      <AppIcon name={name} src={icon} />
      <div className="grow stack gap-2">
        <div className="row">
          <strong>{name}</strong>
          <Pill tone={pill.tone}>{pill.text}</Pill>
        </div>
        <span className="small muted mono-id" title={project.path}>
          {shortenPath(project.path)}
        </span>
        <div className="row">
          <StoreBadge store="ios" id={bundleId} off={!!status && !bundleId} />
          <StoreBadge store="android" id={packageName} off={!!status && !packageName} />
        </div>
        <div className="acc-pick">
          <select
            className="input input-sm"
            aria-label={translate('folders.playForName', { name })}
            value={project.playAccount ?? ''}
            disabled={busy}
            onChange={(e) => setAccounts(e.target.value || null, project.appleAccount ?? null)}
          >
            <option value="">{translate('folders.noPlay')}</option>
            {plays.map((a) => (
              <option key={a.id} value={a.id}>
                {a.label}
              </option>
            ))}
          </select>
          <select
            className="input input-sm"
            aria-label={translate('folders.appleForName', { name })}
            value={project.appleAccount ?? ''}
            disabled={busy}
            onChange={(e) => setAccounts(project.playAccount ?? null, e.target.value || null)}
          >
            <option value="">{translate('folders.noAppleAcct')}</option>
            {apples.map((a) => (
              <option key={a.id} value={a.id}>
                {a.label}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="row folder-actions">
        {missing ? (
          <button
            type="button"
            className="btn btn-sm"
            title={translate('folders.locateHint')}
            disabled={busy}
            onClick={() =>
              void act('locate', () => locateFolder(data, project.id), project.id)
            }
          >
            <Icon name="search" />
            {translate('folders.locate')}
          </button>
        ) : (
          <>
            <button type="button" className="btn btn-sm" title={translate('folders.openHint')} onClick={open} disabled={!app}>
              {translate('folders.open')}
            </button>
            <button
              type="button"
              className="btn btn-sm btn-icon"
              aria-label={translate('folders.reveal')}
              title={translate('folders.reveal')}
              onClick={() => void reveal()}
            >
              <Icon name="folder" />
            </button>
            <button type="button" className="btn btn-sm" disabled={busy} onClick={onCheck}>
              <Icon name="check" />
              {translate('folders.check')}
            </button>
            <button type="button" className="btn btn-sm" disabled={busy} title={translate('folders.galleryHint')} onClick={onGallery}>
              <Icon name="image" />
              {translate('folders.gallery')}
            </button>
          </>
        )}
        <button
          type="button"
          className="btn btn-sm btn-icon"
          aria-label={removeLabel}
          title={removeLabel}
          disabled={busy}
          onClick={remove}
        >
          <Icon name="trash" />
        </button>
      </div>
    </li>
  );
}

export default function FoldersScreen() {
  const data = useData();
  const nav = useNav();
  const [error, setError] = useState('');
  const [running, setRunning] = useState<Running>(null);
  const [panel, setPanel] = useState<RunPanelState | null>(null);
  const [profile, setProfile] = useState<Profile>('app');
  const busy = running !== null;

  // One listener for the page's life; only the panel's own job enters its log.
  useEffect(() => {
    const sub = onSidecarProgress((progress) => {
      const line = progress.line;
      if (typeof line !== 'string' || typeof progress.job !== 'string') return;
      setPanel((p) => (p && p.job === progress.job ? { ...p, lines: appendLine(p.lines, line) } : p));
    });
    return () => unsubscribe(sub);
  }, []);

  const act = async (kind: string, work: () => Promise<unknown>, id?: string) => {
    setRunning({ kind, id });
    setError('');
    try {
      await work();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(null);
    }
  };

  const addLike = (kind: string, call: () => Promise<unknown>, title: string, detail?: string) =>
    void act(kind, async () => {
      const folder = (await call()) as ProjectView;
      if (!folder) return;
      await data.reload();
      data.toast({ kind: 'ok', title: translate(title, { name: folder.name }), detail: detail && translate(detail) });
    });
  const add = () => addLike('add', () => hostApi.addProject(), 'folders.added');
  const start = () => addLike('start', () => hostApi.initProject(profile), 'folders.started', 'folders.startedDetail');
  const importFastlane = () =>
    addLike('import', () => hostApi.importFastlane(profile), 'folders.imported', 'folders.importedDetail');

  const runTool = (project: ProjectRecord, kind: 'check' | 'gallery') => {
    const job = makeJobId(kind);
    const name = (data.statusOf(project)?.app?.name as string | undefined) || project.name;
    setPanel({
      title: translate(kind === 'check' ? 'folders.checkTitle' : 'folders.galleryTitle'),
      folder: name,
      job,
      lines: [],
    });
    const same = (p: RunPanelState | null) => p !== null && p.job === job;
    void act(kind, async () => {
      try {
        if (kind === 'check') {
          const result = (await hostApi.call('check', project.id, null, job)) as Record<string, unknown>;
          setPanel((p) => (same(p) ? { ...p!, result } : p));
        } else {
          const outcome = (await hostApi.writeWithConfirm('shots.gallery', project.id, {}, job)) as WriteOutcome;
          setPanel((p) => (same(p) ? { ...p!, outcome } : p));
        }
      } catch (e) {
        setPanel((p) => (same(p) ? { ...p!, error: errorText(e) } : p));
      }
    }, project.id);
  };

  const { projects } = data;
  const startButtons = (
    <>
      <button type="button" className="btn" title={translate('folders.fastlaneHint')} disabled={busy} onClick={importFastlane}>
        <Icon name="download" />
        {translate('folders.fastlane')}
      </button>
      <button type="button" className="btn" disabled={busy} onClick={start}>
        <Icon name="folderPlus" />
        {translate('folders.chooseAndStart')}
      </button>
    </>
  );

  return (
    <div className="scr-folders page">
      <PageHeader
        icon="folder"
        eyebrow={translate('v2cfg.workspace')}
        title={translate('nav.apps')}
        subtitle={translate('folders.lead')}
        actions={
          <button type="button" className="btn btn-primary" disabled={busy} onClick={add}>
            <Icon name="plus" />
            {translate('action.addFolder')}
          </button>
        }
      />
      {error && <Notice tone="bad">{error}</Notice>}
      {projects.length > 0 ? (
        <SectionCard
          title={translate('folders.section')}
          icon="folder"
          sub={translate('folders.count', { count: projects.length })}
        >
          <ul className="plain-list folder-list">
            {projects.map((project) => (
              <FolderRow
                key={project.id}
                project={project}
                data={data}
                nav={nav}
                busy={busy}
                act={act}
                onCheck={() => runTool(project, 'check')}
                onGallery={() => runTool(project, 'gallery')}
                setError={setError}
              />
            ))}
          </ul>
        </SectionCard>
      ) : (
        <SectionCard>
          <EmptyState
            illo="apps"
            title={translate('folders.emptyTitle')}
            actions={
              <>
                <button type="button" className="btn" disabled={busy} onClick={importFastlane}>
                  {translate('folders.fastlane')}
                </button>
                <button type="button" className="btn" disabled={busy} onClick={start}>
                  {translate('folders.startApp')}
                </button>
                <button type="button" className="btn btn-primary" disabled={busy} onClick={add}>
                  {translate('action.addFolder')}
                </button>
              </>
            }
          >
            {translate('folders.emptyText')}
          </EmptyState>
        </SectionCard>
      )}
      <SectionCard title={translate('folders.start')} icon="folderPlus" sub={translate('folders.startSub')}>
        <div className="form">
          <div className="field">
            <span className="label">{translate('folders.profile')}</span>
            <ProfileChoice value={profile} onChange={setProfile} />
            <span className="hint">{translate(`folders.profileHint.${profile}`)}</span>
          </div>
          <div className="row">{startButtons}</div>
          <p className="small muted">{translate('folders.startNote')}</p>
        </div>
      </SectionCard>
      {panel && <RunPanel panel={panel} onClose={() => setPanel(null)} />}
    </div>
  );
}
