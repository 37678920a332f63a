// Texts of the main page: two flat dictionaries with the same keys, one lookup. The Turkish
// one loads on first use (`loadLanguage`), so that a page shown in English does not carry it;
// the English texts of the later screens load apart too (`loadScreenTexts`).
import { englishScreens, englishStart } from '../i18n/english';
import { turkish } from '../i18n/turkish';
import type { Language } from './prefs';

export type { Language };
export type Values = Record<string, unknown>;

let en: Record<string, string> =
  typeof englishScreens === 'function' ? englishStart : { ...englishStart, ...englishScreens };
const dictionaries: { en: Record<string, string>; tr?: Record<string, string> } = {
  en,
  tr: typeof turkish === 'function' ? undefined : turkish,
};
let language: Language = 'en';

/** Runs `load` once and keeps its promise; a failed load is forgotten, so a later call tries again. */
function loadOnce(load: () => Promise<void>): () => Promise<void> {
  let pending: Promise<void> | null = null;
  return () => {
    pending ??= load().catch((error: unknown) => {
      pending = null;
      throw error;
    });
    return pending;
  };
}

const loadEnglishScreens = loadOnce(async () => {
  if (typeof englishScreens !== 'function') return;
  en = { ...en, ...(await englishScreens()) };
  dictionaries.en = en;
});

const loadTurkish = loadOnce(async () => {
  if (typeof turkish !== 'function') return;
  dictionaries.tr = await turkish();
});

/**
 * Brings the English texts of the screens after the first one; every such screen (and the
 * welcome guide) waits for it before it shows. Settles at once once they are here.
 */
export function loadScreenTexts(): Promise<void> {
  return loadEnglishScreens();
}

/** Whether the language's texts are here, so that `setLanguage` shows them at once. */
export function hasLanguage(code: Language): boolean {
  return code !== 'tr' || dictionaries.tr !== undefined;
}

/** Brings the language's texts; settles at once for one already here. */
export function loadLanguage(code: Language): Promise<void> {
  return hasLanguage(code) ? Promise.resolve() : loadTurkish();
}

export function setLanguage(code: Language): void {
  language = code === 'tr' ? 'tr' : 'en';
}

export function currentLanguage(): Language {
  return language;
}

/** The locale of every number, money, date and relative-time format. */
export function intlLocale(): string {
  return language === 'tr' ? 'tr-TR' : 'en-US';
}

const placeholder = /\{([A-Za-z0-9_]+)\}/g;

/**
 * The text of `key` in the current language, falling back to English and then to the key
 * itself. A count of exactly the number 1 picks the key's `_one` variant where there is one.
 * Placeholders without a value stay visible as written; numbers are written without grouping.
 */
export function translate(key: string, values?: Values): string {
  // A language whose texts have not arrived yet speaks English meanwhile.
  const dict = dictionaries[language] ?? en;
  let chosen = key;
  if (values && values.count === 1 && Object.hasOwn(dict, `${key}_one`)) chosen = `${key}_one`;
  const text = Object.hasOwn(dict, chosen)
    ? dict[chosen]
    : Object.hasOwn(en, chosen)
      ? en[chosen]
      : key;
  if (!values) return text;
  return text.replace(placeholder, (whole, name: string) => {
    if (!Object.hasOwn(values, name)) return whole;
    const value = values[name];
    return value === undefined ? whole : String(value);
  });
}
