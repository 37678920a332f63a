// The welcome guide's "Local tools" step: the data store's tools list in short, with the same
// download toasts as the Dependencies screen. The guide lends it its heading and its action
// runner, so that all of its buttons wait while a download runs.
import type { ReactNode } from 'react';
import { errorText, hostApi, makeJobId } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { useDepsEnv } from './env';
import { displayName, type SystemTool } from './model';
import { ToolChecklist, type DownloadableTool } from './ToolChecklist';

export interface LocalToolsStepProps {
  /** The guide's focusable step heading. */
  heading: ReactNode;
  /** An action of the guide runs: every button waits. */
  busy: boolean;
  /**
   * The guide's action runner: marks the action as running, clears the error line, awaits the
   * work, reloads the data store and shows a failure of either under the step.
   */
  run: (key: string, work: () => Promise<unknown>) => Promise<unknown>;
}

export function LocalToolsStep({ heading, busy, run }: LocalToolsStepProps) {
  const env = useDepsEnv();
  const tools: SystemTool[] = env.sidecarTools?.tools ?? [];

  // A failed download, a cancel from its toast included, is told only in its toast.
  const download = (tool: DownloadableTool) => {
    const job = makeJobId(`dl-${tool}`);
    const name = displayName(tool);
    env.toast({ id: job, kind: 'job', title: translate('deps.downloading', { tool: name }), progress: null, job });
    void run(`dl-${tool}`, async () => {
      try {
        const answer = await hostApi.installTool<unknown>(tool, job);
        env.updateToast(job, {
          kind: 'ok',
          title: translate('deps.installedToast', { tool: name }),
          detail: typeof answer === 'string' ? answer : undefined,
          job: undefined,
          progress: undefined,
        });
      } catch (e) {
        env.updateToast(job, { kind: 'bad', title: translate('deps.failed'), detail: errorText(e), job: undefined, progress: undefined });
      }
    });
  };

  const open = (url: string) => {
    hostApi.openExternal(url).catch(() => {});
  };

  return (
    <>
      {heading}
      <p className="muted">{translate('wz.toolsLead')}</p>
      <ToolChecklist tools={tools} disabled={busy} onDownload={download} onOpen={open} />
      <p className="muted">
        {translate('wz.toolsNote')} <code className="mono-id selectable">tidewarden doctor</code>
      </p>
    </>
  );
}
