// Money fields are texts as the model wrote them. The ledgers and the VAT page read each as
// an exact decimal and add them up exactly; rounding and cutting to two decimals apply to
// the exact value only when it is shown.
import Big from 'big.js';

/** An exact decimal amount. */
export type Money = Big;

// A constructor of our own, so that settings elsewhere never change these. A quotient is cut
// towards zero after 40 decimals; rounding or cutting that to two decimals gives the same
// text as the exact quotient would.
const Decimal = Big();
Decimal.DP = 40;
Decimal.RM = Decimal.roundDown;

export const ZERO: Money = new Decimal(0);

/** A number's shortest decimal form as an exact decimal (3.5 is 3.5, not 3.49999…). */
export const decimalOf = (n: number): Money => new Decimal(n);

// A currency mark: "¥", "￥", "RMB", "CNY" or "人民币" (in any letter case).
const MARK = '(?:[¥￥]|RMB|CNY|人民币)';
// A number: the integer digits (grouped by "," in threes after a first group that does not
// begin with 0, or ungrouped), at most one decimal point and an optional exponent. A ","
// that does not separate a group of three ends the number.
const UNSIGNED = String.raw`(?:(?:[1-9]\d{0,2}(?:,\d{3})+(?!\d|,\d)|\d+)\.?\d*|\.\d+)(?:E[+-]?\d+)?`;
// A sign, a mark and blanks, then the number ("-¥12"); or a mark and blanks, then the number
// with its own sign ("¥-12", "-12").
const LEADING_NUMBER = new RegExp(String.raw`^\s*(?:([+-]?)${MARK}\s*(${UNSIGNED})|(?:${MARK}\s*)?([+-]?${UNSIGNED}))`, 'i');

/** Full-width digits, signs, commas and points as their ASCII forms. */
const asciiNumberForms = (text: string) =>
  text.replace(/[０-９＋－，．]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0));

/** An absent value, or a text of blanks only: a field left empty. */
const isEmptyMoney = (value: unknown): boolean =>
  value === undefined || value === null || (typeof value === 'string' && value.trim() === '');

/**
 * The decimal number at the start of a money text, exactly, as people write it: thousands
 * separators ("1,234.56"), a currency mark before or after the sign ("-¥12", "¥-12",
 * "人民币 1,234.56", "cny 100"), full-width digits and punctuation ("１，２３４．５６") and
 * anything after the number ("12.5元"). A text whose meaning is a guess reads only as far as
 * it is plain: "1.234,56" reads 1.234, "1,23" reads 1, and "0,123" reads 0 (a first group of
 * thousands never begins with 0). Null when the value is empty or does not begin with a
 * number ("abc", "见附件"), and for a number beyond the range of a double ("1e400",
 * "1e-400"), which bounds the digits that a sum can grow to.
 */
export function parseMoney(value: unknown): Money | null {
  const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value : '';
  const match = LEADING_NUMBER.exec(asciiNumberForms(text));
  if (!match) return null;
  const signed = match[2] !== undefined ? match[1] + match[2] : match[3];
  const number = signed.replace(/,/g, '').replace(/^\+/, '');
  const approx = Number(number);
  if (!Number.isFinite(approx)) return null;
  const exact = new Decimal(number);
  if (approx === 0 && !exact.eq(0)) return null;
  return exact.eq(0) ? ZERO : exact;
}

/** A money field as a number to add: 0 when it is empty or shows no number. */
export const readMoney = (value: unknown): Money => parseMoney(value) ?? ZERO;

/** A field that holds a text but no number: it adds 0 to every sum, and the pages say so. */
export const isUnreadableMoney = (value: unknown): boolean => !isEmptyMoney(value) && parseMoney(value) === null;

// A value that rounds or cuts to zero shows "0.00", never "-0.00".
const unsignedZero = (text: string) => (/^-0\.0*$/.test(text) ? text.slice(1) : text);

/** Rounded to two decimals, halves away from zero, no thousands separator (1234.50). */
export function moneyText(m: Money): string {
  return unsignedZero(m.toFixed(2, Decimal.roundHalfUp));
}

function groupThousands(text: string): string {
  const [int, dec] = text.split('.');
  const grouped = int.replace(/\B(?=(\d{3})+$)/g, ',');
  return dec === undefined ? grouped : `${grouped}.${dec}`;
}

/** `moneyText` with "," between groups of three integer digits (12,345.60). */
export function groupedMoneyText(m: Money): string {
  return groupThousands(moneyText(m));
}

/** Cut (not rounded) to two decimals, with thousands separators: -3.167 gives -3.16. */
export function cutMoneyText(m: Money): string {
  return groupThousands(unsignedZero(m.toFixed(2, Decimal.roundDown)));
}

/** Ascending text order by code units: digits come before Chinese characters. */
export function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}
