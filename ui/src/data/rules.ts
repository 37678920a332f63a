// The data layer's pure rules: read keys, age limits, lanes, the reads of one app, what a
// sidecar answer means, quota and throttling, progress in log lines, and which reads a write
// makes outdated. The host does its own checks and relies on none of this.
import { translate } from '../lib/i18n';
import { explainStoreError } from './store-errors';

export type Lane = 'apple' | 'play' | 'local';

export interface QuotaInfo {
  store?: unknown;
  limit?: unknown;
  remaining?: unknown;
  throttled?: unknown;
}

/** The value `sidecar_call` answers; every member may be missing or of another type. */
export interface SidecarAnswer {
  ok?: unknown;
  data?: unknown;
  outcome?: unknown;
  exitCode?: unknown;
  output?: unknown;
  error?: unknown;
  command?: unknown;
  quota?: QuotaInfo | null;
}

export const US = '\u001f';

export function readKey(target: string, method: string, args: unknown = {}): string {
  let text: string;
  try {
    text = JSON.stringify(args ?? {}) ?? '{}';
  } catch {
    text = '{}';
  }
  return `${target}${US}${method}${US}${text}`;
}

export const LIVE_PORTFOLIO_KEY = `*${US}portfolio.status${US}{"live":true}`;
export const OFFLINE_PORTFOLIO_KEY = `*${US}portfolio.status${US}{}`;
/** The local tools list ("system.tools", no project); the Dependencies screen reads it. */
export const SYSTEM_TOOLS_KEY = `*${US}system.tools`;
export const READ_ALL_KEY = `*${US}readAll`;
export const IMPORT_KEY = `*${US}import`;
export const storeAppsKey = (id: string) => `account:${id}${US}store_apps.list`;
export const accountCheckKey = (id: string) => `account:${id}${US}account.check`;

export function methodOfKey(key: string): string {
  return key.split(US)[1] ?? '';
}

const MINUTE = 60000;
const ages: Record<string, number> = {
  'portfolio.status': 5,
  'apple.status': 5,
  'play.status': 5,
  'apple.testflight_status': 5,
  'reviews.list': 15,
  'catalog.diff': 30,
  'prices.current': 30,
  'project.listings': 30,
  'project.editable': 30,
  'listing.live': 30,
  'apple.ppo_status': 30,
  validate: 30,
  scan: 30,
  'art.live': 360,
  health: 360,
  'health.issue': 360,
  'analytics.compare': 360,
  'aso.audit': 360,
};

/** Minutes after which a saved read of the method counts as stale. */
export function ageLimit(method: string): number {
  return Object.hasOwn(ages, method) ? ages[method] : 30;
}

/** A missing or unreadable time is stale. */
export function isStale(method: string, at: unknown, now: number = Date.now()): boolean {
  const t = typeof at === 'number' ? at : typeof at === 'string' ? Date.parse(at) : NaN;
  if (!Number.isFinite(t)) return true;
  return now - t > ageLimit(method) * MINUTE;
}

const localMethods = new Set([
  'project.listings',
  'project.editable',
  'scan',
  'analytics.compare',
  'aso.audit',
  'reviews.drafts',
  'project.declarations',
  'project.renders',
  'project.icon',
]);

export interface Sides {
  ios: boolean;
  android: boolean;
}

export function lanesFor(method: string, sides: Sides): Lane[] {
  if (method.startsWith('apple.')) return ['apple'];
  if (method.startsWith('play.')) return ['play'];
  if (localMethods.has(method)) return ['local'];
  const lanes: Lane[] = [];
  if (sides.ios) lanes.push('apple');
  if (sides.android) lanes.push('play');
  return lanes.length ? lanes : ['local'];
}

export interface AppRead {
  method: string;
  args: Record<string, unknown>;
}

/** The reads that make up one app, in the order they are read. */
export function appReads(facts: { folder: boolean; ios: boolean; android: boolean }): AppRead[] {
  const out: AppRead[] = [];
  const add = (method: string, args: Record<string, unknown> = {}) => out.push({ method, args });
  const store = facts.ios || facts.android;
  if (facts.ios) {
    add('apple.status');
    add('apple.testflight_status');
  }
  if (facts.android) add('play.status');
  if (store) {
    add('reviews.list', { days: 30 });
    add('health');
  }
  if (facts.folder) {
    add('scan');
    add('project.listings');
    add('project.editable');
    if (store) {
      add('catalog.diff');
      add('prices.current');
      add('validate');
    }
    add('analytics.compare');
    add('aso.audit');
  }
  if (facts.ios) add('apple.ppo_status');
  if (!facts.folder && store) add('listing.live');
  return out;
}

const findingsMethods = new Set(['scan', 'check', 'validate', 'health', 'check_aso', 'shots_check', 'catalog_diff', 'aso_audit']);

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function hasData(answer: SidecarAnswer): boolean {
  return answer.data !== undefined && answer.data !== null;
}

export function readOutcome(method: string, answer: unknown): string {
  if (!isObject(answer)) return 'failed';
  const a = answer as SidecarAnswer;
  if (typeof a.outcome === 'string' && a.outcome) return a.outcome;
  if (a.exitCode === 0) return 'ok';
  if (a.exitCode === 3) return 'declined';
  if (a.exitCode === 1 && hasData(a) && findingsMethods.has(method.replace(/\./g, '_'))) return 'findings';
  return 'failed';
}

export function isUsableRead(method: string, answer: unknown): boolean {
  if (!isObject(answer) || !hasData(answer as SidecarAnswer)) return false;
  const outcome = readOutcome(method, answer);
  return outcome === 'ok' || outcome === 'findings';
}

function isNoise(line: string): boolean {
  if (line.trim() === '') return true;
  if (/^\s+at /.test(line)) return true;
  if (/^[\s[\](){},;]+$/.test(line)) return true;
  if (/^\s*(usage|options|examples?):/i.test(line)) return true;
  if (/^\s{2,}--?[A-Za-z0-9_]/.test(line)) return true;
  return false;
}

function stripLogPrefix(line: string): string {
  return line.replace(/^\d{2}:\d{2}:\d{2} \[[^\]]*\] /, '').replace(/^\S+ \[[^\]]*\] /, '');
}

/** The text that explains a failed answer: its error, else the last meaningful output line. */
export function answerErrorText(answer: unknown): string {
  const a: SidecarAnswer = isObject(answer) ? (answer as SidecarAnswer) : {};
  if (typeof a.error === 'string' && a.error.trim() !== '') return explainStoreError(a.error);
  const output = typeof a.output === 'string' ? a.output : '';
  const lines = output.split(/\r?\n/);
  // A usage block at the end is the tool explaining itself, not the failure.
  let usageAt = lines.length;
  for (let i = lines.length - 1; i >= 0; i--) {
    const header = /^\s*(usage|options|examples?):/i.test(lines[i]);
    if (header) usageAt = i;
    else if (!isNoise(lines[i]) && !/^\s/.test(lines[i])) break;
  }
  for (let i = usageAt - 1; i >= 0; i--) {
    if (isNoise(lines[i])) continue;
    const text = Array.from(stripLogPrefix(lines[i].trim())).slice(0, 500).join('');
    return explainStoreError(text);
  }
  const code = typeof a.exitCode === 'number' ? a.exitCode : '?';
  return translate('common.exitNoMessage', { code });
}

export function shortError(text: unknown, limit = 140): string {
  const s = typeof text === 'string' ? text : text == null ? '' : String(text);
  const lines = s.split(/\r?\n/).map((l) => l.trim()).filter((l) => l !== '');
  let last = lines.length ? lines[lines.length - 1] : '';
  last = last.replace(/^\S+ \[[^\]]*\] /, '');
  const chars = Array.from(last);
  return chars.length > limit ? `${chars.slice(0, limit - 1).join('')}\u2026` : last;
}

const throttleRe = /(^|[^0-9A-Za-z])429([^0-9A-Za-z]|$)|RESOURCE_EXHAUSTED|rate.?limit|quota exceeded/i;

export function looksThrottled(text: unknown): boolean {
  return typeof text === 'string' && text !== '' && throttleRe.test(text);
}

export interface QuotaRecord {
  limit: number;
  remaining: number;
  at: number;
}

export interface ReadClass {
  quota?: { credential: string; limit: number; remaining: number } | null;
  throttled: boolean;
}

export function classifyRead(answer: unknown, error: unknown, task: { accounts?: readonly string[] }): ReadClass {
  const out: ReadClass = { throttled: false };
  if (isObject(answer)) {
    const a = answer as SidecarAnswer;
    const q = isObject(a.quota) ? a.quota : null;
    if (q && q.store === 'apple' && typeof q.limit === 'number' && typeof q.remaining === 'number') {
      const credential = (task.accounts ?? []).find((c) => c.startsWith('apple:')) ?? 'apple:default';
      out.quota = { credential, limit: q.limit, remaining: q.remaining };
    }
    if (a.ok !== true && ((q && q.throttled === true) || looksThrottled(a.output))) out.throttled = true;
  }
  if (error !== undefined && error !== null) {
    const text = typeof error === 'string' ? error : isObject(error) && typeof error.message === 'string' ? error.message : '';
    if (looksThrottled(text)) out.throttled = true;
  }
  return out;
}

// Progress in a log line follows the same rule as the toasts' job progress.
export { progressInLine as progressFromLine, type ToastProgress as Progress } from '../app/toasts/store';

export interface SideFacts {
  ios?: unknown;
  android?: unknown;
  ignoredStores?: readonly string[];
  project?: { appleAccount?: string | null; playAccount?: string | null } | null;
}

/** Which stores an app is read on, from its record and its portfolio status. */
export function storeSides(app: SideFacts, status?: unknown): Sides {
  const ignored = Array.isArray(app.ignoredStores) ? app.ignoredStores : [];
  const platforms = isObject(status) && isObject(status.app) && isObject((status.app as Record<string, unknown>).platforms)
    ? ((status.app as Record<string, unknown>).platforms as Record<string, unknown>)
    : null;
  const side = (name: 'ios' | 'android', account: string | null | undefined) => {
    if (ignored.includes(name)) return false;
    if (app[name]) return true;
    if (platforms) return platforms[name] != null;
    return !!account;
  };
  return {
    ios: side('ios', app.project?.appleAccount),
    android: side('android', app.project?.playAccount),
  };
}

export interface Invalidation {
  methods: string[] | null;
  portfolio: boolean;
}

const invalidationRows: ReadonlyArray<[string[], string[] | null, boolean]> = [
  [['owner.play_rollout', 'owner.ios_phased'], ['apple.status', 'play.status'], true],
  [['reviews.*', 'owner.reply_send'], ['reviews.list', 'reviews.drafts'], false],
  [
    ['prices.*', 'owner.prices_import', 'apple.iap', 'apple.subscriptions', 'play.products', 'play.subscriptions'],
    ['prices.current', 'prices.diff', 'catalog.diff', 'validate', 'scan'],
    false,
  ],
  [
    ['apple.listing_pull', 'play.listing_pull', 'play.listing', 'apple.appinfo', 'apple.review_details'],
    ['project.listings', 'project.editable', 'listing.live', 'validate', 'scan', 'aso.audit'],
    false,
  ],
  [
    ['art.*', 'shots.*', 'apple.screenshots', 'apple.previews', 'play.images', 'icons'],
    ['art.live', 'project.renders', 'project.icon', 'validate', 'scan'],
    false,
  ],
  [['apple.testflight_*', 'owner.testflight_testers'], ['apple.testflight_status'], false],
  [['owner.ppo_*', 'apple.ppo_*'], ['apple.ppo_status'], false],
  [['apple.game_center', 'play.games'], ['games.status'], false],
  [['apple.encryption', 'play.data_safety'], ['project.declarations', 'validate', 'scan'], false],
  [['analytics.*'], ['analytics.compare'], false],
];

function nameMatches(pattern: string, method: string): boolean {
  return pattern.endsWith('*') ? method.startsWith(pattern.slice(0, -1)) : pattern === method;
}

/** The reads a write makes outdated; `methods` null means every read of the app. */
export function invalidationFor(method: string): Invalidation {
  for (const [names, methods, portfolio] of invalidationRows) {
    if (names.some((n) => nameMatches(n, method))) return { methods: [...(methods ?? [])], portfolio };
  }
  return { methods: null, portfolio: true };
}

export function credentialKey(account: { id: string; kind: string } | null | undefined): string | null {
  if (!account) return null;
  return account.kind === 'play' ? `play:${account.id}` : `apple:${account.id}`;
}
