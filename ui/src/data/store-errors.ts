// What a failed store read means, in plain words: the classification of a Google Play error
// text, the one-line explanation of any store error, the fix-hint table, and the grouping of
// disabled Google APIs across the portfolio.
import { setErrorHintLookup } from '../ds/error-hint';
import { translate } from '../lib/i18n';
import { cloudApiPage, PLAY_USERS_URL } from '../lib/links';

export type StoreFinding =
  | { kind: 'api-disabled'; service: string; serviceTitle: string; projectId: string | null; activationUrl: string }
  | { kind: 'no-app-access'; app: string | null; usersUrl: string }
  | { kind: 'auth-revoked' }
  | { kind: 'quota'; serviceTitle: string | null };

const REPORTING = 'playdeveloperreporting.googleapis.com';
const PUBLISHER = 'androidpublisher.googleapis.com';

// Titles of the services whose errors name no title of their own.
const serviceTitles: Record<string, string> = {
  [REPORTING]: 'Google Play Developer Reporting API',
  [PUBLISHER]: 'Google Play Android Developer API',
  'storage.googleapis.com': 'Cloud Storage API',
  'storage-api.googleapis.com': 'Cloud Storage API',
  'storage-component.googleapis.com': 'Cloud Storage',
};

export { PLAY_USERS_URL };

function httpStatus(text: string): number | null {
  const m = /-> ?(\d{3})\b/.exec(text) ?? /"code"\s*:\s*(\d{3})\b/.exec(text);
  return m ? Number(m[1]) : null;
}

function serviceIn(text: string): string | null {
  // The named service first: the error's detail type ("type.googleapis.com/...") names none.
  const named = /"service"\s*:\s*"([a-z0-9][a-z0-9-]*\.googleapis\.com)"/i.exec(text);
  if (named) return named[1].toLowerCase();
  const all = text.match(/\b[a-z0-9][a-z0-9-]*\.googleapis\.com\b/gi) ?? [];
  const m = all.find((s) => s.toLowerCase() !== 'type.googleapis.com');
  return m ? m.toLowerCase() : null;
}

function titleIn(text: string): string | null {
  const m = /"serviceTitle"\s*:\s*"([^"\\]{1,120})"/.exec(text);
  return m ? m[1].trim() || null : null;
}

function projectIn(text: string): string | null {
  const m =
    /\bin project ([a-z0-9][a-z0-9:.-]{0,62})/i.exec(text) ??
    /"consumer"\s*:\s*"projects\/([a-z0-9][a-z0-9:.-]{0,62})"/i.exec(text) ??
    /\bGoogle Cloud project ([a-z0-9][a-z0-9:.-]{0,62})/i.exec(text) ??
    /[?&]project=([a-z0-9][a-z0-9:.-]{0,62})/i.exec(text);
  return m ? m[1].replace(/[.:]+$/, '') : null;
}

/**
 * The Cloud console page that turns an API on. Built from the service and project names only
 * (both checked to be plain names), never taken over from the error text, so an error cannot
 * make the program open an address of its choosing.
 */
export function activationUrlFor(service: string, projectId: string | null): string {
  return cloudApiPage(service, projectId);
}

const disabledRe =
  /SERVICE_DISABLED|has not been used in project|accessNotConfigured|API has not been used|it is disabled\. Enable it| turned on in Google Cloud project/i;
const quotaRe = /RESOURCE_EXHAUSTED|rateLimitExceeded|\bquota (exceeded|metric)|Quota exceeded/i;
const revokedRe = /UNAUTHENTICATED|invalid_grant|Invalid JWT|account not found|invalid_client/i;
const accessRe = /PERMISSION_DENIED|caller does not have permission|does not have permission|not have access/i;

/** The kind of a Google Play error text, or null when it is none of the known set-up problems. */
export function classifyStoreError(text: unknown, opts: { app?: string | null } = {}): StoreFinding | null {
  if (typeof text !== 'string' || text === '') return null;
  const status = httpStatus(text);
  if (disabledRe.test(text)) {
    const service = serviceIn(text) ?? REPORTING;
    const projectId = projectIn(text);
    return {
      kind: 'api-disabled',
      service,
      serviceTitle: titleIn(text) ?? serviceTitles[service] ?? service,
      projectId,
      activationUrl: activationUrlFor(service, projectId),
    };
  }
  if (status === 429 || quotaRe.test(text)) {
    const service = serviceIn(text);
    return { kind: 'quota', serviceTitle: titleIn(text) ?? (service ? (serviceTitles[service] ?? service) : null) };
  }
  if (status === 401 || revokedRe.test(text)) return { kind: 'auth-revoked' };
  if (status === 403 && accessRe.test(text)) {
    const pkg = /\/(?:applications|apps)\/([A-Za-z0-9_.]+)/.exec(text);
    return { kind: 'no-app-access', app: opts.app || (pkg ? pkg[1] : null), usersUrl: PLAY_USERS_URL };
  }
  return null;
}

/** What a disabled API stops, as a dictionary key. */
export function disabledApiUse(service: string): string {
  if (service === REPORTING) return 'gerr.what.reporting';
  if (service === PUBLISHER) return 'gerr.what.publisher';
  if (service === 'storage.googleapis.com' || service === 'storage-api.googleapis.com') return 'gerr.what.storage';
  return 'gerr.what.other';
}

/** The plain sentence of a finding in the interface language. */
export function findingText(f: StoreFinding): string {
  switch (f.kind) {
    case 'api-disabled':
      return translate('gerr.apiDisabled', {
        what: translate(disabledApiUse(f.service)),
        service: f.serviceTitle,
        project: f.projectId ?? translate('gerr.projectUnknown'),
      });
    case 'no-app-access':
      return translate('gerr.noAccess', { app: f.app ?? translate('gerr.thisApp') });
    case 'auth-revoked':
      return translate('gerr.revoked');
    case 'quota':
      return translate('gerr.quota');
  }
}

const english: Record<string, string> = {
  reporting: 'Crash and ANR data',
  publisher: 'Reading the app on Google Play',
  storage: 'Play statistics',
  other: 'This read',
};

// The fixed English sentence, for log lines and texts that are not shown translated.
function englishSentence(f: StoreFinding): string {
  switch (f.kind) {
    case 'api-disabled':
      return `${english[disabledApiUse(f.service).slice('gerr.what.'.length)]} needs the ${f.serviceTitle} turned on in Google Cloud project ${f.projectId ?? "(the service account's project)"}.`;
    case 'no-app-access':
      return `The service account has no access to ${f.app ?? 'this app'} in Play Console: add it under Users and permissions.`;
    case 'auth-revoked':
      return 'Google refused the service account key: it was revoked, deleted or has expired. Add a new JSON key in Accounts.';
    case 'quota':
      return 'The Google API quota is used up for now. Try again later.';
  }
}

const MAX_EXPLAIN = 300;

function cut(text: string): string {
  const chars = Array.from(text);
  return chars.length > MAX_EXPLAIN ? chars.slice(0, MAX_EXPLAIN).join('') : text;
}

/**
 * One line for any store error text: the sentence of a recognised problem, else the text
 * before its JSON part with that JSON's own message, else the first line.
 */
export function explainStoreError(text: unknown): string {
  if (typeof text !== 'string') return '';
  const finding = classifyStoreError(text);
  if (finding) return cut(englishSentence(finding));
  const brace = text.indexOf('{');
  if (brace >= 0) {
    const json = jsonMessage(text.slice(brace));
    if (json) {
      const before = text.slice(0, brace).trim().replace(/[:\s-]+$/, '');
      return cut(before ? `${before}: ${json}` : json);
    }
  }
  const first = text.split(/\r?\n/).find((l) => l.trim() !== '') ?? '';
  return cut(first.trim());
}

function jsonMessage(text: string): string | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    // Text after the JSON part: try the longest balanced prefix.
    const end = text.lastIndexOf('}');
    if (end < 0) return null;
    try {
      value = JSON.parse(text.slice(0, end + 1));
    } catch {
      return null;
    }
  }
  const pick = (v: unknown): string | null => {
    if (!v || typeof v !== 'object') return null;
    const o = v as Record<string, unknown>;
    for (const name of ['message', 'detail', 'error_description']) {
      if (typeof o[name] === 'string' && o[name]) return o[name] as string;
    }
    if (o.error && typeof o.error === 'object') return pick(o.error);
    if (typeof o.error === 'string' && o.error) return o.error;
    return null;
  };
  return pick(value);
}

// The fix hints: the first pattern that matches an error text names the hint.
const hintTable: ReadonlyArray<readonly [RegExp, string]> = [
  [/no (app store connect |google play |store )?(key|credentials?)\b|credentials? (are )?missing|no account (is )?(mapped|assigned)|not mapped to an account/i, 'hint.keys'],
  [/insufficient permission|not (have|has) (the )?permission|lacks? (a )?(permission|role)|forbidden role/i, 'hint.permission'],
  [/tidewarden\.config|missing in the config|not set in the config|config (value|key) missing/i, 'hint.config'],
  [/no render(ed|s)? (screenshots?|found)|render (the )?screenshots first/i, 'hint.renders'],
  [/\bffmpeg\b|\bffprobe\b/i, 'hint.ffmpeg'],
  [/chrome( for testing)? (not found|is missing)|no chrome\b|browser (not found|executable)/i, 'hint.chrome'],
  [/no snapshot|snapshot (not found|missing)/i, 'hint.snapshot'],
  [/reportsBucket|cloud storage (bucket|uri)|no bucket/i, 'hint.bucket'],
  [/analytics report(s)? (not (started|requested)|request missing)|no analytics report/i, 'hint.analyticsSetup'],
  [/no (editable )?(app store )?version|version (does not exist|not found)|create the version/i, 'hint.version'],
  [/fastlane/i, 'hint.fastlane'],
  [/price sheet|prices\.csv/i, 'hint.priceSheet'],
  [/price point/i, 'hint.pricePoint'],
  [/ENOTFOUND|ECONNREFUSED|ECONNRESET|ETIMEDOUT|EAI_AGAIN|network (is )?unreachable|could not resolve host|timed out/i, 'hint.network'],
  [/confirm(ation)? (token|required)|needs? (your )?confirmation/i, 'hint.confirm'],
  [/not a git repository|git log|no git history/i, 'hint.git'],
];

/** The dictionary key of the fix hint for an error text, or null. */
export function storeErrorHint(text: unknown): string | null {
  if (typeof text !== 'string' || text === '') return null;
  for (const [pattern, key] of hintTable) if (pattern.test(text)) return key;
  return null;
}

setErrorHintLookup(storeErrorHint);

export interface StoreErrorEntry {
  error: string;
  detail?: string;
  finding?: StoreFinding | null;
}

export function entryRaw(entry: StoreErrorEntry): string {
  return typeof entry.detail === 'string' && entry.detail ? entry.detail : String(entry.error ?? '');
}

export function entryFinding(entry: StoreErrorEntry, app?: string | null): StoreFinding | null {
  if (entry.finding) return entry.finding;
  return classifyStoreError(entryRaw(entry), { app });
}

export interface BlockedGroup {
  projectId: string | null;
  service: string;
  serviceTitle: string;
  activationUrl: string;
  apps: string[];
}

/** Disabled Google APIs across apps, one group per project and service, in order of first sight. */
export function blockedProjects(
  apps: ReadonlyArray<{ name: string; errors: ReadonlyArray<string | StoreErrorEntry | null | undefined> }>,
): BlockedGroup[] {
  const groups = new Map<string, BlockedGroup>();
  for (const app of Array.isArray(apps) ? apps : []) {
    for (const raw of Array.isArray(app?.errors) ? app.errors : []) {
      if (!raw) continue;
      const entry: StoreErrorEntry = typeof raw === 'string' ? { error: raw } : raw;
      let finding: StoreFinding | null;
      try {
        finding = entryFinding(entry, app.name);
      } catch {
        finding = null;
      }
      if (!finding || finding.kind !== 'api-disabled') continue;
      const key = `${finding.projectId ?? '?'}|${finding.service}`;
      let group = groups.get(key);
      if (!group) {
        group = {
          projectId: finding.projectId,
          service: finding.service,
          serviceTitle: finding.serviceTitle,
          activationUrl: finding.activationUrl,
          apps: [],
        };
        groups.set(key, group);
      }
      if (!group.apps.includes(app.name)) group.apps.push(app.name);
    }
  }
  return [...groups.values()];
}
