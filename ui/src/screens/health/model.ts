// Stability figures as pure functions: tones against the thresholds, the vitals series, the issue
// views of both stores, the crash rule and the text handed to an AI agent.
import type { Tone } from '../../ds/tone';

export const healthThresholds = { crash: 0.0109, anr: 0.0047, device: 0.08 } as const;

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const str = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

export function thresholdTone(value: number | null | undefined, threshold: number): Tone {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 'neutral';
  if (value >= threshold) return 'bad';
  if (value >= threshold * 0.8) return 'warn';
  return 'ok';
}

/** An object whose `error` member is text. */
export const isErrorPart = (v: unknown): v is { error: string } => isObj(v) && typeof v.error === 'string';

export interface VitalsSeries {
  dates: string[];
  values: number[];
  current: number | null;
  threshold: number;
  tone: Tone;
}

const key28: Record<string, string> = {
  userPerceivedCrashRate: 'userPerceivedCrashRate28dUserWeighted',
  userPerceivedAnrRate: 'userPerceivedAnrRate28dUserWeighted',
};

export function vitalsSeries(rows: unknown, metric: string, threshold: number): VitalsSeries {
  const kept = (Array.isArray(rows) ? rows : [])
    .filter(isObj)
    .filter((r) => isObj(r.values) && num(r.values[metric]) !== null && !(isObj(r.dims) && 'deviceModel' in r.dims))
    .map((r, i) => ({ r, i, d: typeof r.date === 'string' ? r.date : '' }))
    .sort((a, b) => (a.d < b.d ? -1 : a.d > b.d ? 1 : a.i - b.i))
    .map((x) => x.r);
  const dates = kept.map((r) => (typeof r.date === 'string' ? r.date : ''));
  const values = kept.map((r) => (r.values as Record<string, number>)[metric]);
  let current: number | null = null;
  const k = key28[metric];
  for (let i = kept.length - 1; i >= 0 && k; i -= 1) {
    const v = num((kept[i].values as Record<string, unknown>)[k]);
    if (v !== null) {
      current = v;
      break;
    }
  }
  if (current === null && values.length) current = values[values.length - 1];
  return { dates, values, current, threshold, tone: thresholdTone(current, threshold) };
}

export interface IssueView {
  store: 'play' | 'apple';
  title: string;
  kind: string;
  where?: string;
  reports?: number;
  users?: number;
  weight?: number;
  versions?: { first?: string; last?: string };
  build?: string;
  os?: { first?: string; last?: string };
  lastSeen?: string;
  url?: string;
  sampleArgs?: { issue: string } | { signature: string };
}

const idText = (v: unknown): string | undefined => (typeof v === 'number' ? String(v) : str(v));

export function playIssueView(row: unknown): IssueView {
  const r = isObj(row) ? row : {};
  const id = idText(r.id);
  const firstOs = idText(r.firstOs);
  const lastOs = idText(r.lastOs);
  return {
    store: 'play',
    title: str(r.cause) ?? str(r.location) ?? '?',
    kind: r.type === 'ANR' ? 'ANR' : (str(r.type) ?? '?'),
    where: str(r.location),
    reports: num(r.reports) ?? undefined,
    users: num(r.users) ?? undefined,
    versions: { first: idText(r.firstVersion), last: idText(r.lastVersion) },
    os: firstOs || lastOs ? { first: firstOs, last: lastOs } : undefined,
    lastSeen: str(r.lastSeen),
    url: str(r.uri),
    sampleArgs: id ? { issue: id } : undefined,
  };
}

export function appleSignatureView(row: unknown): IssueView {
  const r = isObj(row) ? row : {};
  const id = idText(r.id);
  return {
    store: 'apple',
    title: str(r.signature) ?? str(r.type) ?? '?',
    kind: str(r.type) ?? '?',
    weight: num(r.weight) ?? undefined,
    build: idText(r.build),
    sampleArgs: id ? { signature: id } : undefined,
  };
}

export interface CrashRule {
  id: string;
  cause: string;
  fix: string;
}

export const crashRules: ReadonlyArray<CrashRule & { match: (text: string) => boolean }> = [
  {
    id: 'capacitor-permission-states-npe',
    match: (t) => t.includes('NullPointerException') && t.includes('com.getcapacitor.Bridge.getPermissionStates'),
    cause: 'A Capacitor plugin checked its permissions during an activity transition, while the bridge had no activity.',
    fix: 'Ask for the permission state only when the app is active and visible, after a short delay (500 ms, say), never directly from focus or visibility handlers.',
  },
];

export function matchCrashRule(...texts: ReadonlyArray<string | null | undefined>): CrashRule | null {
  const joined = texts.filter((t): t is string => typeof t === 'string' && t !== '').join('\n');
  const rule = crashRules.find((r) => r.match(joined));
  return rule ? { id: rule.id, cause: rule.cause, fix: rule.fix } : null;
}

export interface Sample {
  version?: string;
  device?: string;
  os?: string;
  stack: string[];
}

export function toSample(data: unknown): Sample | null {
  const s = isObj(data) && isObj(data.sample) ? data.sample : null;
  if (!s) return null;
  return {
    version: idText(s.version),
    device: str(s.device),
    os: str(s.os),
    stack: Array.isArray(s.stack) ? s.stack.filter((l): l is string => typeof l === 'string') : [],
  };
}

export function crashRuleFor(view: IssueView, sample: Sample | null): CrashRule | null {
  return matchCrashRule(view.title, view.where, ...(sample ? sample.stack.slice(0, 30) : []));
}

export function issueForAi(app: string, view: IssueView, sample: Sample | null): string {
  const lines: string[] = [];
  lines.push(`## ${view.store === 'play' ? 'Google Play' : 'App Store'} ${view.kind}: ${view.title}`, '', `- App: ${app}`);
  if (view.where && view.where !== view.title) lines.push(`- Location: ${view.where}`);
  if (view.reports !== undefined) lines.push(`- Reports: ${view.reports}${view.users !== undefined ? `, users: ${view.users}` : ''}`);
  if (view.weight !== undefined) lines.push(`- Share of reports: ${Math.round(view.weight * 1000) / 10} %`);
  if (view.versions && (view.versions.first || view.versions.last))
    lines.push(`- versionCode: ${view.versions.first ?? '?'} to ${view.versions.last ?? '?'}`);
  if (view.build) lines.push(`- Build: ${view.build}`);
  if (view.os && (view.os.first || view.os.last)) lines.push(`- Android API: ${view.os.first ?? '?'} to ${view.os.last ?? '?'}`);
  if (view.lastSeen) lines.push(`- Last report: ${view.lastSeen}`);
  const rule = crashRuleFor(view, sample);
  if (rule) lines.push(`- Likely cause: ${rule.cause}`, `- Suggested fix: ${rule.fix}`);
  if (sample) {
    const details = [sample.version ? `version ${sample.version}` : '', sample.device ?? '', sample.os ?? ''].filter(Boolean).join(', ');
    lines.push('', `Sample report${details ? ` (${details})` : ''}, top frames:`, '', '```', ...sample.stack.slice(0, 15));
    if (sample.stack.length > 15) lines.push(`... ${sample.stack.length - 15} more frames`);
    lines.push('```');
  }
  if (view.url) lines.push('', `Console: ${view.url}`);
  return `${lines.join('\n')}\n`;
}

/** The device bars: each device's larger rate, the scale and the tone. */
export function deviceRows(devices: unknown): { model: string; value: number; tone: Tone }[] {
  return (Array.isArray(devices) ? devices : [])
    .filter(isObj)
    .slice(0, 6)
    .map((d) => {
      const value = Math.max(num(d.crash) ?? 0, num(d.anr) ?? 0);
      return { model: str(d.model) ?? '?', value, tone: thresholdTone(value, healthThresholds.device) };
    });
}

export const deviceScale = (rows: readonly { value: number }[]): number =>
  Math.max(healthThresholds.device, ...rows.map((r) => r.value));

export function goalTone(goal: unknown): Tone {
  if (goal === 'poor') return 'bad';
  if (goal === 'fair') return 'warn';
  if (typeof goal === 'string' && goal !== '') return 'ok';
  return 'neutral';
}

export const metricValue = (v: unknown): string => {
  const n = num(v);
  if (n === null) return '–';
  return n < 10 ? n.toFixed(2) : n.toFixed(0);
};

export const pct = (v: number | null | undefined, decimals = 2): string =>
  typeof v === 'number' && Number.isFinite(v) ? `${(v * 100).toFixed(decimals)} %` : '–';
