import dayjs, { type Dayjs } from 'dayjs';
import type { Invoice } from '../stores/records';
import { compareText, moneyText, readMoney } from './money';

/** Whole calendar months, first to last, in local time. */
export interface VatPeriod {
  first: Dayjs;
  last: Dayjs;
}

export interface MonthlyVatRow {
  period: string;
  salesAmount: number;
  salesTax: number;
  purchaseAmount: number;
  purchaseTax: number;
  payableVat: number;
  vatRate: number;
}

export interface VatTotals {
  totalSales: number;
  totalSalesTax: number;
  totalPurchase: number;
  totalPurchaseTax: number;
  totalPayable: number;
  avgVatRate: number;
}

export interface TaxRateRow {
  rate: string;
  salesAmount: number;
  salesTax: number;
  purchaseAmount: number;
  purchaseTax: number;
  payableTax: number;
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
 * An invoice date as a local date: a text starting with a four-digit year (month and day
 * optional, separated by "-" or "/", out-of-range values carrying over) or anything the
 * general date reader accepts; null when absent, empty or unreadable.
 */
export function readInvoiceDate(text: unknown): Dayjs | null {
  if (typeof text !== 'string' || text === '') return null;
  const date = dayjs(text);
  return date.isValid() ? date : null;
}

/** The invoices whose date is readable and falls within the period's days. */
export function invoicesInPeriod(invoices: readonly Invoice[], period: VatPeriod): Invoice[] {
  const from = period.first.startOf('month').valueOf();
  const to = period.last.endOf('month').valueOf();
  return invoices.filter((i) => {
    const date = readInvoiceDate(i.invoiceDate)?.valueOf();
    return date !== undefined && date >= from && date <= to;
  });
}

interface Sums {
  salesAmount: number;
  salesTax: number;
  purchaseAmount: number;
  purchaseTax: number;
}

/** Sales add to output tax; every other invoice type is a purchase (input tax). */
function addUp(groups: Map<string, Sums>, key: string, invoice: Invoice): void {
  const sums = groups.get(key) ?? { salesAmount: 0, salesTax: 0, purchaseAmount: 0, purchaseTax: 0 };
  if (invoice.invoiceType === 'sale') {
    sums.salesAmount += readMoney(invoice.amount);
    sums.salesTax += readMoney(invoice.tax);
  } else {
    sums.purchaseAmount += readMoney(invoice.amount);
    sums.purchaseTax += readMoney(invoice.tax);
  }
  groups.set(key, sums);
}

function grouped(list: readonly Invoice[], keyOf: (i: Invoice) => string): [string, Sums][] {
  const groups = new Map<string, Sums>();
  for (const invoice of list) addUp(groups, keyOf(invoice), invoice);
  return [...groups].sort(([a], [b]) => compareText(a, b));
}

const burden = (payable: number, sales: number) => (sales > 0 ? (payable / sales) * 100 : 0);

/** One row per year-month text of the dates (the first seven characters), ascending. */
export function monthlyRows(selected: readonly Invoice[]): MonthlyVatRow[] {
  return grouped(selected, (i) => String(i.invoiceDate).slice(0, 7)).map(([period, s]) => {
    const payableVat = s.salesTax - s.purchaseTax;
    return { period, ...s, payableVat, vatRate: burden(payableVat, s.salesAmount) };
  });
}

export function vatTotals(rows: readonly MonthlyVatRow[]): VatTotals {
  const t = { totalSales: 0, totalSalesTax: 0, totalPurchase: 0, totalPurchaseTax: 0, totalPayable: 0 };
  for (const r of rows) {
    t.totalSales += r.salesAmount;
    t.totalSalesTax += r.salesTax;
    t.totalPurchase += r.purchaseAmount;
    t.totalPurchaseTax += r.purchaseTax;
    t.totalPayable += r.payableVat;
  }
  return { ...t, avgVatRate: burden(t.totalPayable, t.totalSales) };
}

/** The deviation of a burden rate from the reference rate, as a share of the reference. */
export const deviation = (rate: number, reference: number): number => Math.abs(rate - reference) / reference;

export function vatRating(avgVatRate: number, reference: number): VatRating {
  const q = deviation(avgVatRate, reference);
  if (q <= 0.2) return { status: 'healthy', color: 'success', text: '正常' };
  if (q <= 0.5) return { status: 'warning', color: 'warning', text: '偏高/偏低' };
  return { status: 'danger', color: 'error', text: '异常' };
}

/** The colour of a monthly burden rate by its own deviation. */
export function vatRateColour(rate: number, reference: number): string {
  const q = deviation(rate, reference);
  return q > 0.5 ? '#ff4d4f' : q > 0.2 ? '#faad14' : '#1677ff';
}

/** The tax rate of an invoice's first item, or "未知". */
export function invoiceRate(invoice: Invoice): string {
  const first: unknown = Array.isArray(invoice.items) ? invoice.items[0] : undefined;
  const rate = typeof first === 'object' && first !== null ? (first as Record<string, unknown>).tax_rate : undefined;
  if (rate === undefined || rate === null || rate === '' || rate === 0) return '未知';
  return typeof rate === 'string' ? rate : typeof rate === 'number' ? String(rate) : JSON.stringify(rate);
}

export function taxRateRows(selected: readonly Invoice[]): TaxRateRow[] {
  return grouped(selected, invoiceRate).map(([rate, s]) => ({ rate, ...s, payableTax: s.salesTax - s.purchaseTax }));
}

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
    ...rates.map((r) => `  ${r.rate}税率: 销项${m(r.salesTax)} - 进项${m(r.purchaseTax)} = 应交${m(r.payableTax)}`),
  ].join('\n');
}

export function declarationFileName(period: VatPeriod): string {
  return `增值税申报表_${period.first.format('YYYY-MM')}_${period.last.format('YYYY-MM')}.csv`;
}
