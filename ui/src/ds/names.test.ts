import { afterEach, describe, expect, it, vi } from 'vitest';
import { commandKeyText, initials, nameHue, storeName, storeOf, storeOfKind, type Store } from './names';

describe('initials', () => {
  it.each([
    ['my_cool-game', 'MC'],
    ['Tide', 'TI'],
    ['', '?'],
    ['   ', '?'],
    ['__--__', '?'],
    ['a', 'A'],
    ['pixel quest deluxe', 'PQ'],
    ['  spaced   out  ', 'SO'],
    ['tab\tseparated', 'TS'],
    ['ünlü oyun', 'ÜO'],
    ['😀 Rush', '😀R'],
    ['😀😁', '😀😁'],
    ['𝒜lpha', '𝒜L'],
  ])('%j gives %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it.each([undefined, null, 42, {}])('anything but a text (%j) gives "?"', (name) => {
    expect(initials(name)).toBe('?');
  });
});

describe('nameHue', () => {
  it.each([
    ['', 0],
    ['a', 97],
    ['ab', 225],
    // One code point above U+FFFF counts once, with its first UTF-16 unit (0xD83D = 55357).
    ['😀', 55357 % 360],
    ['a😀', (97 * 31 + 55357) % 360],
    ['😀😀', (55357 * 31 + 55357) % 360],
  ])('%j gives %i', (name, hue) => {
    expect(nameHue(name)).toBe(hue);
  });

  it('wraps the running value as an unsigned 32-bit number', () => {
    const name = 'a very long application name that overflows thirty-two bits many times';
    let h = 0n;
    for (const char of name) h = (h * 31n + BigInt(char.charCodeAt(0))) % 2n ** 32n;
    expect(nameHue(name)).toBe(Number(h % 360n));
  });

  it('stays within 0 to 359 and treats anything but a text as empty', () => {
    for (const name of ['Tidewarden', 'Z', '🚀🚀🚀', 'ç'.repeat(50)]) {
      const hue = nameHue(name);
      expect(hue).toBeGreaterThanOrEqual(0);
      expect(hue).toBeLessThan(360);
    }
    expect(nameHue(undefined)).toBe(0);
  });
});

describe('commandKeyText', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['MacIntel', '⌘'],
    ['iPhone', '⌘'],
    ['iPad', '⌘'],
    ['Linux x86_64', 'Ctrl'],
    ['Win32', 'Ctrl'],
    ['', 'Ctrl'],
  ])('on %j is %j', (platform, text) => {
    vi.stubGlobal('navigator', { platform });
    expect(commandKeyText()).toBe(text);
  });
});

describe('storeName', () => {
  it.each([
    ['ios', 'App Store'],
    ['android', 'Google Play'],
    [undefined, 'Google Play'],
  ])('of %j is %j', (store, name) => {
    expect(storeName(store as Store)).toBe(name);
  });
});

describe('storeOf', () => {
  // The sidecar says apple/play, the UI ios/android: both reach the same mark and name.
  it.each([
    ['apple', 'ios'],
    ['ios', 'ios'],
    ['play', 'android'],
    ['android', 'android'],
    ['Apple', null],
    ['', null],
    [undefined, null],
    [7, null],
  ])('of %j is %j', (name, store) => {
    expect(storeOf(name)).toBe(store);
  });

  it('agrees with the typed mapping of the sidecar names', () => {
    expect(storeOfKind('apple')).toBe('ios');
    expect(storeOfKind('play')).toBe('android');
  });
});
