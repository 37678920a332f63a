// Texts of the main page: two flat dictionaries with the same keys, one lookup.
import { en } from '../i18n/en';
import { tr } from '../i18n/tr';

export type Language = 'en' | 'tr';
export type Values = Record<string, string | number | undefined | null>;

const dictionaries: Record<Language, Record<string, string>> = { en, tr };
let language: Language = 'en';

export function setLanguage(code: Language): void {
  language = code === 'tr' ? 'tr' : 'en';
}

export function currentLanguage(): Language {
  return language;
}

export function intlLocale(): string {
  return language === 'tr' ? 'tr-TR' : 'en-US';
}

const placeholder = /\{([A-Za-z0-9_]+)\}/g;

export function translate(key: string, values?: Values): string {
  const dict = dictionaries[language];
  let chosen = key;
  if (values && values.count === 1 && Object.hasOwn(dict, `${key}_one`)) chosen = `${key}_one`;
  const text = Object.hasOwn(dict, chosen)
    ? dict[chosen]
    : Object.hasOwn(en, chosen)
      ? en[chosen]
      : chosen;
  if (!values) return text;
  return text.replace(placeholder, (whole, name: string) => {
    if (!Object.hasOwn(values, name)) return whole;
    const value = values[name];
    return value === undefined ? whole : String(value);
  });
}
