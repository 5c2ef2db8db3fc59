// The date and money texts of an invoice, read once for every figure of every page: the
// sums, the month and period tables, the warning line and the exports. The stores never
// change a record in place (they replace it), so a reading kept per record stays true.
import type { Invoice } from '../stores/records';
import { invoiceMonth } from './invoiceDate';
import { readMoneyField, readTaxField, type MoneyReading } from './money';

export interface InvoiceReading {
  /** The month of `invoiceDate` as YYYY-MM; null when the date names no real month or day. */
  month: string | null;
  amount: MoneyReading;
  tax: MoneyReading;
  total: MoneyReading;
}

const readings = new WeakMap<Invoice, InvoiceReading>();

export function readInvoice(invoice: Invoice): InvoiceReading {
  let reading = readings.get(invoice);
  if (reading === undefined) {
    reading = {
      month: invoiceMonth(invoice.invoiceDate),
      amount: readMoneyField(invoice.amount),
      tax: readTaxField(invoice.tax),
      total: readMoneyField(invoice.total),
    };
    readings.set(invoice, reading);
  }
  return reading;
}
