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

// An optional currency mark ("¥", "￥" or "RMB"), then the number: an optional sign, the
// integer digits (grouped by "," in threes, or ungrouped), at most one decimal point and an
// optional exponent. A "," that does not separate a group of three ends the number.
const LEADING_NUMBER =
  /^\s*(?:(?:[¥￥]|RMB)\s*)?([+-]?(?:(?:\d{1,3}(?:,\d{3})+(?!\d|,\d)|\d+)\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/;

/**
 * The decimal number at the start of a money text, exactly, as people write it: thousands
 * separators ("1,234.56"), a currency mark in front ("¥1,395.05", "RMB 100") and anything
 * after the number ("12.5元") are allowed. 0 when the value is absent, empty or does not
 * begin with a number ("1,23" reads 1). A number beyond the range of a double ("1e400",
 * "1e-400") also reads 0, which bounds the digits that a sum can grow to.
 */
export function readMoney(value: unknown): Money {
  const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value : '';
  const match = LEADING_NUMBER.exec(text);
  if (!match) return ZERO;
  const number = match[1].replace(/,/g, '').replace(/^\+/, '');
  const approx = Number(number);
  return Number.isFinite(approx) && approx !== 0 ? new Decimal(number) : ZERO;
}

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
