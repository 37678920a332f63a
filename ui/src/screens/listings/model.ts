// The Listings tab's reading of its data: the listing files' state per locale, the tiles, the
// length cells, the editable project data of the editor and the live texts of the stores.
import type { Tone } from '../../ds/tone';
import type { AllowedMention, AppleTexts, PlayTexts } from './rules';

type Obj = Record<string, unknown>;
export const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export type FieldState = 'ok' | 'missing' | 'over' | 'empty-optional';

export interface FieldRow {
  field: string;
  state: FieldState;
  length: number | null;
  limit: number | null;
  required: boolean;
}

export interface StoreLocale {
  code: string;
  fields: FieldRow[];
}

export interface LocaleRow {
  lang: string;
  rtl: boolean;
  complete: number;
  screenshots: number | null;
  play: StoreLocale | null;
  apple: StoreLocale | null;
}

export interface Listings {
  files: { play: string; apple: string };
  locales: LocaleRow[];
  problems: string[];
}

const states: readonly string[] = ['ok', 'missing', 'over', 'empty-optional'];

function storeLocale(v: unknown): StoreLocale | null {
  if (!isObj(v)) return null;
  return {
    code: text(v.code),
    fields: list(v.fields)
      .filter(isObj)
      .map((f) => ({
        field: text(f.field),
        state: (states.includes(text(f.state)) ? f.state : 'ok') as FieldState,
        length: num(f.length),
        limit: num(f.limit),
        required: f.required === true,
      })),
  };
}

/** The `project.listings` read, with odd members read as empty. */
export function parseListings(data: unknown): Listings {
  const d = isObj(data) ? data : {};
  const files = isObj(d.files) ? d.files : {};
  return {
    files: { play: text(files.play), apple: text(files.apple) },
    locales: list(d.locales)
      .filter(isObj)
      .map((l) => {
        const complete = num(l.complete);
        return {
          lang: text(l.lang),
          rtl: l.rtl === true,
          complete: complete === null ? 0 : Math.min(1, Math.max(0, complete)),
          screenshots: num(l.screenshots),
          play: storeLocale(l.play),
          apple: storeLocale(l.apple),
        };
      }),
    problems: list(d.problems).filter((p): p is string => typeof p === 'string' && p !== ''),
  };
}

export const hasFiles = (l: Listings): boolean => l.files.play !== '' || l.files.apple !== '';

export interface Tiles {
  languages: number;
  codes: string;
  complete: number | null;
  toFix: number | null;
  screenshots: number | null;
}

export function tilesOf(l: Listings): Tiles {
  const files = hasFiles(l);
  const n = l.locales.length;
  const mean = n ? l.locales.reduce((s, x) => s + x.complete, 0) / n : 0;
  const bad = l.locales.reduce(
    (s, x) => s + [x.play, x.apple].reduce((k, st) => k + (st ? st.fields.filter((f) => f.state === 'missing' || f.state === 'over').length : 0), 0),
    0,
  );
  const counted = l.locales.filter((x) => x.screenshots !== null);
  return {
    languages: n,
    codes: l.locales.map((x) => x.lang).join(' · '),
    complete: files ? Math.round(mean * 100) : null,
    toFix: files ? bad : null,
    screenshots: counted.length ? counted.reduce((s, x) => s + (x.screenshots ?? 0), 0) : null,
  };
}

/** A store page of one locale: its completeness (0 to 1) and the fields to fix. */
export function pageOf(s: StoreLocale): { complete: number; problems: number } {
  const required = s.fields.filter((f) => f.required);
  const ok = required.filter((f) => f.state === 'ok').length;
  return {
    complete: required.length ? ok / required.length : 0,
    problems: s.fields.filter((f) => f.state === 'missing' || f.state === 'over').length,
  };
}

export function ringTone(complete: number): Tone {
  if (complete >= 1) return 'ok';
  if (complete >= 0.6) return 'warn';
  return 'bad';
}

export interface LengthCell {
  /** A text key and its values, or a plain text. */
  key?: string;
  values?: Record<string, string | number>;
  plain?: string;
  tooltip: string | null;
  fill: number;
  tone: 'bad' | 'warn' | null;
  faint: boolean;
}

const grouped = (n: number) => new Intl.NumberFormat('en-US').format(n).replace(/,/g, '\u202f');

/** The length cell of a field row; `group` writes a number with the locale's grouping. */
export function lengthCell(f: FieldRow, group: (n: number) => string = grouped): LengthCell | null {
  if (f.length === null || f.limit === null || f.limit <= 0) return null;
  const tooltip = `${group(f.length)} / ${group(f.limit)}`;
  const fill = Math.min(1, f.length / f.limit);
  if (f.state === 'missing') return { key: 'lst.missing', tooltip, fill: 1, tone: 'bad', faint: true };
  if (f.state === 'empty-optional') return { key: 'lst.optional', tooltip, fill, tone: null, faint: false };
  if (f.state === 'over') return { key: 'lst.over', values: { n: group(f.length - f.limit) }, tooltip, fill, tone: 'bad', faint: false };
  return { plain: tooltip, tooltip, fill, tone: f.length / f.limit > 0.97 ? 'warn' : null, faint: false };
}

/** One to three dot-separated runs of digits: a version the App Store takes. */
export const isStoreVersion = (v: string): boolean => /^\d+(?:\.\d+){0,2}$/.test(v);

// --- The editable project data ---------------------------------------------------------------

export interface Language {
  id: string;
  apple: string | null;
  play: string[];
  rtl: boolean;
}

export interface Entry {
  language: string;
  lang: string;
  exists: boolean;
  status: string | null;
  codes: string[];
  values: Record<string, string>;
}

export interface Editable {
  languages: Language[];
  play: Entry[];
  apple: Entry[];
  limits: { play: Record<string, number>; apple: Record<string, number> };
  appName: string;
  appleName: string;
  allowed: AllowedMention[];
  files: { play: string; apple: string; config: string };
  config: Obj;
}

const strings = (v: unknown): Record<string, string> => {
  const out: Record<string, string> = {};
  if (isObj(v)) for (const [k, x] of Object.entries(v)) if (typeof x === 'string') out[k] = x;
  return out;
};

const numbers = (v: unknown): Record<string, number> => {
  const out: Record<string, number> = {};
  if (isObj(v)) for (const [k, x] of Object.entries(v)) if (typeof x === 'number' && Number.isFinite(x) && x > 0) out[k] = x;
  return out;
};

function entry(v: Obj): Entry {
  const codes = list(v.codes).filter((c): c is string => typeof c === 'string' && c !== '');
  const lang = text(v.lang);
  return {
    language: text(v.language),
    lang,
    exists: v.exists === true,
    status: typeof v.status === 'string' ? v.status : null,
    codes: codes.length ? codes : lang ? [lang] : [],
    values: strings(v.values),
  };
}

export function allowedMentions(v: unknown): AllowedMention[] {
  return list(v)
    .filter(isObj)
    .filter((a) => ['apple', 'play', 'both'].includes(text(a.store)) && typeof a.text === 'string')
    .map((a) => ({ store: a.store as AllowedMention['store'], text: a.text as string }));
}

export function parseEditable(data: unknown): Editable {
  const d = isObj(data) ? data : {};
  const limits = isObj(d.limits) ? d.limits : {};
  const files = isObj(d.files) ? d.files : {};
  const config = isObj(d.config) ? d.config : {};
  const listing = isObj(config.listing) ? config.listing : {};
  return {
    languages: list(d.languages)
      .filter(isObj)
      .filter((l) => text(l.id) !== '')
      .map((l) => ({
        id: text(l.id),
        apple: text(l.apple) || null,
        play: (Array.isArray(l.play) ? l.play : [l.play]).filter((c): c is string => typeof c === 'string' && c !== ''),
        rtl: l.rtl === true,
      })),
    play: list(d.play).filter(isObj).map(entry),
    apple: list(d.apple).filter(isObj).map(entry),
    limits: { play: numbers(limits.play), apple: numbers(limits.apple) },
    appName: text(d.appName),
    appleName: text(d.appleName) || text(d.appName),
    allowed: allowedMentions(Array.isArray(d.allowPlatformMentions) ? d.allowPlatformMentions : listing.allowPlatformMentions),
    files: { play: text(files.play), apple: text(files.apple), config: text(files.config) },
    config,
  };
}

/** A language's Play entries (one per Play code, in the language's order) and its App Store entry. */
export function entriesOf(e: Editable, lang: Language): { play: Entry[]; apple: Entry | null } {
  const play: Entry[] = [];
  for (const code of lang.play) {
    const found = e.play.find((p) => p.lang === code || p.codes.includes(code));
    if (found && !play.includes(found)) play.push(found);
  }
  if (!play.length) play.push(...e.play.filter((p) => p.language === lang.id));
  const apple = (lang.apple ? e.apple.find((a) => a.lang === lang.apple || a.codes.includes(lang.apple as string)) : null) ?? e.apple.find((a) => a.language === lang.id) ?? null;
  return { play, apple };
}

/** A dotted config path's value. */
export function configValue(config: Obj, path: string): unknown {
  let at: unknown = config;
  for (const part of path.split('.')) {
    if (!isObj(at)) return undefined;
    at = at[part];
  }
  return at;
}

export const playTexts = (v: Record<string, string>, withWhatsNew = true): PlayTexts => ({
  ...(v.title?.trim() ? { title: v.title } : {}),
  short: v.short ?? '',
  full: v.full ?? '',
  ...(withWhatsNew ? { whatsNew: v.whatsNew ?? '' } : {}),
});

/** The App Store texts a folder check takes: empty fields are passed as absent. */
export function appleTexts(v: Record<string, string>): AppleTexts {
  const out: AppleTexts = {};
  for (const f of ['name', 'subtitle', 'promotionalText', 'keywords', 'description', 'whatsNew'] as const) if (v[f]) out[f] = v[f];
  return out;
}

// --- The live texts of a store-only app ------------------------------------------------------

export interface LiveListing {
  play: Array<{ language: string; title: string; short: string; full: string }>;
  apple: { locales: Array<{ locale: string; values: Record<string, string> }>; editable: boolean } | null;
  errors: { play?: string; apple?: string };
}

export function parseLive(data: unknown): LiveListing {
  const d = isObj(data) ? data : {};
  const errors = isObj(d.errors) ? d.errors : {};
  const apple = isObj(d.apple) ? d.apple : null;
  return {
    play: list(d.play)
      .filter(isObj)
      .filter((p) => text(p.language) !== '')
      .map((p) => ({ language: text(p.language), title: text(p.title), short: text(p.short), full: text(p.full) })),
    apple: apple
      ? {
          locales: list(apple.locales)
            .filter(isObj)
            .filter((l) => text(l.locale) !== '')
            .map((l) => ({ locale: text(l.locale), values: strings(l.values) })),
          editable: apple.editable !== false,
        }
      : null,
    errors: {
      ...(text(errors.play) ? { play: text(errors.play) } : {}),
      ...(text(errors.apple) ? { apple: text(errors.apple) } : {}),
    },
  };
}

/** The sorted union of the Play languages and the App Store locales. */
export const liveLanguages = (l: LiveListing): string[] =>
  [...new Set([...l.play.map((p) => p.language), ...(l.apple?.locales.map((a) => a.locale) ?? [])])].sort();

/** Fields an App Store locale takes while no version is being prepared. */
export const alwaysEditable: readonly string[] = ['name', 'subtitle', 'promotionalText'];
