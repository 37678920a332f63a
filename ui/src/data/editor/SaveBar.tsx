// The save bar of an editor area: counts the pending edits, asks the tool for the plan of all of
// them, and saves them to the app folder through the confirmed write. A second panel previews
// and applies one store method.
import { useEffect, useState } from 'react';
import { Notice } from '../../ds/notices';
import { errorText, hostApi, makeJobId } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { editStore, type EditStore } from '../edit-store';
import { isApplied, useWrite, type WriteOutcome } from '../hooks';
import { isObj } from '../normalize';
import { WriteButton } from '../panels/buttons';
import { answerErrorText, type SidecarAnswer } from '../rules';
import { EditPlan, GitState, useEdits, type EditPlanData } from './fields';

export interface SaveBarProps {
  project: string;
  area: string;
  data: unknown;
  files: readonly string[];
  onSaved?: () => void;
  store?: EditStore;
}

export function SaveBar({ project, area, data, files, onSaved, store = editStore }: SaveBarProps) {
  useEdits(store);
  const writer = useWrite(project);
  const count = store.count(project, area);
  const opsText = JSON.stringify(store.ops(project, area));
  const [review, setReview] = useState<{ plan?: EditPlanData; error?: string } | null>(null);
  const [working, setWorking] = useState(false);

  // Any change of the pending edits closes the review: the plan no longer matches them.
  useEffect(() => setReview(null), [opsText]);

  const ask = async () => {
    setWorking(true);
    try {
      const answer = await hostApi.call<SidecarAnswer>('project.edit', project, { args: { ops: opsText } }, makeJobId('project.edit'));
      if (isObj(answer) && isObj(answer.data)) setReview({ plan: answer.data as EditPlanData });
      else setReview({ error: answerErrorText(answer) });
    } catch (error) {
      setReview({ error: errorText(error) });
    } finally {
      setWorking(false);
    }
  };

  const plan = review?.plan;
  const errors = plan ? (typeof plan.errors === 'number' ? plan.errors : 0) : 0;
  const planFiles = plan && Array.isArray(plan.files) ? plan.files.length : 0;
  // Only a write the store took clears the edits: waiting for the owner, a cancelled dialog or a
  // failure keeps every pending edit and its undo history.
  const after = (outcome: WriteOutcome) => {
    if (!isApplied(outcome)) return;
    store.clear(project, area, { undoable: false });
    setReview(null);
    onSaved?.();
  };

  return (
    <div className="save-bar" data-area={area}>
      <div className="row">
        <span className="grow">{count ? translate('ed.unsaved', { count }) : translate('ed.noChanges')}</span>
        <GitState data={data} files={files} />
        <button type="button" className="btn btn-sm" disabled={!store.canUndo(project)} onClick={() => store.undo(project)}>
          {translate('ed.undo')}
        </button>
        <button type="button" className="btn btn-sm" disabled={!store.canRedo(project)} onClick={() => store.redo(project)}>
          {translate('ed.redo')}
        </button>
        <button type="button" className="btn btn-sm" disabled={!count} onClick={() => store.clear(project, area, { undoable: true })}>
          {translate('ed.discard')}
        </button>
        <button type="button" className="btn btn-sm btn-primary" disabled={!count || working} aria-busy={working || undefined} onClick={() => void ask()}>
          {translate('ed.review')}
        </button>
      </div>
      {review?.error ? <Notice tone="bad">{review.error}</Notice> : null}
      {plan ? (
        <div className="save-review">
          <EditPlan plan={plan} />
          <div className="row">
            <button type="button" className="btn btn-sm" onClick={() => setReview(null)}>
              {translate('ed.close')}
            </button>
            <WriteButton
              w={{ method: 'project.edit', args: { ops: opsText }, title: translate('ed.save'), done: translate('ed.saved'), preview: false, after }}
              run={writer}
              icon="check"
              primary
              disabled={errors > 0 || planFiles === 0}
              hint={errors > 0 ? translate('ed.fixFirst') : undefined}
            >
              {translate('ed.save')}
            </WriteButton>
          </div>
        </div>
      ) : null}
    </div>
  );
}

/** The lines of an answer worth showing: its output without time and tag, then its diff. */
export function answerLines(answer: unknown): string[] {
  const a = isObj(answer) ? answer : {};
  const out = (typeof a.output === 'string' ? a.output : '')
    .split(/\r?\n/)
    .map((l) => l.replace(/^\d{2}:\d{2}:\d{2} \[[^\]]*\] /, ''))
    .filter((l) => l.trim() !== '');
  const diff = isObj(a.data) && Array.isArray(a.data.diff) ? a.data.diff.map(String) : [];
  return [...out, ...diff];
}

export interface ApplyPanelProps {
  project: string;
  method: string;
  args?: Record<string, unknown>;
  label: string;
  done?: string;
  disabled?: boolean;
  hint?: string;
  blocked?: string | null;
  onApplied?: () => void;
}

export function ApplyPanel({ project, method, args = {}, label, done, disabled, hint, blocked, onApplied }: ApplyPanelProps) {
  const writer = useWrite(project);
  const [working, setWorking] = useState(false);
  const [shown, setShown] = useState<{ answer?: SidecarAnswer; error?: string } | null>(null);
  const preview = async () => {
    setWorking(true);
    try {
      setShown({ answer: await hostApi.call<SidecarAnswer>(method, project, { args }, makeJobId(`${method}-plan`)) });
    } catch (error) {
      setShown({ error: errorText(error) });
    } finally {
      setWorking(false);
    }
  };
  const lines = shown?.answer ? answerLines(shown.answer) : [];
  const ok = isObj(shown?.answer) && shown?.answer?.ok === true;
  return (
    <div className="apply-panel">
      <button type="button" className="btn btn-sm" disabled={!!disabled || working} title={hint} onClick={() => void preview()}>
        {label}
      </button>
      {shown?.error ? <Notice tone="bad">{shown.error}</Notice> : null}
      {shown?.answer ? (
        <>
          <pre className={ok ? 'plan' : 'plan tone-bad'}>{lines.length ? lines.join('\n') : translate('ed.nothingToApply')}</pre>
          {ok ? (
            <div className="row">
              <button type="button" className="btn btn-sm" onClick={() => setShown(null)}>
                {translate('ed.close')}
              </button>
              <WriteButton
                w={{
                  method,
                  args,
                  title: label,
                  done,
                  after: () => {
                    setShown(null);
                    onApplied?.();
                  },
                }}
                run={writer}
                icon="upload"
                primary
                disabled={!!blocked}
                hint={blocked ?? undefined}
              >
                {translate('ed.applyNow')}
              </WriteButton>
            </div>
          ) : null}
        </>
      ) : null}
    </div>
  );
}
