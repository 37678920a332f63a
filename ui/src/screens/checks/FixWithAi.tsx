// "Fix with AI" under one finding of the Checks view: runs the coding agent on the finding
// through the host, streams its progress, shows the outcome and the diff, and offers Keep and
// Undo; "Copy for AI" copies the host-built prompt instead when the agent is not installed.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { Icon } from '../../ds';
import { copyText } from '../../lib/clipboard';
import { errorText, hostApi, makeJobId, onAiFix, unsubscribe } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import {
  isSignedOutSummary,
  toAiFinding,
  type AiFixInfo,
  type AiFixRefusal,
  type AiFixResult,
  type GitChange,
  type ScanFinding,
} from './ai-finding';

const keptLines = 200;
const listedDirty = 30;

export type Toast = (tone: 'ok' | 'bad', title: string, detail?: string) => void;

type State =
  | { kind: 'idle' }
  | { kind: 'running'; job: string; lines: string[] }
  | { kind: 'dirty'; changes: GitChange[] }
  | { kind: 'done'; result: AiFixResult; lines: string[]; undone: string[] | null }
  | { kind: 'error'; message: string };

export interface FixWithAiProps {
  projectId: string;
  finding: ScanFinding;
  /** Whether the agent is installed; null while the card's probe has not answered. */
  claude: boolean | null;
  /** One run per card: set while any FixWithAi of the card runs. */
  busy: boolean;
  setBusy: (busy: boolean) => void;
  /** Reads the scan again. */
  rescan: () => void;
  /** Whether the current scan still holds this finding. */
  stillThere: boolean;
  onActive: (active: boolean) => void;
  /** The shell's toasts. */
  toast: Toast;
}

const changeList = (value: unknown): GitChange[] => (Array.isArray(value) ? (value as GitChange[]) : []);

function Button({
  icon,
  label,
  onClick,
  primary,
  title,
  disabled,
  busy,
}: {
  icon: 'sparkle' | 'refresh' | 'copy' | 'x' | 'check' | 'rotate';
  label: string;
  onClick: () => void;
  primary?: boolean;
  title?: string;
  disabled?: boolean;
  busy?: boolean;
}) {
  return (
    <button
      type="button"
      className={primary ? 'btn btn-sm btn-primary' : 'btn btn-sm'}
      title={title}
      disabled={disabled}
      aria-busy={busy || undefined}
      onClick={onClick}
    >
      <Icon name={icon} className={busy ? 'spin' : undefined} />
      {label}
    </button>
  );
}

function headline(result: AiFixResult, undone: string[] | null, stillThere: boolean): string {
  const { outcome, changes } = result;
  const changed = changeList(changes).length;
  if (outcome?.cancelled) return translate('ai.cancelled');
  if (outcome?.timed_out) return translate('ai.timedOut');
  if (changed === 0 && isSignedOutSummary(outcome?.summary)) return translate('ai.signedOut');
  if (changed === 0) return translate('ai.noChanges');
  const text = translate('ai.changed', { count: changed });
  if (undone) return text;
  return `${text} · ${translate(stillThere ? 'ai.stillThere' : 'ai.gone')}`;
}

export function FixWithAi({ projectId, finding, claude, busy, setBusy, rescan, stillThere, onActive, toast }: FixWithAiProps) {
  const [state, setState] = useState<State>({ kind: 'idle' });
  const logRef = useRef<HTMLPreElement>(null);
  const wasIdle = useRef(true);

  useLayoutEffect(() => {
    if (logRef.current) logRef.current.scrollTop = logRef.current.scrollHeight;
  });

  const idle = state.kind === 'idle';
  useEffect(() => {
    if (wasIdle.current === idle) return;
    wasIdle.current = idle;
    onActive(!idle);
  }, [idle, onActive]);

  const copy = async () => {
    try {
      const info = await hostApi.aiFixInfo<AiFixInfo>(projectId, toAiFinding(finding));
      if (!(await copyText(String(info.prompt)))) throw translate('health.copyFailed');
      toast('ok', translate('health.copied'));
    } catch (error) {
      toast('bad', translate('health.copyFailed'), errorText(error));
    }
  };

  const run = async () => {
    const job = makeJobId('ai-fix');
    const sent = toAiFinding(finding);
    setBusy(true);
    let lines: string[] = [];
    let subscription: ReturnType<typeof onAiFix> | null = null;
    try {
      subscription = onAiFix((event) => {
        if (event?.job !== job) return;
        lines = [...lines, String(event.line)].slice(-keptLines);
        setState({ kind: 'running', job, lines });
      });
      await subscription;
      const info = await hostApi.aiFixInfo<AiFixInfo>(projectId, sent);
      if (!info.git) {
        setState({ kind: 'error', message: info.gitError ?? translate('ai.noGit') });
        return;
      }
      if (changeList(info.dirty).length > 0) {
        setState({ kind: 'dirty', changes: changeList(info.dirty) });
        return;
      }
      setState({ kind: 'running', job, lines: [] });
      const answer = await hostApi.aiFixRun<AiFixResult | AiFixRefusal>(projectId, sent, job);
      if ('refused' in answer) {
        setState({ kind: 'dirty', changes: changeList(answer.dirty) });
      } else {
        setState({ kind: 'done', result: answer, lines: lines.slice(-keptLines), undone: null });
        if (changeList(answer.changes).length > 0) rescan();
      }
    } catch (error) {
      setState({ kind: 'error', message: errorText(error) });
    } finally {
      if (subscription) unsubscribe(subscription);
      setBusy(false);
    }
  };

  const cancel = (job: string) => {
    hostApi.cancel(job).catch(() => {});
  };

  const undo = async (done: Extract<State, { kind: 'done' }>) => {
    try {
      const restored = await hostApi.aiFixUndo<string[]>(done.result.runId);
      setState({ ...done, undone: Array.isArray(restored) ? restored : [] });
      rescan();
    } catch (error) {
      setState({ kind: 'error', message: errorText(error) });
    }
  };

  const toIdle = () => setState({ kind: 'idle' });
  const running = state.kind === 'running';

  return (
    <>
      {(idle || running) && (
        <div className="ai-actions">
          {claude === false ? (
            <Button icon="copy" label={translate('ai.copy')} title={translate('ai.copyHint')} onClick={copy} />
          ) : (
            <Button
              icon={running ? 'refresh' : 'sparkle'}
              label={translate('ai.run')}
              title={translate('ai.runHint')}
              disabled={busy || claude === null}
              busy={running}
              onClick={run}
            />
          )}
        </div>
      )}

      {state.kind === 'dirty' && (
        <div className="ai-panel" role="status">
          <p>{translate('ai.dirty', { count: state.changes.length })}</p>
          <pre className="log selectable" ref={logRef}>
            {state.changes
              .slice(0, listedDirty)
              .map((c) => `${String(c.status).padEnd(2)} ${c.path}`)
              .join('\n')}
          </pre>
          <div className="ai-actions">
            <Button icon="x" label={translate('common.close')} onClick={toIdle} />
          </div>
        </div>
      )}

      {state.kind === 'running' && (
        <div className="ai-panel" role="status">
          <p>{translate('ai.running')}</p>
          <pre className="log" aria-live="polite" ref={logRef}>
            {state.lines.length > 0 ? state.lines.join('\n') : translate('ai.starting')}
          </pre>
          <div className="ai-actions">
            <Button icon="x" label={translate('common.cancel')} onClick={() => cancel(state.job)} />
          </div>
        </div>
      )}

      {state.kind === 'done' && <DonePanel state={state} stillThere={stillThere} logRef={logRef} onKeep={toIdle} onUndo={() => undo(state)} onCopy={copy} />}

      {state.kind === 'error' && (
        <div className="ai-panel" role="alert">
          <p>{translate('ai.failed', { msg: state.message })}</p>
          <div className="ai-actions">
            <Button icon="x" label={translate('common.close')} onClick={toIdle} />
          </div>
        </div>
      )}
    </>
  );
}

function DonePanel({
  state,
  stillThere,
  logRef,
  onKeep,
  onUndo,
  onCopy,
}: {
  state: Extract<State, { kind: 'done' }>;
  stillThere: boolean;
  logRef: RefObject<HTMLPreElement | null>;
  onKeep: () => void;
  onUndo: () => void;
  onCopy: () => void;
}) {
  const { result, undone } = state;
  const changed = changeList(result.changes).length > 0;
  const summary = typeof result.outcome?.summary === 'string' ? result.outcome.summary : '';
  const signedOut = !changed && isSignedOutSummary(summary);
  return (
    <div className="ai-panel" role="status">
      <p className="ai-head">{headline(result, undone, stillThere)}</p>
      {summary !== '' && <p className="selectable">{summary}</p>}
      {typeof result.diff === 'string' && result.diff !== '' && !undone && (
        <pre className="log ai-diff selectable" aria-label={translate('ai.diff')} ref={logRef}>
          {result.diff}
        </pre>
      )}
      {undone ? (
        <>
          <p>{translate('ai.undone', { count: undone.length })}</p>
          <div className="ai-actions">
            <Button icon="x" label={translate('common.close')} onClick={onKeep} />
          </div>
        </>
      ) : (
        <div className="ai-actions">
          {changed && <Button icon="check" primary label={translate('ai.keep')} onClick={onKeep} />}
          {changed && <Button icon="rotate" label={translate('ai.undo')} onClick={onUndo} />}
          {signedOut && <Button icon="copy" label={translate('ai.copy')} title={translate('ai.copyHint')} onClick={onCopy} />}
          {!changed && <Button icon="x" label={translate('common.close')} onClick={onKeep} />}
        </div>
      )}
    </div>
  );
}
