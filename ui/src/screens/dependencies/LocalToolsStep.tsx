// The welcome guide's "Local tools" step: the data store's tools list in short, with the same
// download action as the Dependencies screen. The guide passes its busy marker in and out so
// that all of its buttons wait while a download runs.
import { Chip, Icon } from '../../ds';
import { errorText, hostApi, makeJobId } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { useDepsEnv } from './env';
import { displayName, type SystemTool } from './model';

export interface LocalToolsStepProps {
  /** The guide's busy marker: none, or the action running ("dl-ffmpeg", …). */
  busy: string | null;
  setBusy: (busy: string | null) => void;
  /** Clears the guide's error line. */
  clearError?: () => void;
}

export function LocalToolsStep({ busy, setBusy, clearError }: LocalToolsStepProps) {
  const env = useDepsEnv();
  const tools: SystemTool[] = env.sidecarTools?.tools ?? [];

  const download = async (tool: 'ffmpeg' | 'chrome') => {
    setBusy(`dl-${tool}`);
    clearError?.();
    const job = makeJobId(`dl-${tool}`);
    env.toast({ id: job, kind: 'job', title: translate('deps.downloading', { tool: displayName(tool) }), progress: null, job });
    try {
      const answer = await hostApi.installTool<string>(tool, job);
      env.updateToast(job, {
        kind: 'ok',
        title: translate('deps.installedToast', { tool: displayName(tool) }),
        detail: String(answer ?? ''),
        job: undefined,
        progress: undefined,
      });
    } catch (e) {
      env.updateToast(job, { kind: 'bad', title: translate('deps.failed'), detail: errorText(e), job: undefined, progress: undefined });
    }
    try {
      await env.reload();
    } catch {
      // The list keeps its last copy.
    }
    setBusy(null);
  };

  const open = (url: string) => {
    hostApi.openExternal(url).catch(() => {});
  };

  return (
    <div className="stack">
      <h2 className="section-h">{translate('wz.toolsTitle')}</h2>
      <p className="muted">{translate('wz.toolsLead')}</p>
      {tools.length === 0 ? (
        <p className="muted">{translate('common.loading')}</p>
      ) : (
        <ul className="checklist">
          {tools.map((tool) => (
            <li key={tool.id} className="ck" data-tool={tool.id}>
              <span className={tool.found ? 'tone-bg-ok' : 'tone-bg-warn'}>
                <Icon name={tool.found ? 'check' : 'alert'} />
              </span>
              <div className="grow stack gap-2">
                <strong>
                  {tool.name}
                  {tool.version ? ` · ${tool.version}` : ''}
                </strong>
                <span className="muted small">{tool.usedFor}</span>
              </div>
              {!tool.found && (tool.id === 'ffmpeg' || tool.id === 'chrome') && (
                <button
                  type="button"
                  className="btn btn-sm btn-primary"
                  disabled={busy !== null}
                  onClick={() => void download(tool.id as 'ffmpeg' | 'chrome')}
                >
                  {translate('deps.download')}
                </button>
              )}
              {!tool.found && tool.install?.kind === 'link' && tool.install.url && (
                <button type="button" className="btn btn-sm" disabled={busy !== null} onClick={() => open(tool.install!.url!)}>
                  {translate('deps.getIt')}
                </button>
              )}
              {tool.found && (
                <Chip tone={tool.source === 'app' ? 'accent' : 'ok'}>
                  {translate(tool.source === 'app' ? 'deps.appCopy' : 'deps.installed')}
                </Chip>
              )}
            </li>
          ))}
        </ul>
      )}
      <p className="muted small">
        {translate('wz.toolsNote')} <code className="cmd selectable">tidewarden doctor</code>
      </p>
    </div>
  );
}
