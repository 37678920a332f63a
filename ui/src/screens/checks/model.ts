// The Checks tab as pure functions: counts and headline, the finding order and the report line.
import type { Tone } from '../../ds/tone';
import type { IconName } from '../../ds/icons';
import { translate } from '../../lib/i18n';
import type { StoreKind } from '../../ds/names';

export type Level = 'blocker' | 'warn' | 'ok';

export interface Finding {
  level: Level;
  msg: string;
  store: StoreKind | '';
  code: string;
  fix?: string;
  url?: string;
  action?: { method: string; args: Record<string, unknown> } | null;
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

const order: Record<Level, number> = { blocker: 0, warn: 1, ok: 2 };

/** The validate findings, blockers first, then warnings, then passed checks (stable within a level). */
export function toFindings(data: unknown): Finding[] {
  const list = isObj(data) && Array.isArray(data.findings) ? data.findings : [];
  const out: Finding[] = [];
  for (const f of list) {
    if (!isObj(f)) continue;
    const level: Level = f.level === 'blocker' || f.level === 'ok' ? f.level : 'warn';
    const action =
      isObj(f.action) && typeof f.action.method === 'string' && isObj(f.action.args)
        ? { method: f.action.method, args: f.action.args }
        : null;
    out.push({
      level,
      msg: typeof f.msg === 'string' ? f.msg : '?',
      store: f.store === 'apple' || f.store === 'play' ? f.store : '',
      code: typeof f.code === 'string' ? f.code : '',
      fix: typeof f.fix === 'string' && f.fix ? f.fix : undefined,
      url: typeof f.url === 'string' ? f.url : undefined,
      action,
    });
  }
  return out.map((f, i) => ({ f, i })).sort((a, b) => order[a.f.level] - order[b.f.level] || a.i - b.i).map((x) => x.f);
}

const fixableMethods = new Set(['scan.write', 'play.listing', 'apple.listing', 'apple.review_details']);

/** An action the Fix button may run: one of the four methods, with an object of arguments. */
export function fixableAction(action: unknown): action is { method: string; args: Record<string, unknown> } {
  return isObj(action) && typeof action.method === 'string' && fixableMethods.has(action.method) && isObj(action.args);
}

export function levelLook(level: string): { tone: Tone; icon: IconName } {
  if (level === 'blocker') return { tone: 'bad', icon: 'alertCircle' };
  if (level === 'ok') return { tone: 'ok', icon: 'check' };
  return { tone: 'warn', icon: 'alert' };
}

export interface Counts {
  problems: string[];
  warnings: string[];
  blockers: number;
  warningCount: number;
  total: number;
  passed: number;
  tone: Tone;
  headline: string;
}

export function checkCounts(findings: readonly Finding[], status: unknown, hasValidate: boolean): Counts {
  const st = isObj(status) ? status : null;
  const check = st && isObj(st.check) ? st.check : null;
  const problems = [...texts(st?.errors), ...texts(check?.problems)];
  const warnings = texts(check?.warnings);
  const blockerFindings = findings.filter((f) => f.level === 'blocker').length;
  const warnFindings = findings.filter((f) => f.level === 'warn').length;
  const passed = findings.filter((f) => f.level === 'ok').length;
  const blockers = problems.length + blockerFindings;
  const warningCount = warnings.length + warnFindings;
  const both = hasValidate && !!st;
  const tone: Tone = blockers > 0 ? 'bad' : both ? (warningCount > 0 ? 'warn' : 'ok') : 'neutral';
  const headline =
    blockers > 0
      ? translate('v2ins.cBlocked', { count: blockers })
      : both
        ? translate('v2ins.cReady')
        : translate('v2ins.cNotRun');
  return {
    problems,
    warnings,
    blockers,
    warningCount,
    total: findings.length + problems.length + warnings.length,
    passed,
    tone,
    headline,
  };
}

/** "App Store: … · Google Play: …" for the last report written. */
export function reportSummary(data: unknown): string {
  const d = isObj(data) ? data : {};
  const stores = texts(d.stores);
  const part = (store: 'apple' | 'play', name: string) => {
    const summary = isObj(d.summary) && isObj(d.summary[store]) ? d.summary[store] : {};
    const blockers = typeof summary.blockers === 'number' && Number.isFinite(summary.blockers) ? summary.blockers : 0;
    let state: string;
    if (blockers > 0) state = translate('checks.reportBlockers', { count: blockers });
    else if (stores.includes(store)) {
      const read = isObj(d.read) && isObj(d.read[store]) ? d.read[store] : {};
      state = read.checked === true ? translate('checks.reportReady') : translate('checks.reportNotChecked');
    } else state = translate('checks.reportNotSetUp');
    return `${name}: ${state}`;
  };
  return `${part('apple', 'App Store')} · ${part('play', 'Google Play')}`;
}
