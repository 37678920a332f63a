// Figures and moments as text, in the locale of the interface language (taken at every call,
// so a change of language applies at the next render). A missing figure shows as "–".
import { intlLocale, translate } from './i18n';

export const MISSING = '\u2013';

type Moment = string | number | Date | null | undefined;

export function formatPercent(value: number | null | undefined, digits = 2): string {
  if (value === null || value === undefined || Number.isNaN(value)) return MISSING;
  return new Intl.NumberFormat(intlLocale(), {
    style: 'percent',
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(value);
}

/** A share of users: whole percents, with one decimal below 10 %. */
export function formatShare(value: number): string {
  return new Intl.NumberFormat(intlLocale(), {
    style: 'percent',
    minimumFractionDigits: 0,
    maximumFractionDigits: value < 0.1 ? 1 : 0,
  }).format(value);
}

export function formatNumber(value: number, digits = 0): string {
  return new Intl.NumberFormat(intlLocale(), {
    useGrouping: true,
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(value);
}

export function formatMoney(amount: number, currency: string): string {
  const digits = Number.isInteger(amount) ? 0 : 2;
  let format: Intl.NumberFormat;
  try {
    format = new Intl.NumberFormat(intlLocale(), {
      style: 'currency',
      currency,
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    });
  } catch {
    return `${formatNumber(amount, digits)} ${currency}`;
  }
  return format.format(amount);
}

/** Decimal megabytes or kilobytes; the unit texts are the same in every language. */
export function formatBytes(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || bytes === 0 || Number.isNaN(bytes)) return MISSING;
  const megabytes = bytes / 1_000_000;
  if (megabytes >= 1) return `${formatNumber(megabytes, megabytes < 10 ? 1 : 0)} MB`;
  return `${formatNumber(bytes / 1_000, 0)} KB`;
}

function toDate(value: Moment): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** Day and short month, with the year only when it is not this year. */
export function formatDate(value: Moment): string {
  const date = toDate(value);
  if (!date) return MISSING;
  const otherYear = date.getFullYear() !== new Date().getFullYear();
  return new Intl.DateTimeFormat(intlLocale(), {
    day: 'numeric',
    month: 'short',
    ...(otherYear ? { year: 'numeric' } : {}),
  }).format(date);
}

/** How long ago, in the locale's short relative style; the date from 30 days on. */
export function formatRelativeTime(moment: Moment): string {
  if (moment === null || moment === undefined || moment === '') return translate('time.never');
  const then = moment instanceof Date ? moment.getTime() : new Date(moment).getTime();
  const seconds = Math.round((Date.now() - then) / 1000);
  if (!Number.isFinite(seconds)) return translate('time.never');
  if (seconds < 45) return translate('time.justNow');
  const relative = new Intl.RelativeTimeFormat(intlLocale(), { style: 'short', numeric: 'auto' });
  if (seconds < 3_600) return relative.format(-Math.round(seconds / 60), 'minute');
  if (seconds < 86_400) return relative.format(-Math.round(seconds / 3_600), 'hour');
  if (seconds < 2_592_000) return relative.format(-Math.round(seconds / 86_400), 'day');
  return formatDate(moment);
}
