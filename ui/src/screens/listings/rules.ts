// The stores' text rules for listings, as pure functions: each check takes one language's texts
// and answers findings; nothing here reads or writes anything. The messages are the command-line
// tool's own English texts, so they are not translated.
//
// Word boundaries: JavaScript's `\b` knows only ASCII letters, so "Best" in "Bestätigt" would be
// a word and "#1" or "$5" after a blank would never be one. Every bounded pattern here is
// matched without `\b` and its match kept only when no letter, mark or digit (any script)
// stands directly before or after it.
import { codePoints } from '../../data/edit-store';

export type Level = 'error' | 'warn' | 'info';

export interface Finding {
  level: Level;
  field: string;
  msg: string;
}

export type Store = 'apple' | 'play';

export interface AllowedMention {
  store: 'apple' | 'play' | 'both';
  text: string;
}

export interface Mention {
  store: Store;
  field: string;
  line: number;
  term: string;
  fix: string;
}

export interface AppleTexts {
  name?: string;
  subtitle?: string;
  promotionalText?: string;
  keywords?: string;
  description?: string;
  whatsNew?: string;
}

export interface PlayTexts {
  title?: string;
  short?: string;
  full?: string;
  whatsNew?: string;
}

export const appleLimits = { name: 30, subtitle: 30, promotionalText: 170, keywords: 100, description: 4000, whatsNew: 4000 } as const;
export const playLimits = { title: 30, short: 80, full: 4000, whatsNew: 500 } as const;

const appleFields = ['name', 'subtitle', 'promotionalText', 'keywords', 'description', 'whatsNew'] as const;
const playFields = ['title', 'short', 'full', 'whatsNew'] as const;

export const fillerWords: readonly string[] = ['app', 'apps', 'game', 'games', 'free', 'the', 'and', 'for', 'with', 'a', 'an', 'of', 'iphone', 'ipad', 'ios'];
const filler = new Set(fillerWords);

/** Length of a store text in code points: an emoji counts once. */
export const textLength = (text: string): number => codePoints(text);

/** Lower-cases for the listing's locale; a section name that is no language tag lower-cases plainly. */
export function lowerFor(text: string, locale: string): string {
  try {
    return text.toLocaleLowerCase(locale || undefined);
  } catch {
    return text.toLowerCase();
  }
}

/** The words of a text: lower-cased for the locale, split at runs of non-letters and non-digits, two units or more. */
export function wordsOf(text: string, locale: string): string[] {
  return lowerFor(text, locale)
    .split(/[^\p{L}\p{M}\p{N}]+/u)
    .filter((w) => w.length >= 2);
}

const wordChar = /[\p{L}\p{M}\p{N}]/u;

function isWordAt(text: string, index: number): boolean {
  if (index < 0 || index >= text.length) return false;
  // Read the whole code point, also from the second half of a surrogate pair.
  const unit = text.charCodeAt(index);
  const pairTail = unit >= 0xdc00 && unit <= 0xdfff && index > 0 && /[\ud800-\udbff]/.test(text[index - 1]);
  const code = text.codePointAt(pairTail ? index - 1 : index) ?? 0;
  return wordChar.test(String.fromCodePoint(code));
}

interface Hit {
  text: string;
  start: number;
  end: number;
}

/** Every match of `re` (global) with no word character directly before or after it. */
function boundedHits(text: string, re: RegExp, first = false): Hit[] {
  const out: Hit[] = [];
  re.lastIndex = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    const start = m.index;
    const end = start + m[0].length;
    if (m[0].length === 0) {
      re.lastIndex = start + 1;
      continue;
    }
    if (!isWordAt(text, start - 1) && !isWordAt(text, end)) {
      out.push({ text: m[0], start, end });
      if (first) break;
      re.lastIndex = end;
    } else {
      re.lastIndex = start + 1;
    }
  }
  return out;
}

const firstBounded = (text: string, re: RegExp): string | null => boundedHits(text, re, true)[0]?.text ?? null;

const placeholderRe = /TODO|TBD|FIXME|XXX/gu;
const templateBoundedRe = /placeholder|Example (?:Game|App|Pro|Studio)/giu;
const templateRe =
  /lorem ipsum|your app (?:name|description) here|coming soon|First paragraph:|Short hook under the name|One or two sentences you can change|İsmin altındaki kısa kanca|Yeni sürüm göndermeden istediğin zaman/iu;
const preReleaseRe = /beta|demo|trial version|test (?:version|build|app)|testing build|early access|prototype|preview (?:build|version)|alpha (?:build|version)/giu;
const preReleaseOkRe = /demo account|demo (?:video|mode)/giu;
const appleClaimRe = /free|best|#1|no\.? ?1|top|cheap|sale|\d+% off|\$\d+(?:[.,]\d+)?/giu;
const playClaimRe = /best|#1|no\.? ?1|top/giu;
const keywordListRe = /^(?:[^,|]{1,24}[,|]){5,}/u;

/** A placeholder marker or a template's starter text. */
export function hasPlaceholder(text: string): boolean {
  return firstBounded(text, placeholderRe) !== null || firstBounded(text, templateBoundedRe) !== null || templateRe.test(text);
}

/** The pre-release wording of a text, unless it speaks of a demo account, video or mode. */
export function preReleaseWord(text: string): string | null {
  if (firstBounded(text, preReleaseOkRe) !== null) return null;
  return firstBounded(text, preReleaseRe);
}

export const appleClaim = (text: string): string | null => firstBounded(text, appleClaimRe);
export const playClaim = (text: string): string | null => firstBounded(text, playClaimRe);

export const trademarks: readonly string[] = [
  'instagram', 'tiktok', 'whatsapp', 'facebook', 'snapchat', 'youtube', 'netflix', 'spotify', 'telegram', 'messenger',
  'twitter', 'pinterest', 'uber', 'airbnb', 'amazon', 'chatgpt', 'openai', 'minecraft', 'roblox', 'fortnite', 'pubg',
  'candy crush', 'clash of clans', 'pokemon', 'pokémon', 'among us', 'subway surfers', 'temple run', 'angry birds',
  'tetris', 'wordle', 'duolingo', 'zoom', 'gmail', 'google maps', 'waze', 'shazam', 'tinder', 'notion', 'evernote',
  'photoshop', 'canva', 'capcut', 'iphone', 'ipad', 'apple',
];

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/-/g, '\\x2d').replace(/\//g, '\\/');
const around = '[\\s,|/\u2013\\-]';
const trademarkRe = new RegExp(
  `(?:^|${around})(${[...trademarks].sort((a, b) => b.length - a.length).map(escapeRe).join('|')})(?=$|${around})`,
  'iu',
);

/** The first other app's name or trademark standing on its own in the text. */
export function trademarkIn(text: string): string | null {
  const m = trademarkRe.exec(text);
  return m ? m[1] : null;
}

export const looksLikeKeywordList = (text: string): boolean => keywordListRe.test(text);

// --- Platform terms -------------------------------------------------------------------------

interface Term {
  term: string;
  cjk?: true;
  cs?: true;
}

const terms = (list: string[], mark: Partial<Term> = {}): Term[] => list.map((term) => ({ term, ...mark }));

/** Terms that must not appear in App Store texts, in the order of their definition. */
export const appleForbidden: readonly Term[] = [
  ...terms(['Google Play Games', 'Google Play Spiele', 'Google Play Jeux', 'Google Play Juegos', 'Google Play Giochi', 'Google Play Oyun', 'Google Play', 'Play Store', 'Play Market', 'Play Маркет', 'Плей Маркет']),
  ...terms(['Google Play 游戏', 'Google Play ゲーム'], { cjk: true }),
  ...terms(['Android', 'Андроид', 'Android TV', 'Wear OS', 'Chromebook']),
  ...terms(['安卓', 'アンドロイド', '안드로이드', '구글 플레이', 'グーグルプレイ', '谷歌商店'], { cjk: true }),
  ...terms(['Galaxy Store', 'Amazon Appstore', 'Amazon App Store', 'AppGallery', 'Huawei', 'Xiaomi GetApps']),
  ...terms(['Steam'], { cs: true }),
  ...terms(['Microsoft Store', 'Windows Store', 'Windows Phone', 'BlackBerry']),
];

/** Terms that must not appear in Google Play texts, in the order of their definition. */
export const playForbidden: readonly Term[] = [
  ...terms(['Apple App Store']),
  ...terms(['App Store', 'AppStore', 'App-Store', 'iOS'], { cs: true }),
  ...terms(['iPadOS', 'iPhone', 'iPad', 'macOS', 'Apple Watch', 'Apple TV', 'Vision Pro', 'Apple Arcade']),
  ...terms(['Game Center'], { cs: true }),
  ...terms(['TestFlight', 'Sign in with Apple', 'iCloud']),
  ...terms(['アップストア', '苹果商店', '앱스토어', 'アイフォン', '아이폰'], { cjk: true }),
];

interface CompiledTerm extends Term {
  re: RegExp;
}

function compile(list: readonly Term[]): CompiledTerm[] {
  // Longest first; a stable sort keeps the order of definition among equal lengths.
  return [...list]
    .sort((a, b) => codePoints(b.term) - codePoints(a.term))
    .map((t) => {
      const body = t.cjk ? escapeRe(t.term) : t.term.split(' ').map(escapeRe).join('[ \u00a0\\-]?');
      return { ...t, re: new RegExp(body, t.cs ? 'gu' : 'giu') };
    });
}

const compiled: Record<Store, CompiledTerm[]> = { apple: compile(appleForbidden), play: compile(playForbidden) };

const tagRe: Record<Store, RegExp> = {
  apple: /^\s*(?:[-*•]\s*)?\[(play|android|google)\]/iu,
  play: /^\s*(?:[-*•]\s*)?\[(apple|ios|app ?store)\]/iu,
};

const storeName: Record<Store, string> = { apple: 'App Store', play: 'Google Play' };
const storeLabel: Record<Store, string> = { apple: '2.3.10', play: 'Play: Metadata' };
const otherTag: Record<Store, string> = { apple: 'play', play: 'apple' };

function mentionFix(store: Store, field: string): string {
  const tagHint = /whatsnew|release/i.test(field)
    ? ` or tag the line [${otherTag[store]}] in the shared notes (whats-new keeps it out of ${storeName[store]})`
    : '';
  return `remove it from the ${storeName[store]} text${tagHint}; a functional mention (a sign-in button) goes into listing.allowPlatformMentions in tidewarden.config.ts, the owner's call`;
}

function isAllowed(store: Store, lowLine: string, matched: string, allowed: readonly AllowedMention[]): boolean {
  if (allowed.length === 0) return false;
  const lowMatch = matched.toLowerCase();
  return allowed.some((a) => {
    if (a.store !== store && a.store !== 'both') return false;
    if (typeof a.text !== 'string' || a.text.trim() === '') return false;
    const low = a.text.toLowerCase();
    return lowLine.includes(low) && low.includes(lowMatch);
  });
}

/** Mentions of the other store or other platforms in one store's texts, line by line. */
export function platformMentions(store: Store, texts: Readonly<Record<string, string | undefined>>, allowed: readonly AllowedMention[] = []): Mention[] {
  const out: Mention[] = [];
  for (const [field, text] of Object.entries(texts)) {
    if (typeof text !== 'string' || text === '') continue;
    const fix = mentionFix(store, field);
    text.split('\n').forEach((raw, i) => {
      const line = raw.trim();
      if (line === '') return;
      // Units of the line an earlier match took: a later match over any of them is skipped.
      const taken = new Uint8Array(line.length);
      const free = (s: number, e: number) => {
        for (let k = s; k < e; k += 1) if (taken[k]) return false;
        return true;
      };
      const take = (s: number, e: number) => taken.fill(1, s, e);
      const lowLine = allowed.length ? line.toLowerCase() : '';
      const tag = tagRe[store].exec(line);
      if (tag) {
        const start = line.indexOf('[', tag.index);
        take(start, tag.index + tag[0].length);
        out.push({ store, field, line: i + 1, term: `[${tag[1]}]`, fix });
      }
      for (const t of compiled[store]) {
        const hits = t.cjk ? allHits(line, t.re) : boundedHits(line, t.re);
        for (const h of hits) {
          if (!free(h.start, h.end)) continue;
          take(h.start, h.end);
          if (!isAllowed(store, lowLine, h.text, allowed)) out.push({ store, field, line: i + 1, term: t.term, fix });
        }
      }
    });
  }
  return out;
}

function allHits(text: string, re: RegExp): Hit[] {
  const out: Hit[] = [];
  re.lastIndex = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m[0].length === 0) {
      re.lastIndex = m.index + 1;
      continue;
    }
    out.push({ text: m[0], start: m.index, end: m.index + m[0].length });
  }
  return out;
}

const mentionFinding = (m: Mention): Finding => ({
  level: 'error',
  field: m.field,
  msg: `line ${m.line}: "${m.term}": other platforms or stores in ${storeName[m.store]} text get it rejected (${storeLabel[m.store]}); ${m.fix}`,
});

// --- App Store ------------------------------------------------------------------------------

const nonEmpty = (v: string | undefined): v is string => typeof v === 'string' && v !== '';

/** Advice on an App Store keyword field. */
export function keywordAdvice(locale: string, texts: AppleTexts, fallbackName: string, opts: { withLength?: boolean } = {}): Finding[] {
  const out: Finding[] = [];
  const add = (level: Level, msg: string) => out.push({ level, field: 'keywords', msg });
  const keywords = texts.keywords ?? '';
  if (keywords.trim() === '') {
    add('error', 'keywords: empty');
    return out;
  }
  const length = codePoints(keywords);
  const list = keywords
    .split(',')
    .map((k) => lowerFor(k.trim(), locale))
    .filter((k) => k !== '');
  if (length > 100 && opts.withLength !== false) add('error', `keywords: ${length} characters > 100`);
  if (/\s,|,\s/u.test(keywords)) add('error', 'keywords: spaces around commas waste characters');
  if (length < 90) add('warn', `keywords: ${length}/100 characters used; fill at least 90 (${100 - length} characters free)`);
  const seen = new Set<string>();
  for (const k of list) {
    if (seen.has(k)) add('warn', `keywords: "${k}" listed twice`);
    seen.add(k);
  }
  const nameInUse = (texts.name !== undefined ? texts.name : fallbackName).trim();
  const indexed = new Set([...wordsOf(nameInUse, locale), ...wordsOf(texts.subtitle ?? '', locale)]);
  const words = [...new Set(wordsOf(keywords, locale))];
  const repeated = words.filter((w) => indexed.has(w));
  if (repeated.length) add('warn', `keywords repeat words from the name / subtitle (already indexed): ${repeated.join(', ')}`);
  const fillers = words.filter((w) => filler.has(w));
  if (fillers.length) add('info', `keywords: filler words that rarely help: ${fillers.join(', ')}`);
  const phrases = list.filter((k) => /\s/u.test(k));
  if (phrases.length) add('info', `keywords: multi-word phrases (${phrases.join(' | ')}); single words combine on their own and save characters`);
  return out;
}

/** The checks of one App Store locale, in the order the tool reports them. */
export function appleLocaleCheck(locale: string, texts: AppleTexts, fallbackName: string, allowed: readonly AllowedMention[] = []): Finding[] {
  const out: Finding[] = [];
  const err = (field: string, msg: string) => out.push({ level: 'error', field, msg });
  const warn = (field: string, msg: string) => out.push({ level: 'warn', field, msg });

  for (const field of ['subtitle', 'promotionalText', 'keywords', 'description'] as const) {
    if ((texts[field] ?? '').trim() === '') err(field, `${locale}: ${field} is required`);
  }
  for (const field of appleFields) {
    const text = texts[field];
    if (text === undefined) continue;
    const length = codePoints(text);
    if (length > appleLimits[field]) err(field, `${field} is ${length} characters; the App Store takes ${appleLimits[field]}`);
  }
  const nameInUse = (texts.name !== undefined ? texts.name : fallbackName ?? '').trim();
  if (texts.name === undefined && codePoints(nameInUse) > appleLimits.name) {
    err('name', `the name falls back to "${nameInUse}" (${codePoints(nameInUse)} > ${appleLimits.name}); give this locale its own name`);
  }
  if (nonEmpty(texts.keywords) && texts.keywords.trim() !== '') {
    // The limit rule above already reports a long field.
    for (const f of keywordAdvice(locale, texts, fallbackName ?? '', { withLength: false })) {
      out.push({ level: f.level, field: 'keywords', msg: f.msg.replace(/^keywords:\s*/, '') });
    }
  }
  const shortFields: Array<[string, string | undefined]> = [
    ['name', nameInUse],
    ['subtitle', texts.subtitle],
    ['keywords', texts.keywords],
  ];
  for (const [field, text] of shortFields) {
    if (!nonEmpty(text)) continue;
    const mark = trademarkIn(text);
    if (mark !== null) warn(field, `"${mark}" is another app's name or a trademark; Apple rejects it in the ${field} (2.3.7)`);
    const claim = appleClaim(text);
    if (claim !== null) warn(field, `"${claim}": prices and claims do not belong in the ${field} (2.3.7)`);
  }
  for (const [field, text] of shortFields.slice(0, 2)) {
    if (nonEmpty(text) && looksLikeKeywordList(text)) warn(field, `reads like a keyword list; the ${field} is a short phrase (2.3.7)`);
  }
  for (const field of appleFields) {
    const text = texts[field];
    if (!nonEmpty(text)) continue;
    if (hasPlaceholder(text)) warn(field, 'placeholder text (template or TODO) is still in it');
    if (field !== 'whatsNew') {
      const word = preReleaseWord(text);
      if (word !== null) warn(field, `"${word}": demos, betas and trials belong on TestFlight (2.2)`);
    }
  }
  const own: Record<string, string | undefined> = {};
  for (const field of appleFields) if (nonEmpty(texts[field])) own[field] = texts[field];
  out.push(...platformMentions('apple', own, allowed).map(mentionFinding));
  return out;
}

// --- Google Play ----------------------------------------------------------------------------

/** Advice on a Play description: length of the short one, stuffing, the lead, claims, caps, emoji. */
export function playDescriptionAdvice(language: string, title: string, short: string, full: string): Finding[] {
  const out: Finding[] = [];
  const add = (level: Level, msg: string) => out.push({ level, field: '', msg });
  const shortLength = codePoints(short);
  if (shortLength < 50) add('info', `short description ${shortLength}/80: room for the core keyword phrase`);
  const words = wordsOf(full, language);
  if (words.length >= 80) {
    const counts = new Map<string, number>();
    for (const w of words) if (w.length > 3 && !filler.has(w)) counts.set(w, (counts.get(w) ?? 0) + 1);
    for (const [word, count] of counts) {
      const share = (count / words.length) * 100;
      if (count >= 6 && share > 3) add('warn', `full description: "${word}" ${count}x (${share.toFixed(1)}%): reads as keyword stuffing (Play metadata policy)`);
    }
  }
  const shortWords = wordsOf(short, language).filter((w) => w.length > 3);
  if (shortWords.length) {
    const lead = new Set(wordsOf(full.split('\n').slice(0, 3).join(' '), language));
    if (!shortWords.some((w) => lead.has(w))) add('info', 'full description: the first lines share no word with the short description; lead with the core phrase');
  }
  if (playClaim(`${title} ${short}`) !== null) add('warn', 'title / short: "best", "#1", "top" style claims are not allowed in Play metadata');
  if (/[A-Z]{6}/.test(title) && title === title.toUpperCase()) add('warn', 'title: all caps (not allowed unless it is the brand)');
  if (/\p{Extended_Pictographic}/u.test(`${title} ${short}`)) add('warn', 'title / short: emoji are not allowed there');
  return out;
}

function adviceField(msg: string): string {
  if (msg.startsWith('full description')) return 'full';
  if (msg.startsWith('title / short')) return 'short';
  if (msg.startsWith('title')) return 'title';
  if (msg.startsWith('short')) return 'short';
  return 'full';
}

/** The checks of one Google Play language, in the order the tool reports them. */
export function playLanguageCheck(language: string, texts: PlayTexts, fallbackTitle: string, allowed: readonly AllowedMention[] = []): Finding[] {
  const out: Finding[] = [];
  const err = (field: string, msg: string) => out.push({ level: 'error', field, msg });
  for (const field of ['short', 'full'] as const) {
    if ((texts[field] ?? '').trim() === '') err(field, `${language}: the ${field} description is required`);
  }
  const ownTitle = (texts.title ?? '').trim();
  const titleInUse = ownTitle !== '' ? ownTitle : (fallbackTitle ?? '').trim();
  for (const field of playFields) {
    const text = field === 'title' ? titleInUse : texts[field];
    if (text === undefined) continue;
    const length = codePoints(text);
    if (length <= playLimits[field]) continue;
    if (field === 'title' && ownTitle === '') err('title', `the title falls back to "${titleInUse}" (${length} > ${playLimits.title}); give this language its own title`);
    else err(field, `${field} is ${length} characters; Google Play takes ${playLimits[field]}`);
  }
  if (nonEmpty(texts.short) && nonEmpty(texts.full)) {
    for (const f of playDescriptionAdvice(language, titleInUse, texts.short, texts.full)) out.push({ ...f, field: adviceField(f.msg) });
  }
  for (const field of playFields) {
    const text = texts[field];
    if (nonEmpty(text) && hasPlaceholder(text)) out.push({ level: 'warn', field, msg: 'placeholder text (template or TODO) is still in it' });
  }
  const own: Record<string, string | undefined> = {};
  for (const field of playFields) if (nonEmpty(texts[field])) own[field] = texts[field];
  out.push(...platformMentions('play', own, allowed).map(mentionFinding));
  return out;
}

// --- Field checks ---------------------------------------------------------------------------

/** The URL field's problem, or null. */
export function checkUrl(text: string): string | null {
  if (typeof text !== 'string' || text.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return 'not a web address (https://...)';
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return 'an http(s) address';
  if (url.protocol === 'http:') return 'use https (the stores want a secure page)';
  if (!url.hostname.includes('.')) return 'a public address (with a domain)';
  return null;
}

const emailRe = /^[^\s@]+@[^\s@]+\.[^\s@]+$/u;

/** The e-mail field's problem, or null. */
export function checkEmail(text: string): string | null {
  if (typeof text !== 'string' || text === '') return null;
  return emailRe.test(text) ? null : 'not an email address';
}

/** Findings of one field, for the editors' issue lists. */
export const findingsOf = (findings: readonly Finding[], field: string): Finding[] => findings.filter((f) => f.field === field);
