// The App folders page's rules: a row's status pill and the run panel's log and status.
import { configCheckStatus } from '../../data/exports/writers';
import type { WriteOutcome } from '../../data/hooks';
import { answerErrorText } from '../../data/rules';
import { translate } from '../../lib/i18n';

export type PillTone = 'bad' | 'warn' | 'ok' | 'neutral';

/** The pill of a folder row: missing, not checked, not loaded, problems, warnings, OK. */
export function folderPill(missing: boolean, status: unknown): { tone: PillTone; text: string } {
  if (missing) return { tone: 'bad', text: translate('folders.missing') };
  const s = configCheckStatus(status);
  return { tone: s.tone, text: translate(s.key, s.count === undefined ? undefined : { count: s.count }) };
}

/** The run panel keeps this many lines: the previous 400 and the new one. */
export const RUN_LINES = 401;

export function appendLine(lines: readonly string[], line: string): string[] {
  const next = [...lines, line];
  return next.length > RUN_LINES ? next.slice(next.length - RUN_LINES) : next;
}

export interface RunPanelState {
  title: string;
  folder: string;
  job: string;
  lines: string[];
  result?: Record<string, unknown> | null;
  outcome?: WriteOutcome | null;
  error?: string | null;
}

/** The answer whose output and command the panel shows: a read's result, a write's result or dry run. */
export function shownAnswer(panel: RunPanelState): Record<string, unknown> | null {
  if (panel.outcome) return (panel.outcome.result ?? panel.outcome.dryRun ?? null) as Record<string, unknown> | null;
  return panel.result ?? null;
}

export function runStatus(panel: RunPanelState): string {
  if (panel.error) return translate('run.failed');
  if (panel.outcome) {
    if (panel.outcome.confirmed) return translate('run.applied');
    if (panel.outcome.stage === 'dialog') return translate('run.cancelled');
    return translate('run.dryFailed');
  }
  if (panel.result) return panel.result.ok === true ? translate('run.done') : answerErrorText(panel.result);
  return translate('run.running');
}

/** The log text: the answer's output when there is one, else the streamed lines. */
export function runLog(panel: RunPanelState): string {
  const answer = shownAnswer(panel);
  const text = answer && typeof answer.output === 'string' ? answer.output : panel.lines.join('\n');
  return text === '' ? ' ' : text;
}

export const profiles = ['app', 'game', 'subscription-app'] as const;
export type Profile = (typeof profiles)[number];
