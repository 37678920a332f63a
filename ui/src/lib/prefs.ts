// Interface preferences (theme, motion, density, language, welcome guide done), kept in the
// web view's local storage. All three pages read them; only the main page writes them. The
// card page and the menu panels follow the main page's changes through the `storage` event.
import { createContext, useContext } from 'react';

export const PREFS_KEY = 'tidewarden.prefs.v1';

export type Language = 'en' | 'tr';

export interface UiPrefs {
  theme: 'system' | 'light' | 'dark';
  motion: 'system' | 'reduce';
  lang: 'system' | Language;
  onboarded: boolean;
  // "comfortable" is what Settings and the palette write; it reads back as absent.
  density?: 'compact' | 'comfortable';
}

export function defaultPrefs(): UiPrefs {
  return { theme: 'system', motion: 'system', lang: 'system', onboarded: false };
}

/** The record from stored text; anything unreadable or out of range falls back to its default. */
export function parsePrefs(text: string | null | undefined): UiPrefs {
  let raw: unknown = {};
  if (text !== null && text !== undefined) {
    try {
      raw = JSON.parse(text);
    } catch {
      return defaultPrefs();
    }
  }
  if (raw === null) return defaultPrefs();
  const member = (name: string): unknown =>
    typeof raw === 'object' && Object.hasOwn(raw as object, name)
      ? (raw as Record<string, unknown>)[name]
      : undefined;
  const theme = member('theme');
  const lang = member('lang');
  const prefs: UiPrefs = {
    theme: theme === 'light' || theme === 'dark' ? theme : 'system',
    motion: member('motion') === 'reduce' ? 'reduce' : 'system',
    lang: lang === 'en' || lang === 'tr' ? lang : 'system',
    onboarded: member('onboarded') === true,
  };
  if (member('density') === 'compact') prefs.density = 'compact';
  return prefs;
}

export function loadPrefs(): UiPrefs {
  let text: string | null;
  try {
    text = window.localStorage.getItem(PREFS_KEY);
  } catch {
    return defaultPrefs();
  }
  return parsePrefs(text);
}

/** Writes the whole record; a storage that refuses keeps the old record without a message. */
export function savePrefs(prefs: UiPrefs): void {
  try {
    window.localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // The in-memory record still holds the choice until the page reloads.
  }
}

const turkish = /^tr(?:$|[^A-Za-z0-9_])/i;

export function resolveLanguage(lang: UiPrefs['lang'], browserLanguage: string | null | undefined): Language {
  if (lang !== 'system') return lang;
  return turkish.test(browserLanguage ?? '') ? 'tr' : 'en';
}

/** The navigator's language, or "en" where there is none. */
export function browserLanguage(): string {
  return (typeof navigator !== 'undefined' && navigator.language) || 'en';
}

/** Sets the root attributes the stylesheet keys on, and the page language. */
export function applyPrefs(
  prefs: UiPrefs,
  root: HTMLElement = document.documentElement,
  browserLang: string = 'en',
): void {
  if (prefs.theme === 'system') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', prefs.theme);
  if (prefs.motion === 'reduce') root.setAttribute('data-motion', 'reduce');
  else root.removeAttribute('data-motion');
  if (prefs.density === 'compact') root.setAttribute('data-density', 'compact');
  else root.removeAttribute('data-density');
  root.setAttribute('lang', resolveLanguage(prefs.lang, browserLang));
}

/**
 * Calls `onChange` with the stored record whenever another page changes local storage (a
 * cleared storage reads as the defaults). For the pages that only follow the main page.
 * Returns the function that stops watching.
 */
export function watchStoredPrefs(onChange: (prefs: UiPrefs) => void): () => void {
  const listener = () => onChange(loadPrefs());
  window.addEventListener('storage', listener);
  return () => window.removeEventListener('storage', listener);
}

export interface PrefsValue {
  prefs: UiPrefs;
  /** Replaces the whole record and saves it. */
  update: (prefs: UiPrefs) => void;
}

export const PrefsContext = createContext<PrefsValue | null>(null);

export function usePrefs(): PrefsValue {
  const value = useContext(PrefsContext);
  if (!value) throw new Error('usePrefs outside PrefsContext');
  return value;
}
