// Money fields are texts as the model wrote them. The ledgers and the VAT page read each as
// an exact decimal and add them up exactly; rounding and cutting to two decimals apply to
// the exact value only when it is shown.
import Big from 'big.js';
import { asciiForms } from './asciiForms';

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
// A number: the integer digits, grouped in threes after a first group that does not begin
// with 0 (by "," or by one kind of blank, the same mark throughout), or ungrouped; at most
// one decimal point; an exponent only after ungrouped digits. Grouped digits are tried
// first; a blank that no group of three follows ("100 元") is no group mark.
const GROUPED = String.raw`[1-9]\d{0,2}(?<mark>[, \u00a0\u202f\u2009])\d{3}(?:\k<mark>\d{3})*(?:\.\d*)?`;
const UNGROUPED = String.raw`(?:\d+\.?\d*|\.\d+)(?:E[+-]?\d+)?`;
// A sign, a mark and blanks before the number ("-¥12"); or a mark and blanks, then the
// number with its own sign ("¥-12", "-12"). Never two signs ("-¥-12").
const LEADING_NUMBER = new RegExp(
  String.raw`^\s*(?:(?<signBefore>[+-])${MARK}\s*|(?:${MARK}\s*)?(?<sign>[+-])?)(?<number>${GROUPED}|${UNGROUPED})`,
  'i',
);
// What may follow the number: no digit or sign anywhere ("12元5角", "1.234,56", "12-"), no
// letter right after it ("0x10", "2e") other than a mark ("100RMB"), and no percent or
// multiplier, which would make it a rate or a count of ten-thousands ("13%", "1.2万元", "3千").
const DIGIT_OR_SIGN = /[\p{Nd}+-]/u;
const RUNS_INTO_LETTERS = /^(?!(?:RMB|CNY)(?![A-Z]))[A-Z]/i;
const RATE_OR_MULTIPLIER = /^\s*[%‰万千百亿]/;
const GROUP_MARKS = /[, \u00a0\u202f\u2009]/g;

// Most fields are plain decimals ("1234.56"), read at once: too short to leave a double's range.
const PLAIN = /^-?\d{1,15}(?:\.\d{1,15})?$/;

/** An absent value, or a text of blanks only: a field left empty. */
const isEmptyMoney = (value: unknown): boolean =>
  value === undefined || value === null || (typeof value === 'string' && value.trim() === '');

/**
 * The number of a money text as the plain decimal text that it shows whole, as people write
 * it: thousands marks ("1,234.56", "1 234.56"), a currency mark before or after the sign
 * ("-¥12", "¥-12", "人民币 1,234.56", "cny 100"), full-width digits and punctuation
 * ("１，２３４．５６") and words after the number ("12.5元", "1,234.56元（含税）"). Null when the
 * value is empty or does not begin with a number ("abc", "见附件"); when what follows the
 * number still holds a digit or a sign, or the number runs into letters, so that any number
 * read would be a guess ("1.234,56", "1,23", "0,123", "12元5角", "12-", "0x10", "1,000e2");
 * when a percent or multiplier follows it ("13%", "1.2万元");
 * and for a number beyond the range of a double ("1e400", "1e-400"), which bounds the digits
 * that a sum can grow to.
 */
function numberText(value: unknown): string | null {
  const raw = typeof value === 'number' ? String(value) : typeof value === 'string' ? value : '';
  if (PLAIN.test(raw)) return raw;
  const text = asciiForms(raw);
  const match = LEADING_NUMBER.exec(text);
  if (!match) return null;
  const rest = text.slice(match[0].length);
  if (DIGIT_OR_SIGN.test(rest) || RUNS_INTO_LETTERS.test(rest) || RATE_OR_MULTIPLIER.test(rest)) return null;
  const { signBefore, sign, number: digits } = match.groups!;
  const number = ((signBefore ?? sign) === '-' ? '-' : '') + digits.replace(GROUP_MARKS, '');
  // Beyond a double's range: too large, or too small to be told from 0.
  const approx = Number(number);
  return !Number.isFinite(approx) || (approx === 0 && /[1-9]/.test(number)) ? null : number;
}

/** A money field that is not empty but shows no number whole: it adds 0, and the pages say so. */
export const UNREADABLE: unique symbol = Symbol('unreadable');

/**
 * A money field as every figure uses it: its number, null when the field is left empty, or
 * UNREADABLE. A number with at most two decimals and fifteen digits (nearly every amount) is
 * held as a whole count of cents, which adds exactly as a plain number; any other as its
 * plain decimal text ("1.2345"). A reading kept for every invoice so holds no decimal objects.
 */
export type MoneyReading = number | string | null | typeof UNREADABLE;

// A plain decimal that fits whole cents within fifteen digits.
const CENTS = /^(-?\d{1,13})(?:\.(\d{0,2}))?$/;

export function readMoneyField(value: unknown): MoneyReading {
  const number = numberText(value);
  if (number === null) return isEmptyMoney(value) ? null : UNREADABLE;
  const cents = CENTS.exec(number);
  return cents ? Number(cents[1] + (cents[2] ?? '').padEnd(2, '0')) : number;
}

// How a tax-exempt or non-taxable invoice prints its tax, and a model copies it: asterisks, or
// the words for no tax, also with a currency mark before ("¥***", "￥ 免税") or "元" after
// ("***元"). Such a tax is 0.
const NO_TAX = /^(?:[¥￥]\s*)?(?:\*+|免税|不征税|免征|免征增值税)(?:\s*元)?$/;

/** Whether a tax field holds a mark of no tax ("***", "免税", "¥***"). */
export const isNoTaxMark = (value: unknown): boolean => typeof value === 'string' && NO_TAX.test(asciiForms(value).trim());

/** The tax field: as any money field, but the marks of no tax read as 0. */
export function readTaxField(value: unknown): MoneyReading {
  return isNoTaxMark(value) ? 0 : readMoneyField(value);
}

/** A field's number, exactly (zero unsigned: "-0" is 0); null when it is empty or unreadable. */
export function fieldNumber(field: MoneyReading): Money | null {
  if (typeof field === 'number') return field === 0 ? ZERO : new Decimal(field).div(100);
  if (typeof field !== 'string') return null;
  const exact = new Decimal(field);
  return exact.eq(0) ? ZERO : exact;
}

/** A field's number as plain decimal text (1234.5, -12, 0), as an export writes it; null when it is empty or unreadable. */
export function fieldText(field: MoneyReading): string | null {
  if (typeof field !== 'number') return fieldNumber(field)?.toFixed() ?? null;
  // Whole cents, written without a decimal object: 123450 is "1234.5", -1200 is "-12".
  const cents = Math.abs(field);
  const part = cents % 100;
  const whole = String((cents - part) / 100);
  const sign = field < 0 ? '-' : '';
  if (part === 0) return sign + whole;
  return `${sign}${whole}.${String(part).padStart(2, '0').replace(/0$/, '')}`;
}

// Cents are added as plain numbers while the sum stays below this; every sum up to 2^53 is
// exact, and one field adds less than 10^15.
const MAX_CENTS = 2 ** 52;

/** An exact sum of money fields: empty and unreadable ones add nothing. */
export class MoneySum {
  private cents = 0;
  private rest: Money = ZERO;

  add(field: MoneyReading): void {
    if (typeof field === 'number') {
      this.cents += field;
      if (Math.abs(this.cents) > MAX_CENTS) this.moveCents();
    } else if (typeof field === 'string') {
      this.rest = this.rest.plus(field);
    }
  }

  get value(): Money {
    this.moveCents();
    return this.rest;
  }

  private moveCents(): void {
    if (this.cents !== 0) this.rest = this.rest.plus(new Decimal(this.cents).div(100));
    this.cents = 0;
  }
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
