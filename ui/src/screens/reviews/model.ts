// The reviews inbox as pure functions: drafts matched by file name, the filter, the summary, the
// selection rule, reply limits and the incentive wording check.

import type { StoreKind } from '../../ds/names';

/** The reviews keep the sidecar's store names. */
export type Store = StoreKind;

export interface Review {
  store: Store;
  id: string;
  rating: number;
  title?: string;
  body: string;
  date: string;
  where?: string;
  appVersion?: string;
  reply?: { text: string; date?: string } | null;
}

export interface DraftIssue {
  level: 'error' | 'warn';
  msg: string;
}

export interface Draft {
  file: string;
  reply: string;
  approved: boolean;
  sent?: string;
  issues: DraftIssue[];
}

export interface Filter {
  store: 'all' | Store;
  stars: readonly number[];
  unanswered: boolean;
  search: string;
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The reviews of an answer, each made safe to show; anything that is not a review is left out. */
export function toReviews(data: unknown): Review[] {
  if (!Array.isArray(data)) return [];
  const out: Review[] = [];
  for (const r of data) {
    if (!isObj(r) || (r.store !== 'apple' && r.store !== 'play')) continue;
    const id = typeof r.id === 'string' ? r.id : typeof r.id === 'number' ? String(r.id) : '';
    if (!id) continue;
    const rating = typeof r.rating === 'number' && Number.isFinite(r.rating) ? r.rating : 0;
    const reply = isObj(r.reply) && typeof r.reply.text === 'string' ? { text: r.reply.text, date: text(r.reply.date) } : null;
    out.push({
      store: r.store,
      id,
      rating,
      title: text(r.title) || undefined,
      body: text(r.body),
      date: text(r.date),
      where: text(r.where) || undefined,
      appVersion: text(r.appVersion) || undefined,
      reply,
    });
  }
  return out;
}

export function toDrafts(data: unknown): Draft[] {
  const list = isObj(data) && Array.isArray(data.drafts) ? data.drafts : [];
  const out: Draft[] = [];
  for (const d of list) {
    if (!isObj(d) || typeof d.file !== 'string') continue;
    const issues = Array.isArray(d.issues)
      ? d.issues
          .filter(isObj)
          .map((i) => ({ level: i.level === 'error' ? ('error' as const) : ('warn' as const), msg: text(i.msg) }))
      : [];
    out.push({ file: d.file, reply: text(d.reply), approved: d.approved === true, sent: text(d.sent) || undefined, issues });
  }
  return out;
}

/** The draft file name of a review: store, "-", the id made safe and cut to 120, ".md". */
export function draftName(store: string, id: string): string {
  return `${store}-${Array.from(id.replace(/[^A-Za-z0-9._-]/gu, '_')).slice(0, 120).join('')}.md`;
}

/** The last part of a path, after the last "/" or "\". */
export function baseName(file: string): string {
  return file.slice(Math.max(file.lastIndexOf('/'), file.lastIndexOf('\\')) + 1);
}

export interface DraftMatch {
  draft: Draft | null;
  /** Another review of the list maps to the same file: the draft belongs to neither. */
  shared: boolean;
}

/**
 * Drafts by review. Two reviews whose ids differ only in replaced characters (or after 120)
 * share one file name; such a file is given to neither, so one review's reply can never be
 * sent under the other.
 */
export function matchDrafts(reviews: readonly Review[], drafts: readonly Draft[]): Map<Review, DraftMatch> {
  const byName = new Map<string, Draft>();
  for (const d of drafts) byName.set(baseName(d.file), d);
  // Each file name's first review key, or SHARED once a review with another key maps to it.
  const owners = new Map<string, string | typeof SHARED>();
  const names = reviews.map((r) => {
    const name = draftName(r.store, r.id);
    const key = `${r.store}\u0000${r.id}`;
    const owner = owners.get(name);
    if (owner === undefined) owners.set(name, key);
    else if (owner !== SHARED && owner !== key) owners.set(name, SHARED);
    return name;
  });
  // Most reviews have no draft: they share one answer instead of one object each.
  const out = new Map<Review, DraftMatch>();
  reviews.forEach((r, i) => {
    if (owners.get(names[i]) === SHARED) out.set(r, SHARED_MATCH);
    else {
      const draft = byName.get(names[i]);
      out.set(r, draft ? { draft, shared: false } : NO_DRAFT);
    }
  });
  return out;
}

const SHARED = Symbol('shared');
const SHARED_MATCH: DraftMatch = Object.freeze({ draft: null, shared: true });
const NO_DRAFT: DraftMatch = Object.freeze({ draft: null, shared: false });

export interface Summary {
  count: number;
  average: number | null;
  perStar: [number, number, number, number, number];
  unanswered: number;
}

/** Over the chosen store only: the other filters do not change the summary. */
export function summarize(reviews: readonly Review[], store: Filter['store']): Summary {
  const perStar: Summary['perStar'] = [0, 0, 0, 0, 0];
  let count = 0;
  let sum = 0;
  let rated = 0;
  let unanswered = 0;
  for (const r of reviews) {
    if (store !== 'all' && r.store !== store) continue;
    count += 1;
    if (!r.reply) unanswered += 1;
    if (Number.isInteger(r.rating) && r.rating >= 1 && r.rating <= 5) {
      perStar[r.rating - 1] += 1;
      sum += r.rating;
      rated += 1;
    }
  }
  return { count, average: rated ? sum / rated : null, perStar, unanswered };
}

// A review's time, read once per review and kept as long as the review is (a filter change
// sorts the whole list again).
const times = new WeakMap<Review, number>();
const time = (r: Review): number => {
  let t = times.get(r);
  if (t === undefined) {
    t = Date.parse(r.date);
    if (!Number.isFinite(t)) t = -Infinity;
    times.set(r, t);
  }
  return t;
};

export function filterReviews(reviews: readonly Review[], f: Filter): Review[] {
  const q = f.search.trim().toLowerCase();
  const stars = new Set(f.stars);
  const kept = reviews.filter(
    (r) =>
      (f.store === 'all' || r.store === f.store) &&
      (stars.size === 0 || stars.has(r.rating)) &&
      (!f.unanswered || !r.reply) &&
      (!q || `${r.title ?? ''} ${r.body}`.toLowerCase().includes(q)),
  );
  // Newest first; equal times keep the list's order (the sort is stable).
  return kept.sort((a, b) => time(b) - time(a) || 0);
}

/** The chosen review when still listed, else the first unanswered one with a draft, else the first. */
export function selectReview(
  list: readonly Review[],
  chosen: Review | null,
  drafts: Map<Review, DraftMatch>,
): Review | null {
  if (chosen && list.includes(chosen)) return chosen;
  return list.find((r) => !r.reply && drafts.get(r)?.draft) ?? list[0] ?? null;
}

export const replyLimit = (store: Store): number => (store === 'play' ? 350 : 5970);
export const SAVE_LIMIT = 6000;

/** Unicode code points of the trimmed text. */
export const codePoints = (s: string): number => Array.from(s.trim()).length;

export function canSave(text: string, saved: string): boolean {
  const t = text.trim();
  return t !== saved.trim() && t !== '' && !t.startsWith('-') && codePoints(t) <= SAVE_LIMIT;
}

const incentivePatterns = [
  /\b(?:free|bonus|extra|gift|reward)\b[^.!?\r\n]{0,40}?\b(?:coins?|gems?|credits?|lives|items?)\b/i,
  /\b(?:change|update|raise|edit)\s+(?:your\s+)?(?:rating|review|stars?)\b/i,
  /\b(?:5|five)[ -]?stars?\b/i,
  /\b(?:rate|review)\s+us\b/i,
];

export function hasIncentive(text: string): boolean {
  return incentivePatterns.some((p) => p.test(text));
}

/** The problem line of the editor: incentive wording first, then the store's length limit. */
export function replyProblem(text: string, store: Store): 'incentive' | 'tooLong' | null {
  if (hasIncentive(text)) return 'incentive';
  if (codePoints(text) > replyLimit(store)) return 'tooLong';
  return null;
}

export type Chip = 'answered' | 'approved' | 'drafted' | 'open';
export function reviewChip(r: Review, d: Draft | null): Chip {
  if (r.reply) return 'answered';
  if (d?.approved) return 'approved';
  if (d) return 'drafted';
  return 'open';
}
