// The tools list in short, one row a tool: found or not, what it is for, and one way to get a
// missing one (the app's own download of ffmpeg and Chrome for Testing, else the maker's page).
// The welcome guide's tools step and the Local tools step show the same rows.
import { Chip, Icon } from '../../ds';
import { translate } from '../../lib/i18n';
export type DownloadableTool = 'ffmpeg' | 'chrome';

const downloadable = (id: string): id is DownloadableTool => id === 'ffmpeg' || id === 'chrome';

/** What a row shows of a tool: the sidecar's entry as the data store or the host carries it. */
export interface ToolRow {
  id: string;
  name: string;
  found: boolean;
  version?: string | null;
  usedFor?: string | null;
  source?: string | null;
  install?: { kind?: string | null; url?: string | null } | null;
}

export interface ToolChecklistProps {
  tools: readonly ToolRow[];
  /** Every button waits while one action of the step runs. */
  disabled: boolean;
  onDownload: (tool: DownloadableTool) => void;
  onOpen: (url: string) => void;
}

function RowAction({ tool, disabled, onDownload, onOpen }: { tool: ToolRow } & Omit<ToolChecklistProps, 'tools'>) {
  if (tool.found) {
    return <Chip tone={tool.source === 'app' ? 'accent' : 'ok'}>{translate(tool.source === 'app' ? 'deps.appCopy' : 'deps.installed')}</Chip>;
  }
  if (downloadable(tool.id)) {
    const id = tool.id;
    return (
      <button type="button" className="btn btn-sm btn-primary" disabled={disabled} onClick={() => onDownload(id)}>
        {translate('deps.download')}
      </button>
    );
  }
  const url = tool.install?.kind === 'link' ? tool.install.url : undefined;
  if (!url) return null;
  return (
    <button type="button" className="btn btn-sm" disabled={disabled} onClick={() => onOpen(url)}>
      {translate('deps.getIt')}
    </button>
  );
}

export function ToolChecklist({ tools, ...actions }: ToolChecklistProps) {
  if (tools.length === 0) return <p className="muted">{translate('common.loading')}</p>;
  return (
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
          <RowAction tool={tool} {...actions} />
        </li>
      ))}
    </ul>
  );
}
