// The TestFlight read as the view shows it: groups, recent builds, which builds can be tested,
// and the tone of a build state.
import type { Tone } from '../../ds/tone';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export interface TfGroup {
  id: string;
  name: string;
  internal: boolean;
  testers: number;
  builds: number | 'all';
  publicLink: boolean;
}
export interface TfBuild {
  version: string;
  build: string;
  uploaded: string;
  processing: string;
  internal: string;
  external: string;
}
export interface TfState {
  groups: TfGroup[];
  builds: TfBuild[];
  missingGroups: string[];
}

export function parseTestFlight(data: unknown): TfState {
  const d = isObj(data) ? data : {};
  return {
    groups: list(d.groups)
      .filter(isObj)
      .map((g) => ({
        id: text(g.id),
        name: text(g.name),
        internal: g.internal === true,
        testers: count(g.testers),
        builds: g.builds === 'all' ? 'all' : count(g.builds),
        publicLink: g.publicLink === true,
      })),
    builds: list(d.builds)
      .filter(isObj)
      .map((b) => ({
        version: text(b.version),
        build: text(b.build),
        uploaded: text(b.uploaded),
        processing: text(b.processing),
        internal: text(b.internal),
        external: text(b.external),
      })),
    missingGroups: list(d.missingGroups).map(text).filter(Boolean),
  };
}

export const usable = (b: TfBuild) => !!b.build && b.processing === 'VALID' && !b.internal.includes('EXPIRED');

/** The chip of a build state: its words in lower case and the tone of the first rule that holds. */
export function stateChip(state: string): { text: string; tone: Tone } | null {
  if (!state) return null;
  const label = state.replace(/_/g, ' ').toLowerCase();
  const validAlone = state.replace(/INVALID/g, '').includes('VALID');
  if (/IN_BETA_TESTING|BETA_APPROVED|READY_FOR_BETA_TESTING/.test(state) || validAlone) return { text: label, tone: 'ok' };
  if (/WAITING|IN_BETA_REVIEW|PROCESSING|READY_FOR_BETA_SUBMISSION/.test(state)) return { text: label, tone: 'warn' };
  if (state.includes('EXPIRED')) return { text: label, tone: 'neutral' };
  if (/REJECTED|FAILED|INVALID|MISSING_EXPORT_COMPLIANCE/.test(state)) return { text: label, tone: 'bad' };
  return { text: label, tone: 'neutral' };
}

/** The What to Test text can be set when, trimmed, it is not empty and does not begin with "-". */
export const canSetWhatToTest = (value: string) => {
  const v = value.trim();
  return v !== '' && !v.startsWith('-');
};
