// Every page reads an invoice date here, one way. The prompt asks for YYYY-MM-DD, but a
// model reading a Chinese invoice often copies the date as printed: "2025年03月05日",
// "2026 年 12 月 9 日", "2025.03.05", "2025/3/5" or "20250305", at times in full-width
// digits and punctuation or with the time of issue after it.
import { asciiForms } from './asciiForms';

// A time of day after the date, dropped: "10:00", "10:00:00.000", "10时", "10时00分(00秒)";
// after a "T" also "1000" or "100000", and a zone ("Z", "+08:00"): the day is the one written.
const TIME = String.raw`(?:\d{1,2}(?:(?::\d{2}){1,2}(?:\.\d+)?|时(?:\d{1,2}分(?:\d{1,2}秒)?)?))`;
const ZONE = String.raw`(?:Z|[+-]\d{2}(?::?\d{2})?)?`;
const AFTER_NUMERIC = String.raw`(?:\s+${TIME}|T(?:${TIME}|\d{4}(?:\d{2})?)${ZONE})?`;

// Year, month and day. In every form the day may be missing (2025-03, 2025年3月, 2025.3,
// 202503), and written with "-" or "/" the month too (2025); a time follows a day only. No
// text fits two forms; the one the prompt asks for comes first.
const FORMS = [
  new RegExp(String.raw`^(\d{4})(?:[-/](\d{1,2})(?:[-/](\d{1,2}))?)?${AFTER_NUMERIC}$`),
  new RegExp(String.raw`^(\d{4})\s*年\s*(\d{1,2})\s*月(?:\s*(\d{1,2})\s*日(?:\s*${TIME})?)?$`),
  new RegExp(String.raw`^(\d{4})\.(\d{1,2})(?:\.(\d{1,2})(?:\s+${TIME})?)?$`),
  new RegExp(String.raw`^(\d{4})(\d{2})(\d{2})?${AFTER_NUMERIC}$`),
];

interface DateParts {
  year: string;
  month?: string;
  day?: string;
}

/** The year, month and day as written, or null for a text in none of the forms. */
function dateParts(value: unknown): DateParts | null {
  if (typeof value !== 'string') return null;
  const text = asciiForms(value).trim();
  for (const form of FORMS) {
    const m = form.exec(text);
    if (m) return { year: m[1], month: m[2], day: m[3] };
  }
  return null;
}

const isLeap = (y: number) => y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0);

function daysInMonth(y: number, m: number): number {
  if (m === 2) return isLeap(y) ? 29 : 28;
  return [4, 6, 9, 11].includes(m) ? 30 : 31;
}

/** Whether day d exists in month m (1 to 12) of year y. */
const isRealDay = (y: number, m: number, d: number) => d >= 1 && d <= daysInMonth(y, m);

/**
 * A whole date (year, month and day) in one of the forms above, as YYYY-MM-DD (a time after
 * it dropped); a text in no such form, or naming no real day (2025年2月30日), is returned as
 * it came. This is what the recogniser stores.
 */
export function normaliseInvoiceDate(value: string): string;
export function normaliseInvoiceDate(value: string | null): string | null;
export function normaliseInvoiceDate(value: string | null): string | null {
  const parts = dateParts(value);
  if (value === null || !parts?.month || !parts.day) return value;
  const [y, m, d] = [parts.year, parts.month, parts.day].map(Number);
  if (m < 1 || m > 12 || !isRealDay(y, m, d)) return value;
  return `${parts.year}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
}

/**
 * The year and month of an invoice date as YYYY-MM. Null when the date is absent, empty, in
 * none of the forms, names no month (2025), or names a month or day that does not exist
 * (2025-13-01, 2025-02-30); a year and month without a day (2025-03) is that month.
 */
export function invoiceMonth(value: unknown): string | null {
  const parts = dateParts(value);
  if (!parts?.month) return null;
  const [y, m] = [Number(parts.year), Number(parts.month)];
  if (m < 1 || m > 12) return null;
  if (parts.day !== undefined && !isRealDay(y, m, Number(parts.day))) return null;
  return `${parts.year}-${String(m).padStart(2, '0')}`;
}
