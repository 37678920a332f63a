// The "Rejection risks" card as pure functions: what a scan answer holds, the look and order of
// each finding's severity, its evidence lines and the notes on the scan's declarations.
import type { IconName } from '../../ds/icons';
import { storeName, storeOf, type Store } from '../../ds/names';
import type { Tone } from '../../ds/tone';
import type { ScanFinding } from './ai-finding';

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Most severe first. */
export const severities = ['blocker', 'high', 'medium', 'low'] as const;
export type Severity = (typeof severities)[number];

const looks: Record<Severity | 'accepted', { tone: Tone; icon: IconName }> = {
  blocker: { tone: 'bad', icon: 'alertCircle' },
  high: { tone: 'bad', icon: 'alert' },
  medium: { tone: 'warn', icon: 'alert' },
  low: { tone: 'info', icon: 'info' },
  accepted: { tone: 'ok', icon: 'check' },
};

/** The pill's text key of each look. */
export const severityKeys: Record<Severity | 'accepted', string> = {
  blocker: 'checks.sev.blocker',
  high: 'checks.sev.high',
  medium: 'checks.sev.medium',
  low: 'checks.sev.low',
  accepted: 'checks.sev.accepted',
};

const isSeverity = (v: unknown): v is Severity => typeof v === 'string' && (severities as readonly string[]).includes(v);

/** The reason the owner accepted the risk, or null while it is open. */
export function acceptedReason(finding: ScanFinding): string | null {
  return typeof finding.accepted === 'string' && finding.accepted !== '' ? finding.accepted : null;
}

/** How a finding is drawn: accepted, or its severity; an unknown severity is drawn as low. */
export function findingKind(finding: ScanFinding): Severity | 'accepted' {
  if (acceptedReason(finding) !== null) return 'accepted';
  return isSeverity(finding.severity) ? finding.severity : 'low';
}

export function findingLook(finding: ScanFinding): { tone: Tone; icon: IconName } {
  return looks[findingKind(finding)];
}

/** Sort rank of an open finding; an unknown severity sorts before blocker. */
function rank(finding: ScanFinding): number {
  return isSeverity(finding.severity) ? severities.indexOf(finding.severity) : -1;
}

/** Open findings by severity (stable), and the accepted ones in list order. */
export function splitFindings<T extends { finding: ScanFinding }>(list: readonly T[]): { open: T[]; accepted: T[] } {
  const open = list
    .map((item, i) => ({ item, i }))
    .filter(({ item }) => acceptedReason(item.finding) === null)
    .sort((a, b) => rank(a.item.finding) - rank(b.item.finding) || a.i - b.i)
    .map(({ item }) => item);
  const accepted = list.filter((item) => acceptedReason(item.finding) !== null);
  return { open, accepted };
}

/** The scan's findings; a non-list is an empty list and non-objects are dropped. */
export function scanFindings(data: unknown): ScanFinding[] {
  const list = isObj(data) && Array.isArray(data.findings) ? data.findings : [];
  return list.filter(isObj) as ScanFinding[];
}

/** The names of the SDKs the scan found. */
export function sdkNames(data: unknown): string[] {
  const list = isObj(data) && Array.isArray(data.sdks) ? data.sdks : [];
  return list.filter(isObj).flatMap((s) => (typeof s.name === 'string' && s.name !== '' ? [s.name] : []));
}

/** How many declaration answers only the owner can give, and whether the detected ones differ. */
export function declarationNotes(data: unknown): { ask: number; changed: boolean } {
  const decl = isObj(data) && isObj(data.declarations) ? data.declarations : null;
  const items = decl && Array.isArray(decl.items) ? decl.items : [];
  return {
    ask: items.filter((item) => isObj(item) && item.status === 'ask').length,
    changed: decl?.changed === true,
  };
}

export interface EvidenceItem {
  file: string;
  line: number | null;
  text: string;
}

/** The finding's evidence items that name a file. */
export function evidenceOf(finding: ScanFinding): EvidenceItem[] {
  const list = Array.isArray(finding.evidence) ? finding.evidence : [];
  return list.filter(isObj).flatMap((e) =>
    typeof e.file === 'string' && e.file !== ''
      ? [
          {
            file: e.file,
            line: typeof e.line === 'number' && Number.isFinite(e.line) ? e.line : null,
            text: typeof e.text === 'string' ? e.text : '',
          },
        ]
      : [],
  );
}

/** "{file}:{line}", or the file alone when the line is unknown. */
export function evidencePlace(e: EvidenceItem, file = e.file): string {
  return e.line === null ? file : `${file}:${e.line}`;
}

/** One line per item: the place, then a blank and the text when there is one. */
export function evidenceLines(items: readonly EvidenceItem[]): string {
  return items.map((e) => (e.text ? `${evidencePlace(e)} ${e.text}` : evidencePlace(e))).join('\n');
}

/** The name after the last "/". */
export function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The store mark of a scan finding's store ("apple" or "play"); none for anything else. */
export function scanStore(store: unknown): { mark: Store; name: string } | null {
  const mark = storeOf(store);
  return mark && { mark, name: storeName(mark) };
}

export const text = (v: unknown): string => (typeof v === 'string' ? v : '');
