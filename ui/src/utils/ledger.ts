import type { Invoice, InvoiceItem } from '../stores/records';
import { MoneySum, UNREADABLE, compareText, fieldText, isNoTaxMark, type Money, type MoneyReading } from './money';
import { readInvoice } from './invoiceReading';
import { utcDate } from './utcDate';

export type LedgerType = 'purchase' | 'sale';

export const LEDGER_TITLES: Record<LedgerType, string> = {
  purchase: '采购发票明细表',
  sale: '销售发票明细表',
};

export interface CounterpartyRow {
  name: string;
  count: number;
  total: Money;
}

export interface MonthRow {
  month: string;
  count: number;
  total: Money;
}

export interface LedgerSums {
  count: number;
  amount: Money;
  tax: Money;
  total: Money;
}

const UNKNOWN = '未知';

export const isBlank = (v: unknown): boolean => v === undefined || v === null || v === '';

/** The invoices of one ledger, in the store's order. */
export function ledgerInvoices(invoices: readonly Invoice[], type: LedgerType): Invoice[] {
  return invoices.filter((i) => i.invoiceType === type);
}

export function ledgerSums(list: readonly Invoice[]): LedgerSums {
  const [amount, tax, total] = [new MoneySum(), new MoneySum(), new MoneySum()];
  for (const i of list) {
    const r = readInvoice(i);
    amount.add(r.amount);
    tax.add(r.tax);
    total.add(r.total);
  }
  return { count: list.length, amount: amount.value, tax: tax.value, total: total.value };
}

/** Groups by key in order of first occurrence, counting and adding up `total`. */
function groupTotals(list: readonly Invoice[], keyOf: (i: Invoice) => string): [string, { count: number; total: Money }][] {
  const groups = new Map<string, { count: number; sum: MoneySum }>();
  for (const invoice of list) {
    const key = keyOf(invoice);
    let group = groups.get(key);
    if (group === undefined) groups.set(key, (group = { count: 0, sum: new MoneySum() }));
    group.count += 1;
    group.sum.add(readInvoice(invoice).total);
  }
  return [...groups].map(([key, { count, sum }]) => [key, { count, total: sum.value }]);
}

/** The five counterparties with the largest totals; ties keep their first-seen order. */
export function topCounterparties(list: readonly Invoice[], type: LedgerType): CounterpartyRow[] {
  const nameOf = (i: Invoice) => {
    const name = type === 'purchase' ? i.sellerName : i.buyerName;
    return isBlank(name) ? UNKNOWN : String(name);
  };
  return groupTotals(list, nameOf)
    .map(([name, g]) => ({ name, ...g }))
    .sort((a, b) => b.total.cmp(a.total))
    .slice(0, 5);
}

/** Every month of the dates as YYYY-MM, ascending, and "未知" last for dates that name no real day. */
export function monthRows(list: readonly Invoice[]): MonthRow[] {
  const monthOf = (i: Invoice) => readInvoice(i).month ?? UNKNOWN;
  return groupTotals(list, monthOf)
    .map(([month, g]) => ({ month, ...g }))
    .sort((a, b) => compareText(a.month, b.month));
}

/**
 * The invoices that leave a figure without a word, in the list's order: a date that cannot be
 * read (its month is "未知"), or an amount, tax or total that holds a text but shows no number
 * whole (it adds 0).
 */
export function uncountedInvoices(list: readonly Invoice[]): Invoice[] {
  return list.filter((i) => {
    const r = readInvoice(i);
    return r.month === null || r.amount === UNREADABLE || r.tax === UNREADABLE || r.total === UNREADABLE;
  });
}

/** An item value for display and export: absent, empty or the number 0 gives ''. */
export function itemValue(v: unknown): string {
  return isBlank(v) || v === 0 ? '' : String(v);
}

/** A list entry that is not a record counts as an item whose values are all absent. */
export function asItem(entry: unknown): InvoiceItem {
  return typeof entry === 'object' && entry !== null && !Array.isArray(entry) ? (entry as InvoiceItem) : {};
}

export function invoiceItems(invoice: Invoice): InvoiceItem[] {
  return Array.isArray(invoice.items) ? invoice.items.map(asItem) : [];
}

/** "name x quantity(amount)" per item, joined by "; ". */
export function itemsText(invoice: Invoice): string {
  return invoiceItems(invoice)
    .map((it) => `${itemValue(it.name)}x${itemValue(it.quantity)}(${itemValue(it.amount)})`)
    .join('; ');
}

export const sourceLabel = (source: unknown): string => (source === 'email' ? '邮箱' : '上传');

const cell = (v: unknown) => (isBlank(v) ? '' : String(v));

// A spreadsheet opening the file takes a cell that begins with one of these as a formula,
// except a plain number (-100.00) and a lone sign (the model's "-" for none).
const FORMULA_START = /^[=+\-@\t\r]/;
const PLAIN_NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)$/;
const LONE_SIGN = /^[+-]$/;
// Digits that a spreadsheet would read as a number and so change: 12 or more (rounded and
// shown as an exponent) or a leading zero (dropped).
const FRAGILE_DIGITS = /^(?:\d{12,}|0\d+)$/;

/** A text that would start a formula gets one leading apostrophe. */
const inert = (text: string) =>
  FORMULA_START.test(text) && !PLAIN_NUMBER.test(text) && !LONE_SIGN.test(text) ? `'${text}` : text;
const quote = (text: string) => `"${text.replace(/"/g, '""')}"`;
/** A text cell; fragile digits behind a tab inside the quotes, which keeps them text. */
const textCell = (text: string) => quote(FRAGILE_DIGITS.test(text) ? `\t${text}` : inert(text));
/**
 * A money field that shows a number whole is written as that number, plain (-1234.5), so
 * that the columns add up; an empty or unreadable one as it is stored. A spreadsheet would
 * read some unreadable ones as numbers ("12-" as -12, "0,123" as 123, "1,000e2" as 100000),
 * so one that holds a digit goes behind a tab, unless a leading apostrophe keeps it text.
 */
function amountCell(reading: MoneyReading, stored: unknown): string {
  const number = fieldText(reading);
  if (number !== null) return quote(number);
  const text = inert(cell(stored));
  return quote(reading === UNREADABLE && /\p{Nd}/u.test(text) && !text.startsWith("'") ? `\t${text}` : text);
}

const CSV_HEADER = [
  '发票号码', '开票日期', '金额', '税额', '价税合计', '销方名称',
  '销方税号', '购方名称', '购方税号', '商品明细', '备注', '来源',
];

/**
 * The ledger as CSV: a byte-order mark, every cell quoted, LF between rows, none at the end;
 * amounts as plain numbers (a tax of "***" or "免税" as written), no text cell starts a
 * formula, and long or zero-led digit strings stay text. The stored texts are not changed.
 */
export function ledgerCsv(list: readonly Invoice[]): string {
  const text = (v: unknown) => textCell(cell(v));
  const rows = list.map((i) => {
    const r = readInvoice(i);
    return [
      text(i.invoiceNumber), text(i.invoiceDate),
      amountCell(r.amount, i.amount), isNoTaxMark(i.tax) ? text(i.tax) : amountCell(r.tax, i.tax), amountCell(r.total, i.total),
      text(i.sellerName), text(i.sellerTaxId), text(i.buyerName), text(i.buyerTaxId),
      text(itemsText(i)), text(i.remarks), text(sourceLabel(i.source)),
    ].join(',');
  });
  return '\uFEFF' + [CSV_HEADER.map(text).join(','), ...rows].join('\n');
}

/** The title, "_", today's UTC date and ".csv". */
export function ledgerFileName(type: LedgerType, now = new Date()): string {
  return `${LEDGER_TITLES[type]}_${utcDate(now)}.csv`;
}
