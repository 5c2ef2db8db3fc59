// The prompt asks for YYYY-MM-DD, but a model reading a Chinese invoice often copies the
// date as printed: "2025年03月05日", "2025.03.05", "2025/3/5" or "20250305", at times in
// full-width digits or with the time of issue after it.

// A time of day after the date ("10:00", "10:00:00"), dropped.
const TIME = String.raw`\d{1,2}:\d{2}(?::\d{2})?`;

const FORMS = [
  new RegExp(String.raw`^(?<y>\d{4})年(?<m>\d{1,2})月(?<d>\d{1,2})日(?:\s*${TIME})?$`),
  new RegExp(String.raw`^(?<y>\d{4})(?<sep>[./-])(?<m>\d{1,2})\k<sep>(?<d>\d{1,2})(?:(?:\s+|T)${TIME})?$`),
  new RegExp(String.raw`^(?<y>\d{4})(?<m>\d{2})(?<d>\d{2})(?:\s+${TIME})?$`),
];

/** Full-width digits (０ to ９) as ASCII digits. */
const asciiDigits = (text: string) => text.replace(/[０-９]/g, (d) => String.fromCharCode(d.charCodeAt(0) - 0xfee0));

const isLeap = (y: number) => y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0);

function daysInMonth(y: number, m: number): number {
  if (m === 2) return isLeap(y) ? 29 : 28;
  return [4, 6, 9, 11].includes(m) ? 30 : 31;
}

/**
 * A date written year-month-day in one of the forms above (a time after it dropped), as
 * YYYY-MM-DD; a text in no such form, or naming no real day (2025年2月30日), is returned
 * as it came.
 */
export function normaliseInvoiceDate(value: string): string;
export function normaliseInvoiceDate(value: string | null): string | null;
export function normaliseInvoiceDate(value: string | null): string | null {
  if (value === null) return null;
  const groups = FORMS.map((form) => form.exec(asciiDigits(value.trim()))?.groups).find((g) => g !== undefined);
  if (!groups) return value;
  const [y, m, d] = [groups.y, groups.m, groups.d].map(Number);
  if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return value;
  return `${groups.y}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
}
