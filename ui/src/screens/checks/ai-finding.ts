// The AI fix's side of a scan finding: the record the host expects, what the host answers,
// and the small rules the Checks view applies to findings.

export interface Evidence {
  file: unknown;
  line: unknown;
  text?: string;
}

/** A finding of the sidecar's store check `scan`, as far as the Checks view reads it. */
export interface ScanFinding {
  rule?: unknown;
  guideline?: unknown;
  store?: unknown;
  title?: unknown;
  evidence?: unknown;
  fix?: unknown;
  skill?: unknown;
  severity?: unknown;
  accepted?: unknown;
  url?: unknown;
  action?: unknown;
  aiFix?: unknown;
}

/** The finding as `ai_fix_info` and `ai_fix_run` take it. */
export interface AiFinding {
  rule: unknown;
  guideline: unknown;
  store: unknown;
  title: unknown;
  evidence: Evidence[];
  fix: unknown;
  skill: unknown;
}

export interface GitChange {
  path: string;
  status: string;
}

export interface AiFixInfo {
  claude: boolean;
  prompt: string;
  git: boolean;
  gitError: string | null;
  dirty: GitChange[];
}

export interface AiFixOutcome {
  code: number | null;
  timed_out: boolean;
  cancelled: boolean;
  summary: string;
}

export interface AiFixResult {
  runId: string;
  outcome: AiFixOutcome;
  changes: GitChange[];
  diff: string;
}

export interface AiFixRefusal {
  refused: string;
  dirty: GitChange[];
}

/** At most five evidence items, each with its text only when there is one. */
export function toAiFinding(finding: ScanFinding): AiFinding {
  const evidence = Array.isArray(finding.evidence) ? finding.evidence.slice(0, 5) : [];
  return {
    rule: finding.rule,
    guideline: finding.guideline,
    store: finding.store,
    title: finding.title,
    evidence: evidence.map((item: Partial<Evidence> | null) => {
      const out: Evidence = { file: item?.file, line: item?.line };
      if (typeof item?.text === 'string' && item.text !== '') out.text = item.text;
      return out;
    }),
    fix: finding.fix,
    skill: finding.skill,
  };
}

const signedOut = /not logged in|please run \/login|invalid api key|authentication/i;

/** Whether the agent's summary says it is not signed in. */
export function isSignedOutSummary(text: unknown): boolean {
  return typeof text === 'string' && signedOut.test(text);
}

/**
 * Where the product's guides are published, and their names. Neither is known to this
 * program, so no skill gets a link: each shows as code text.
 */
export const guidesLocation = '';
export const publishedGuides: ReadonlySet<string> = new Set();

/** The guide page of a skill, or null when the skill has no published guide. */
export function skillGuideUrl(
  skill: unknown,
  guides: ReadonlySet<string> = publishedGuides,
  location: string = guidesLocation,
): string | null {
  if (typeof skill !== 'string' || location === '') return null;
  const name = skill
    .trim()
    .replace(/^skills\//i, '')
    .replace(/\/SKILL\.md$/i, '');
  return guides.has(name) ? `${location}/${name}/SKILL.md` : null;
}

/** Two findings are the same when store, rule and title are equal. */
export function sameFinding(a: ScanFinding, b: ScanFinding): boolean {
  return a.store === b.store && a.rule === b.rule && a.title === b.title;
}

const fixableMethods = new Set(['scan.write', 'play.listing', 'apple.listing', 'apple.review_details']);

/** A finding with a store action the Fix button runs; such findings never get the AI control. */
export function isFixableAction(finding: ScanFinding): boolean {
  const action = finding.action as { method?: unknown; args?: unknown } | null | undefined;
  if (typeof action !== 'object' || action === null) return false;
  const args = action.args;
  return (
    typeof action.method === 'string' &&
    fixableMethods.has(action.method) &&
    typeof args === 'object' &&
    args !== null &&
    !Array.isArray(args)
  );
}

/** A finding the AI may take: marked so, not accepted, and no store action. */
export function isAiFixable(finding: ScanFinding): boolean {
  const accepted = typeof finding.accepted === 'string' && finding.accepted !== '';
  return finding.aiFix === true && !accepted && !isFixableAction(finding);
}

/** The rendered identity of each finding: "{store}|{rule}|{title}|{n}", n counting equal triples. */
export function findingKeys(findings: readonly ScanFinding[]): string[] {
  const seen = new Map<string, number>();
  return findings.map((f) => {
    const triple = `${String(f.store)}|${String(f.rule)}|${String(f.title)}`;
    const n = (seen.get(triple) ?? 0) + 1;
    seen.set(triple, n);
    return `${triple}|${n}`;
  });
}

/** The scan's findings, plus the active one at the end when the scan no longer holds it. */
export function shownFindings(findings: readonly ScanFinding[], active: ScanFinding | null): ScanFinding[] {
  if (!active || findings.some((f) => sameFinding(f, active))) return [...findings];
  return [...findings, active];
}
