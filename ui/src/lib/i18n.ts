// Texts of the main page: two flat dictionaries with the same keys, one lookup.
import { en } from '../i18n/en';
import { tr } from '../i18n/tr';
import type { Language } from './prefs';

export type { Language };
export type Values = Record<string, unknown>;

const dictionaries: Record<Language, Record<string, string>> = { en, tr };
let language: Language = 'en';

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
  const dict = dictionaries[language];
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
