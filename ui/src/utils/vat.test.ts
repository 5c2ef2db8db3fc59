import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import type { Invoice } from '../stores/records';
import {
  declarationFileName,
  declarationText,
  defaultPeriod,
  invoicesInPeriod,
  monthlyRows,
  readInvoiceDate,
  taxRateRows,
  vatRateColour,
  vatRating,
  vatTotals,
} from './vat';

let seq = 0;
const inv = (invoiceDate: string | null, extra: Partial<Invoice> = {}): Invoice => ({
  id: `v${++seq}`,
  source: 'upload',
  invoiceType: 'purchase',
  invoiceDate,
  amount: null,
  tax: null,
  total: null,
  ...extra,
});

const june2025 = defaultPeriod(dayjs('2025-06-15T10:00:00'));

describe('period selection', () => {
  it('defaults to the twelve months ending with the current one', () => {
    expect(june2025.first.format('YYYY-MM')).toBe('2024-07');
    expect(june2025.last.format('YYYY-MM')).toBe('2025-06');
  });

  it.each([
    ['2024-07-01', true],
    ['2025-06-30', true],
    ['2025-06-30 23:59', true],
    ['2024-06-30', false],
    ['2025-07-01', false],
    ['2025-02-30', true],
    ['2025/03/05', true],
    ['2025', true],
    ['2024', false],
    ['', false],
    [null, false],
    ['not a date', false],
  ])('%j in the period: %s', (date, inside) => {
    expect(invoicesInPeriod([inv(date)], june2025).length).toBe(inside ? 1 : 0);
  });

  it('carries an out-of-range day over into the next month', () => {
    expect(readInvoiceDate('2025-02-30')?.format('YYYY-MM-DD')).toBe('2025-03-02');
    expect(readInvoiceDate('2025-3')?.format('YYYY-MM-DD')).toBe('2025-03-01');
  });
});

describe('monthly rows, totals and rating', () => {
  it('adds sales as output tax and every other type as input tax, month by date text', () => {
    const rows = monthlyRows([
      inv('2025-03-05', { invoiceType: 'sale', amount: '1000', tax: '130' }),
      inv('2025-03-20', { invoiceType: 'purchase', amount: '500', tax: '65' }),
      inv('2025/03/05', { invoiceType: 'other', amount: '100', tax: '6' }),
      inv('2025-02-30', { invoiceType: 'sale', amount: '200', tax: '1,000' }),
      inv('2025-04-01', { amount: '300', tax: '39' }),
    ]);
    expect(rows.map((r) => [r.period, r.salesAmount, r.salesTax, r.purchaseAmount, r.purchaseTax, r.payableVat])).toEqual([
      ['2025-02', 200, 1, 0, 0, 1],
      ['2025-03', 1000, 130, 500, 65, 65],
      ['2025-04', 0, 0, 300, 39, -39],
      ['2025/03', 0, 0, 100, 6, -6],
    ]);
    expect(rows.map((r) => r.vatRate)).toEqual([0.5, 6.5, 0, 0]);
    const totals = vatTotals(rows);
    expect(totals).toMatchObject({ totalSales: 1200, totalSalesTax: 131, totalPurchase: 900, totalPurchaseTax: 110, totalPayable: 21 });
    expect(totals.avgVatRate).toBeCloseTo(1.75, 12);
  });

  it('gives zero totals without invoices', () => {
    expect(vatTotals([])).toEqual({
      totalSales: 0, totalSalesTax: 0, totalPurchase: 0, totalPurchaseTax: 0, totalPayable: 0, avgVatRate: 0,
    });
  });

  it.each([
    [4, 5, 'healthy', '正常'],
    [6, 5, 'healthy', '正常'],
    [3.9, 5, 'warning', '偏高/偏低'],
    [2.5, 5, 'warning', '偏高/偏低'],
    [2.4, 5, 'danger', '异常'],
    [0, 3.5, 'danger', '异常'],
    [-1, 3, 'danger', '异常'],
  ])('a burden of %d against %d rates %s', (rate, reference, status, text) => {
    expect(vatRating(rate, reference)).toMatchObject({ status, text });
  });

  it.each([
    [3.5, 3.5, '#1677ff'],
    [2.5, 3.5, '#faad14'],
    [0, 3.5, '#ff4d4f'],
  ])('a monthly rate of %d against %d is coloured %s', (rate, reference, colour) => {
    expect(vatRateColour(rate, reference)).toBe(colour);
  });
});

describe('tax-rate rows', () => {
  it('counts each invoice whole under its first item rate, unknown last', () => {
    const rows = taxRateRows([
      inv('2025-01-01', { invoiceType: 'sale', amount: '100', tax: '13', items: [{ tax_rate: '13%' }, { tax_rate: '6%' }] }),
      inv('2025-01-02', { amount: '50', tax: '3', items: [{ tax_rate: 0.06 }] }),
      inv('2025-01-03', { amount: '10', tax: '0.6', items: [{ tax_rate: '0.06' }] }),
      inv('2025-01-04', { amount: '7', tax: '1', items: [] }),
      inv('2025-01-05', { amount: '8', tax: '1', items: [{ tax_rate: '' }] }),
      inv('2025-01-06', { amount: '9', tax: '1', items: [{ tax_rate: 0 }] }),
    ]);
    expect(rows.map((r) => [r.rate, r.salesAmount, r.salesTax, r.purchaseAmount, r.purchaseTax, r.payableTax])).toEqual([
      ['0.06', 0, 0, 60, 3.6, -3.6],
      ['13%', 100, 13, 0, 0, 13],
      ['未知', 0, 0, 24, 3, -3],
    ]);
  });
});

describe('declaration export', () => {
  it('writes the summary lines and names the file after the period', () => {
    const selected = invoicesInPeriod(
      [
        inv('2025-03-05', { invoiceType: 'sale', amount: '1000', tax: '130', items: [{ tax_rate: '13%' }] }),
        inv('2025-03-06', { amount: '500', tax: '65' }),
      ],
      june2025,
    );
    const totals = vatTotals(monthlyRows(selected));
    expect(declarationText(june2025, totals, taxRateRows(selected))).toBe(
      [
        '增值税纳税申报表',
        '',
        '期间: 2024-07-01 至 2025-06-30',
        '',
        '项目,金额',
        '一、销项情况',
        '  销售额,1000.00',
        '  销项税额,130.00',
        '',
        '二、进项情况',
        '  采购额,500.00',
        '  进项税额,65.00',
        '',
        '三、应纳税额',
        '  应交增值税,65.00',
        '  税负率,6.50%',
        '',
        '四、按税率统计',
        '  13%税率: 销项130.00 - 进项0.00 = 应交130.00',
        '  未知税率: 销项0.00 - 进项65.00 = 应交-65.00',
      ].join('\n'),
    );
    expect(declarationFileName(june2025)).toBe('增值税申报表_2024-07_2025-06.csv');
  });

  it('ends with the rate heading when the period holds no invoices', () => {
    const text = declarationText(june2025, vatTotals([]), []);
    expect(text.endsWith('  税负率,0.00%\n\n四、按税率统计')).toBe(true);
  });
});
