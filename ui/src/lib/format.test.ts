import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import {
  formatBytes,
  formatDate,
  formatMoney,
  formatNumber,
  formatPercent,
  formatRelativeTime,
  formatShare,
} from './format';
import { setLanguage } from './i18n';

const NOW = Date.parse('2025-06-15T12:00:00Z');
const ago = (seconds: number) => new Date(NOW - seconds * 1000).toISOString();

beforeAll(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterAll(() => {
  vi.useRealTimers();
  setLanguage('en');
});

// Each row: what is formatted, then the English and the Turkish text.
const cases: [string, () => string, string, string][] = [
  ['percent of null', () => formatPercent(null), '–', '–'],
  ['percent of undefined', () => formatPercent(undefined), '–', '–'],
  ['percent of NaN', () => formatPercent(NaN), '–', '–'],
  ['percent of 0', () => formatPercent(0), '0.00%', '%0,00'],
  ['percent with one digit', () => formatPercent(0.1234, 1), '12.3%', '%12,3'],
  ['share of 0.05', () => formatShare(0.05), '5%', '%5'],
  ['share of 0.055', () => formatShare(0.055), '5.5%', '%5,5'],
  ['share of 0.5', () => formatShare(0.5), '50%', '%50'],
  ['number with grouping', () => formatNumber(1234567), '1,234,567', '1.234.567'],
  ['number with digits', () => formatNumber(2.345, 2), '2.35', '2,35'],
  ['money with cents', () => formatMoney(4.99, 'USD'), '$4.99', '$4,99'],
  ['money without cents', () => formatMoney(5, 'USD'), '$5', '$5'],
  ['money in a currency the locale cannot format', () => formatMoney(5, 'dollars'), '5 dollars', '5 dollars'],
  ['money of a bad code, with cents', () => formatMoney(1234.5, 'no'), '1,234.50 no', '1.234,50 no'],
  ['bytes of 0', () => formatBytes(0), '–', '–'],
  ['bytes of null', () => formatBytes(null), '–', '–'],
  ['999 bytes', () => formatBytes(999), '1 KB', '1 KB'],
  ['999,999 bytes', () => formatBytes(999_999), '1,000 KB', '1.000 KB'],
  ['1,000,000 bytes', () => formatBytes(1_000_000), '1.0 MB', '1,0 MB'],
  ['12,345,678 bytes', () => formatBytes(12_345_678), '12 MB', '12 MB'],
  ['date this year', () => formatDate('2025-03-10T12:00:00Z'), 'Mar 10', '10 Mar'],
  ['another year', () => formatDate(Date.parse('2024-12-10T12:00:00Z')), 'Dec 10, 2024', '10 Ara 2024'],
  ['date of an empty text', () => formatDate(''), '–', '–'],
  ['date of an invalid text', () => formatDate('not a date'), '–', '–'],
  ['moment never read', () => formatRelativeTime(null), 'never', 'hiç'],
  ['moment of an invalid text', () => formatRelativeTime('soon'), 'never', 'hiç'],
  ['44 seconds ago', () => formatRelativeTime(ago(44)), 'just now', 'az önce'],
  ['10 minutes in the future', () => formatRelativeTime(ago(-600)), 'just now', 'az önce'],
  ['45 seconds ago', () => formatRelativeTime(ago(45)), '1 min. ago', '1 dk. önce'],
  ['89 seconds ago', () => formatRelativeTime(ago(89)), '1 min. ago', '1 dk. önce'],
  ['90 seconds ago', () => formatRelativeTime(ago(90)), '2 min. ago', '2 dk. önce'],
  ['3,599 seconds ago', () => formatRelativeTime(ago(3_599)), '60 min. ago', '60 dk. önce'],
  ['3,600 seconds ago', () => formatRelativeTime(NOW - 3_600_000), '1 hr. ago', '1 sa. önce'],
  ['86,399 seconds ago', () => formatRelativeTime(ago(86_399)), '24 hr. ago', '24 sa. önce'],
  ['one day ago', () => formatRelativeTime(ago(86_400)), 'yesterday', 'dün'],
  ['2,591,999 seconds ago', () => formatRelativeTime(ago(2_591_999)), '30 days ago', '30 gün önce'],
  ['2,592,000 seconds ago', () => formatRelativeTime(ago(2_592_000)), 'May 16', '16 May'],
];

describe.each([
  ['en', 2],
  ['tr', 3],
] as const)('formatting in %s', (language, column) => {
  beforeAll(() => setLanguage(language));
  it.each(cases)('%s', (...row) => {
    expect(row[1]()).toBe(row[column]);
  });
});
