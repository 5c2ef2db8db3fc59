import dayjs, { type Dayjs } from 'dayjs';
import type { Invoice } from '../stores/records';
import { MoneySum, UNREADABLE, ZERO, compareText, decimalOf, moneyText, type Money } from './money';
import { readInvoice } from './invoiceReading';

/** Whole calendar months, first to last, in local time. */
export interface VatPeriod {
  first: Dayjs;
  last: Dayjs;
}

export interface MonthlyVatRow {
  period: string;
  salesAmount: Money;
  salesTax: Money;
  purchaseAmount: Money;
  purchaseTax: Money;
  payableVat: Money;
  vatRate: Money;
}

export interface VatTotals {
  totalSales: Money;
  totalSalesTax: Money;
  totalPurchase: Money;
  totalPurchaseTax: Money;
  totalPayable: Money;
  avgVatRate: Money;
}

export interface TaxRateRow {
  rate: string;
  salesAmount: Money;
  salesTax: Money;
  purchaseAmount: Money;
  purchaseTax: Money;
  payableTax: Money;
}

export type RatingStatus = 'healthy' | 'warning' | 'danger';

export interface VatRating {
  status: RatingStatus;
  color: 'success' | 'warning' | 'error';
  text: string;
}

export const REFERENCE_RATES = [3, 3.5, 4, 5, 6] as const;
export const DEFAULT_REFERENCE_RATE = 3.5;

export const RATING_COLOURS: Record<RatingStatus, string> = {
  healthy: '#52c41a',
  warning: '#faad14',
  danger: '#ff4d4f',
};

/** Twelve months with the current one last. */
export function defaultPeriod(now: Dayjs = dayjs()): VatPeriod {
  const last = now.startOf('month');
  return { first: last.subtract(11, 'month'), last };
}

/**
 * Whether a month (YYYY-MM) lies in the period: month texts of four-digit years order as
 * the months do, so every real day of the month lies in the period's days exactly then.
 */
function periodHolds(period: VatPeriod): (month: string) => boolean {
  const [first, last] = [period.first.format('YYYY-MM'), period.last.format('YYYY-MM')];
  return (month) => month >= first && month <= last;
}

/** The invoices whose date names a real day (or month) within the period. */
export function invoicesInPeriod(invoices: readonly Invoice[], period: VatPeriod): Invoice[] {
  const holds = periodHolds(period);
  return invoices.filter((i) => {
    const { month } = readInvoice(i);
    return month !== null && holds(month);
  });
}

/**
 * How many invoices leave a figure of the page without a word: every invoice whose date
 * cannot be read (it might belong to the period), and each invoice of the period whose
 * amount or tax holds a text that shows no number whole.
 */
export function uncountedInvoices(invoices: readonly Invoice[], period: VatPeriod): number {
  const holds = periodHolds(period);
  return invoices.filter((i) => {
    const r = readInvoice(i);
    return r.month === null || (holds(r.month) && (r.amount === UNREADABLE || r.tax === UNREADABLE));
  }).length;
}

interface Sums {
  salesAmount: Money;
  salesTax: Money;
  purchaseAmount: Money;
  purchaseTax: Money;
}

/** The four sums of a group while it is added up. */
type Running = Record<keyof Sums, MoneySum>;

/** Sales add to output tax; every other invoice type is a purchase (input tax). */
function addUp(sums: Running, invoice: Invoice): void {
  const { amount, tax } = readInvoice(invoice);
  if (invoice.invoiceType === 'sale') {
    sums.salesAmount.add(amount);
    sums.salesTax.add(tax);
  } else {
    sums.purchaseAmount.add(amount);
    sums.purchaseTax.add(tax);
  }
}

function grouped(list: readonly Invoice[], keyOf: (i: Invoice) => string): [string, Sums][] {
  const groups = new Map<string, Running>();
  for (const invoice of list) {
    const key = keyOf(invoice);
    let sums = groups.get(key);
    if (sums === undefined) {
      sums = { salesAmount: new MoneySum(), salesTax: new MoneySum(), purchaseAmount: new MoneySum(), purchaseTax: new MoneySum() };
      groups.set(key, sums);
    }
    addUp(sums, invoice);
  }
  return [...groups]
    .sort(([a], [b]) => compareText(a, b))
    .map(([key, s]) => [
      key,
      { salesAmount: s.salesAmount.value, salesTax: s.salesTax.value, purchaseAmount: s.purchaseAmount.value, purchaseTax: s.purchaseTax.value },
    ]);
}

/** The burden rate payable / sales × 100 (cut after 40 decimals); 0 without sales. */
const burden = (payable: Money, sales: Money): Money => (sales.gt(0) ? payable.times(100).div(sales) : ZERO);

/** One row per month of the dates (all readable), as YYYY-MM, ascending. */
export function monthlyRows(selected: readonly Invoice[]): MonthlyVatRow[] {
  return grouped(selected, (i) => readInvoice(i).month ?? '').map(([period, s]) => {
    const payableVat = s.salesTax.minus(s.purchaseTax);
    return { period, ...s, payableVat, vatRate: burden(payableVat, s.salesAmount) };
  });
}

export function vatTotals(rows: readonly MonthlyVatRow[]): VatTotals {
  const t = { totalSales: ZERO, totalSalesTax: ZERO, totalPurchase: ZERO, totalPurchaseTax: ZERO, totalPayable: ZERO };
  for (const r of rows) {
    t.totalSales = t.totalSales.plus(r.salesAmount);
    t.totalSalesTax = t.totalSalesTax.plus(r.salesTax);
    t.totalPurchase = t.totalPurchase.plus(r.purchaseAmount);
    t.totalPurchaseTax = t.totalPurchaseTax.plus(r.purchaseTax);
    t.totalPayable = t.totalPayable.plus(r.payableVat);
  }
  return { ...t, avgVatRate: burden(t.totalPayable, t.totalSales) };
}

/**
 * The burden's distance from the reference r and r itself, both multiplied by the sales
 * (|payable × 100 − r × sales| and r × sales); without sales the burden is 0 (r and r).
 */
function scaledGap(payable: Money, sales: Money, reference: number): { gap: Money; scale: Money } {
  const r = decimalOf(reference);
  if (!sales.gt(0)) return { gap: r, scale: r };
  const scale = r.times(sales);
  return { gap: payable.times(100).minus(scale).abs(), scale };
}

/**
 * The burden's deviation q = |burden − r| / r against 0.2 and 0.5, decided without dividing
 * (q ≤ k ⇔ |payable × 100 − r × sales| ≤ k × r × sales), so every boundary is exact.
 */
export function burdenStatus(payable: Money, sales: Money, reference: number): RatingStatus {
  const { gap, scale } = scaledGap(payable, sales, reference);
  if (gap.lte(scale.times('0.2'))) return 'healthy';
  if (gap.lte(scale.times('0.5'))) return 'warning';
  return 'danger';
}

/** |burden − r|, cut after 40 decimals. */
export function burdenGap(payable: Money, sales: Money, reference: number): Money {
  const { gap } = scaledGap(payable, sales, reference);
  return sales.gt(0) ? gap.div(sales) : gap;
}

const RATINGS: Record<RatingStatus, VatRating> = {
  healthy: { status: 'healthy', color: 'success', text: '正常' },
  warning: { status: 'warning', color: 'warning', text: '偏高/偏低' },
  danger: { status: 'danger', color: 'error', text: '异常' },
};

/** The rating of the period's burden; none without sales, which leave no burden to rate. */
export const vatRating = (payable: Money, sales: Money, reference: number): VatRating | null =>
  sales.gt(0) ? RATINGS[burdenStatus(payable, sales, reference)] : null;

const RATE_COLOURS: Record<RatingStatus, string> = { healthy: '#1677ff', warning: '#faad14', danger: '#ff4d4f' };

/** The colour of a monthly burden rate by its own deviation. */
export const vatRateColour = (payable: Money, sales: Money, reference: number): string =>
  RATE_COLOURS[burdenStatus(payable, sales, reference)];

/** The tax rate of an invoice's first item, or "未知". */
export function invoiceRate(invoice: Invoice): string {
  const first: unknown = Array.isArray(invoice.items) ? invoice.items[0] : undefined;
  const rate = typeof first === 'object' && first !== null ? (first as Record<string, unknown>).tax_rate : undefined;
  if (rate === undefined || rate === null || rate === '' || rate === 0) return '未知';
  return typeof rate === 'string' ? rate : typeof rate === 'number' ? String(rate) : JSON.stringify(rate);
}

export function taxRateRows(selected: readonly Invoice[]): TaxRateRow[] {
  return grouped(selected, invoiceRate).map(([rate, s]) => ({ rate, ...s, payableTax: s.salesTax.minus(s.purchaseTax) }));
}

/**
 * A rate text inside its line's one cell, whichever of ",", ";" and tab a spreadsheet splits
 * on: a line break, tab or other control character becomes one space, a comma, semicolon or
 * double quote its full-width form ("，", "；", "＂"), so that no text of an invoice starts a
 * cell (or a formula) of its own.
 */
const rateCell = (text: string) =>
  text
    .replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ')
    .replace(/[,;"]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 0xfee0));

/** The declaration summary: LF between lines, no line feed at the end, no byte-order mark. */
export function declarationText(period: VatPeriod, totals: VatTotals, rates: readonly TaxRateRow[]): string {
  const m = moneyText;
  return [
    '增值税纳税申报表',
    '',
    `期间: ${period.first.startOf('month').format('YYYY-MM-DD')} 至 ${period.last.endOf('month').format('YYYY-MM-DD')}`,
    '',
    '项目,金额',
    '一、销项情况',
    `  销售额,${m(totals.totalSales)}`,
    `  销项税额,${m(totals.totalSalesTax)}`,
    '',
    '二、进项情况',
    `  采购额,${m(totals.totalPurchase)}`,
    `  进项税额,${m(totals.totalPurchaseTax)}`,
    '',
    '三、应纳税额',
    `  应交增值税,${m(totals.totalPayable)}`,
    `  税负率,${m(totals.avgVatRate)}%`,
    '',
    '四、按税率统计',
    ...rates.map((r) => `  ${rateCell(r.rate)}税率: 销项${m(r.salesTax)} - 进项${m(r.purchaseTax)} = 应交${m(r.payableTax)}`),
  ].join('\n');
}

export function declarationFileName(period: VatPeriod): string {
  return `增值税申报表_${period.first.format('YYYY-MM')}_${period.last.format('YYYY-MM')}.csv`;
}
