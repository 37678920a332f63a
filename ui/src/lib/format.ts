// Figures and moments as text, in the locale of the current interface language.
import { intlLocale, translate } from './i18n';

/** The text shown for a missing figure or date. */
export const DASH = '–';

type Value = number | null | undefined;

// Building an Intl format is costly next to using one; lists format thousands of cells.
const numberFormats = new Map<string, Intl.NumberFormat>();

function numberFormat(options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const locale = intlLocale();
  const key = `${locale}|${JSON.stringify(options)}`;
  let format = numberFormats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(locale, options);
    numberFormats.set(key, format);
  }
  return format;
}

function missing(value: Value): value is null | undefined {
  return value === null || value === undefined || Number.isNaN(value);
}

export function formatPercent(value: Value, digits = 2): string {
  if (missing(value)) return DASH;
  return numberFormat({
    style: 'percent',
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(value);
}

export function formatShare(value: number): string {
  return numberFormat({ style: 'percent', maximumFractionDigits: value < 0.1 ? 1 : 0 }).format(value);
}

export function formatNumber(value: number, digits = 0): string {
  return numberFormat({ minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
}

export function formatMoney(amount: number, currency: string): string {
  const digits = Number.isInteger(amount) ? 0 : 2;
  try {
    return numberFormat({
      style: 'currency',
      currency,
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    }).format(amount);
  } catch {
    return `${formatNumber(amount, digits)} ${currency}`;
  }
}

export function formatBytes(bytes: Value): string {
  if (missing(bytes) || bytes === 0) return DASH;
  const megabytes = bytes / 1_000_000;
  if (megabytes >= 1) return `${formatNumber(megabytes, megabytes < 10 ? 1 : 0)} MB`;
  return `${formatNumber(bytes / 1_000, 0)} KB`;
}

type Moment = string | number | null | undefined;

function toDate(value: Moment): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function formatDate(value: Moment): string {
  const date = toDate(value);
  if (!date) return DASH;
  const otherYear = date.getFullYear() !== new Date().getFullYear();
  return new Intl.DateTimeFormat(intlLocale(), {
    day: 'numeric',
    month: 'short',
    ...(otherYear ? { year: 'numeric' } : {}),
  }).format(date);
}

export function formatRelativeTime(moment: Moment): string {
  if (moment === null || moment === undefined || moment === '') return translate('time.never');
  const seconds = Math.round((Date.now() - new Date(moment).getTime()) / 1000);
  if (!Number.isFinite(seconds)) return translate('time.never');
  if (seconds < 45) return translate('time.justNow');
  const relative = new Intl.RelativeTimeFormat(intlLocale(), { style: 'short', numeric: 'auto' });
  if (seconds < 3_600) return relative.format(-Math.round(seconds / 60), 'minute');
  if (seconds < 86_400) return relative.format(-Math.round(seconds / 3_600), 'hour');
  if (seconds < 2_592_000) return relative.format(-Math.round(seconds / 86_400), 'day');
  return formatDate(moment);
}
