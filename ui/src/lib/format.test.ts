import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  formatBytes,
  formatDate,
  formatMoney,
  formatNumber,
  formatPercent,
  formatRelativeTime,
  formatShare,
} from './format';
import { setLanguage, translate } from './i18n';

afterEach(() => {
  setLanguage('en');
  vi.useRealTimers();
});

describe('figures', () => {
  it.each([
    [null, undefined, '–'],
    [undefined, undefined, '–'],
    [Number.NaN, undefined, '–'],
    [0, undefined, '0.00%'],
    [0.1234, undefined, '12.34%'],
    [0.1234, 0, '12%'],
    [0.1234, 1, '12.3%'],
  ])('formatPercent(%j, %j) is %j', (value, digits, text) => {
    expect(formatPercent(value, digits)).toBe(text);
  });

  it.each([
    [0.05, '5%'],
    [0.055, '5.5%'],
    [0.5, '50%'],
    [0.125, '13%'],
    [1, '100%'],
  ])('formatShare(%j) is %j', (value, text) => {
    expect(formatShare(value)).toBe(text);
  });

  it.each([
    [1234, 0, '1,234'],
    [1234.567, 2, '1,234.57'],
    [0.5, 0, '1'],
  ])('formatNumber(%j, %j) is %j', (value, digits, text) => {
    expect(formatNumber(value, digits)).toBe(text);
  });

  it.each([
    [4.99, 'USD', '$4.99'],
    [5, 'USD', '$5'],
    [1234.5, 'EUR', '€1,234.50'],
    [5, 'NOT-A-CODE', '5 NOT-A-CODE'],
    [4.5, 'X1', '4.50 X1'],
  ])('formatMoney(%j, %j) is %j', (amount, currency, text) => {
    expect(formatMoney(amount, currency)).toBe(text);
  });

  it.each([
    [0, '–'],
    [null, '–'],
    [undefined, '–'],
    [Number.NaN, '–'],
    [999, '1 KB'],
    [999_999, '1,000 KB'],
    [1_000_000, '1.0 MB'],
    [12_345_678, '12 MB'],
  ])('formatBytes(%j) is %j', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it('follows the interface language at each call', () => {
    setLanguage('tr');
    expect(formatNumber(1234.5, 1)).toBe('1.234,5');
    expect(formatPercent(0.5)).toBe('%50,00');
    expect(formatBytes(999_999)).toBe('1.000 KB');
  });
});

describe('moments', () => {
  const now = new Date('2026-06-15T12:00:00Z').getTime();
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
  });

  const ago = (seconds: number) => now - seconds * 1000;

  // The words for "never" and "just now" come from the shell's dictionary.
  it.each([
    [null, 'time.never'],
    ['', 'time.never'],
    ['not a date', 'time.never'],
    [ago(44), 'time.justNow'],
    [ago(-600), 'time.justNow'],
  ])('formatRelativeTime(%j) is the text of %s', (moment, key) => {
    expect(formatRelativeTime(moment)).toBe(translate(key));
  });

  it.each([
    [ago(45), '1 min. ago'],
    [ago(89), '1 min. ago'],
    [ago(90), '2 min. ago'],
    [ago(3_599), '60 min. ago'],
    [ago(3_600), '1 hr. ago'],
    [ago(86_399), '24 hr. ago'],
    [ago(86_400), 'yesterday'],
    [ago(2_591_999), '30 days ago'],
  ])('formatRelativeTime(%j) is %j', (moment, text) => {
    expect(formatRelativeTime(moment)).toBe(text);
  });

  it('gives the date from 30 days on', () => {
    expect(formatRelativeTime(ago(2_592_000))).toBe(formatDate(ago(2_592_000)));
  });

  it.each([
    [null, '–'],
    ['', '–'],
    ['garbage', '–'],
    ['2026-03-05T10:00:00Z', 'Mar 5'],
    ['2024-03-05T10:00:00Z', 'Mar 5, 2024'],
    [new Date('2026-01-02T10:00:00Z').getTime(), 'Jan 2'],
  ])('formatDate(%j) is %j', (value, text) => {
    expect(formatDate(value)).toBe(text);
  });

  it('writes dates and relative times in Turkish after a switch', () => {
    setLanguage('tr');
    expect(formatDate('2026-03-05T10:00:00Z')).toBe('5 Mar');
    expect(formatRelativeTime(ago(10))).toBe(translate('time.justNow'));
    expect(formatRelativeTime(ago(7_200))).toBe('2 sa. önce');
  });
});
