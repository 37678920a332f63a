import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import {
  PREFS_KEY,
  applyPrefs,
  defaultPrefs,
  loadPrefs,
  parsePrefs,
  resolveLanguage,
  savePrefs,
  usePrefs,
  watchStoredPrefs,
  type UiPrefs,
} from './prefs';

const defaults: UiPrefs = { theme: 'system', motion: 'system', lang: 'system', onboarded: false };

describe('parsePrefs', () => {
  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{theme:'],
    ['an empty text', ''],
    ['JSON null', 'null'],
    ['a number', '42'],
    ['a text', '"dark"'],
    ['an array', '["dark"]'],
    ['a boolean', 'true'],
    [
      'values outside the accepted ones',
      '{"theme":"blue","motion":"fast","lang":"de","onboarded":"true","density":"comfortable"}',
    ],
    ['members of the wrong type', '{"theme":1,"motion":null,"lang":["tr"],"onboarded":1,"density":true}'],
  ])('reads %s as the defaults', (_, text) => {
    expect(parsePrefs(text)).toEqual(defaults);
  });

  it('keeps accepted values and drops unknown members', () => {
    const text = JSON.stringify({
      theme: 'dark',
      motion: 'reduce',
      lang: 'tr',
      onboarded: true,
      density: 'compact',
      extra: 1,
    });
    expect(parsePrefs(text)).toEqual({
      theme: 'dark',
      motion: 'reduce',
      lang: 'tr',
      onboarded: true,
      density: 'compact',
    });
  });

  it('takes the defaults member by member', () => {
    expect(parsePrefs('{"theme":"light","lang":"xx"}')).toEqual({ ...defaults, theme: 'light' });
  });

  it('does not read members from the prototype chain', () => {
    expect(parsePrefs('{"__proto__":{"theme":"dark"}}')).toEqual(defaults);
  });
});

describe('resolveLanguage', () => {
  it.each([
    ['system', 'tr', 'tr'],
    ['system', 'tr-TR', 'tr'],
    ['system', 'TR-tr', 'tr'],
    ['system', 'tr_TR', 'en'],
    ['system', 'trk', 'en'],
    ['system', 'en-US', 'en'],
    ['system', '', 'en'],
    ['system', undefined, 'en'],
    ['en', 'tr-TR', 'en'],
    ['tr', 'en-US', 'tr'],
  ] as const)('%s with the browser language %s gives %s', (lang, browser, expected) => {
    expect(resolveLanguage(lang, browser)).toBe(expected);
  });
});

describe('applyPrefs', () => {
  it('sets and removes the root attributes', () => {
    const root = document.createElement('html');
    const chosen: UiPrefs = { ...defaults, theme: 'dark', motion: 'reduce', density: 'compact' };
    applyPrefs(chosen, root, 'tr-TR');
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.getAttribute('data-motion')).toBe('reduce');
    expect(root.getAttribute('data-density')).toBe('compact');
    expect(root.getAttribute('lang')).toBe('tr');

    applyPrefs({ ...defaults, density: 'comfortable' }, root);
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(root.hasAttribute('data-motion')).toBe(false);
    expect(root.hasAttribute('data-density')).toBe(false);
    expect(root.getAttribute('lang')).toBe('en');
  });
});

describe('stored preferences', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  it('saves the whole record and reads comfortable back as absent', () => {
    savePrefs({ ...defaults, theme: 'light', density: 'comfortable' });
    const stored = JSON.parse(localStorage.getItem(PREFS_KEY)!);
    expect(stored).toEqual({ ...defaults, theme: 'light', density: 'comfortable' });
    expect(loadPrefs()).toEqual({ ...defaults, theme: 'light' });
  });

  it('falls back to the defaults when storage cannot be read, and ignores failed writes', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(loadPrefs()).toEqual(defaultPrefs());
    expect(() => savePrefs({ ...defaults, theme: 'dark' })).not.toThrow();
  });

  it('tells other pages of changes through the storage event', () => {
    const seen: UiPrefs[] = [];
    const stop = watchStoredPrefs((prefs) => seen.push(prefs));
    localStorage.setItem(PREFS_KEY, JSON.stringify({ ...defaults, lang: 'tr' }));
    window.dispatchEvent(new StorageEvent('storage', { key: PREFS_KEY }));
    localStorage.clear();
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    stop();
    window.dispatchEvent(new StorageEvent('storage', { key: PREFS_KEY }));
    expect(seen.map((prefs) => prefs.lang)).toEqual(['tr', 'system']);
  });
});

it('usePrefs fails outside its provider', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => renderHook(() => usePrefs())).toThrow('usePrefs outside PrefsContext');
  vi.restoreAllMocks();
});
