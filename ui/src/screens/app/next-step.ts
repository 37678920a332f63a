// The one line above each section of an app page that says what to do next there: the first
// rule of the section's table that holds.
import type { IconName } from '../../ds/icons';
import type { Tone } from '../../ds/tone';
import { formatShare } from '../../lib/format';
import { translate } from '../../lib/i18n';
import type { AppSection, AppTab } from '../../lib/routes';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export interface NextStep {
  text: string;
  tone: Tone;
  tab: AppTab | null;
  icon: IconName;
}

export interface StepEntry {
  store: string;
  version?: string | null;
  phase: string;
  fraction?: number | null;
  managed?: boolean | null;
}

export interface StepFacts {
  folder: boolean;
  entries: readonly StepEntry[];
  next: string | null;
  attention: ReadonlyArray<{ tone: string; tab: string; text: string }>;
  /** The `validate` read, when there is one. */
  validate?: unknown;
  /** The `project.listings` read. */
  listings?: unknown;
  unsaved: number;
  /** The catalog comparison and the summary counts. */
  catalog?: unknown;
  summary?: unknown;
  reviews?: unknown;
  games?: unknown;
}

const storeName = (store: string) => (store === 'ios' ? 'App Store' : 'Google Play');
const plural = (key: string, count: number, values: Record<string, unknown> = {}) => translate(key, { count, ...values });

export function readinessBlockers(validate: unknown): number {
  if (!isObj(validate)) return 0;
  const findings = list(validate.findings ?? (isObj(validate.report) ? validate.report.findings : null));
  return findings.filter((f) => isObj(f) && f.level === 'blocker').length;
}

export function listingProblems(read: unknown): number {
  if (!isObj(read)) return 0;
  let count = num(read.problems);
  const locales = isObj(read.locales) ? Object.values(read.locales) : list(read.locales);
  for (const loc of locales) {
    if (!isObj(loc)) continue;
    for (const side of ['play', 'apple']) {
      const fields = isObj(loc[side]) ? (isObj(loc[side].fields) ? loc[side].fields : loc[side]) : null;
      if (!isObj(fields)) continue;
      for (const f of Object.values(fields)) {
        if (isObj(f) && (f.state === 'missing' || f.state === 'over')) count += 1;
      }
    }
  }
  return count;
}

export function unansweredReviews(read: unknown): number | null {
  if (read === null || read === undefined) return null;
  const reviews = isObj(read) ? list(read.reviews) : list(read);
  return reviews.filter((r) => isObj(r) && !r.reply && !r.replied && !r.response).length;
}

export function gamesFacts(read: unknown): { apiOff: boolean; errors: number; changes: number } {
  if (!isObj(read)) return { apiOff: false, errors: 0, changes: 0 };
  const apiOff = isObj(read.playApiDisabled);
  const errors = list(read.findings).filter((f) => isObj(f) && f.level === 'error').length;
  const changes = (s: unknown) => (isObj(s) ? list(s.changes).length : 0);
  return { apiOff, errors, changes: changes(read.apple) + changes(read.play) };
}

export function nextStep(section: AppSection, f: StepFacts): NextStep {
  const step = (text: string, tone: Tone, tab: AppTab | null, icon: IconName): NextStep => ({ text, tone, tab, icon });
  const checksBad = f.attention.filter((a) => a.tone === 'bad' && a.tab === 'checks').length + readinessBlockers(f.validate);
  switch (section) {
    case 'release': {
      const firstBad = f.entries.find((e) => e.phase === 'rejected' || e.phase === 'halted');
      if (firstBad) {
        const key = firstBad.phase === 'rejected' ? 'next.rejected' : 'next.halted';
        return step(translate(key, { version: firstBad.version ?? '?', store: storeName(firstBad.store) }), 'bad', 'releases', 'alertCircle');
      }
      if (checksBad > 0) return step(plural('next.blockers', checksBad), 'bad', 'checks', 'alertCircle');
      const rolling = f.entries.find((e) => e.phase === 'rollout' && typeof e.fraction === 'number' && e.fraction < 1);
      if (rolling) {
        return step(translate('next.rollout', { version: rolling.version ?? '?', share: formatShare(rolling.fraction as number) }), 'info', 'releases', 'rocket');
      }
      const approved = f.entries.find((e) => e.phase === 'approved');
      if (approved) return step(translate('next.approved', { version: approved.version ?? '?' }), 'info', 'releases', 'rocket');
      const draft = f.entries.find((e) => e.phase === 'draft' || e.phase === 'testing');
      if (draft) return step(translate('next.submit', { version: draft.version ?? '?' }), 'info', 'releases', 'send');
      const review = f.entries.find((e) => e.phase === 'review' || e.phase === 'sent');
      if (review) {
        return step(translate(review.managed ? 'next.managed' : 'next.review', { version: review.version ?? '?' }), 'neutral', 'releases', 'clock');
      }
      if (f.folder && !f.next && f.entries.length === 0) return step(translate('next.upload'), 'neutral', 'releases', 'upload');
      const live = f.entries.find((e) => e.phase === 'live' || e.phase === 'released');
      if (live) return step(translate('next.live', { version: live.version ?? '?' }), 'ok', null, 'check');
      return step(translate('next.notRead'), 'neutral', null, 'clock');
    }
    case 'store': {
      if (!f.folder) return step(translate('next.storeLive'), 'neutral', null, 'cloud');
      const problems = listingProblems(f.listings);
      if (problems > 0) return step(plural('next.listingProblems', problems), 'warn', 'listings', 'alert');
      if (f.unsaved > 0) return step(plural('next.unsaved', f.unsaved), 'warn', null, 'edit');
      if (f.listings === null || f.listings === undefined) return step(translate('next.listingsUnread'), 'neutral', 'listings', 'text');
      return step(translate('next.storeOk'), 'ok', null, 'check');
    }
    case 'revenue': {
      const c = isObj(f.catalog) ? f.catalog : null;
      if (c && (c.checked === true || typeof c.inOrder === 'boolean') && c.inOrder === false) {
        const count =
          list(c.missingIos).length + list(c.missingAndroid).length + list(c.onlyIos).length + list(c.onlyAndroid).length;
        return step(plural('next.catalogDiff', count), 'warn', 'catalog', 'alert');
      }
      const s = isObj(f.summary) ? f.summary : {};
      const products = num(s.products);
      const subs = num(s.subscriptions);
      if (products === 0 && subs === 0) return step(translate('next.noProducts'), 'neutral', 'catalog', 'plus');
      return step(
        translate('next.products', {
          products: translate('next.productsN', { count: products }),
          subs: translate('next.subsN', { count: subs }),
        }),
        'ok',
        null,
        'check',
      );
    }
    case 'players': {
      const open = unansweredReviews(f.reviews);
      if (open !== null && open > 0) return step(plural('next.reviews', open), 'warn', 'reviews', 'message');
      const g = gamesFacts(f.games);
      if (g.apiOff) return step(translate('next.gamesApiOff'), 'bad', 'games', 'alertCircle');
      if (g.errors > 0) return step(plural('next.gamesBlockers', g.errors), 'bad', 'games', 'alertCircle');
      if (g.changes > 0) return step(plural('next.gamesSync', g.changes), 'warn', 'games', 'upload');
      if (open === null) return step(translate('next.reviewsUnread'), 'neutral', 'reviews', 'message');
      return step(translate('next.reviewsOk'), 'ok', null, 'check');
    }
    case 'health':
    default: {
      const item = f.attention.find((a) => a.tab === 'health');
      if (item) return step(item.text, item.tone === 'bad' ? 'bad' : 'warn', 'health', 'activity');
      if (checksBad > 0) return step(plural('next.fixFirst', checksBad), 'bad', 'checks', 'shield');
      const checks = f.attention.filter((a) => a.tab === 'checks').length;
      if (checks > 0) return step(plural('next.warnings', checks), 'warn', 'checks', 'shield');
      return step(translate('next.healthOk'), 'ok', null, 'check');
    }
  }
}
