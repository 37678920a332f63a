// The welcome guide's "Local tools" step: the data store's tools list in short, with the same
// download action as the Dependencies screen. The guide passes its busy marker in and out so
// that all of its buttons wait while a download runs.
import { errorText, hostApi, makeJobId } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { useDepsEnv } from './env';
import { displayName, type SystemTool } from './model';
import { ToolChecklist, type DownloadableTool } from './ToolChecklist';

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

  const download = async (tool: DownloadableTool) => {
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
      <ToolChecklist tools={tools} disabled={busy !== null} onDownload={(tool) => void download(tool)} onOpen={open} />
      <p className="muted small">
        {translate('wz.toolsNote')} <code className="cmd selectable">tidewarden doctor</code>
      </p>
    </div>
  );
}
