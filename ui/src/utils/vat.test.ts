import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import type { Invoice } from '../stores/records';
import {
  declarationFileName,
  declarationText,
  defaultPeriod,
  invoicesInPeriod,
  monthlyRows,
  REFERENCE_RATES,
  burdenGap,
  burdenStatus,
  taxRateRows,
  uncountedInvoices,
  vatRateColour,
  vatRating,
  vatTotals,
} from './vat';
import { ZERO, cutMoneyText, decimalOf, fieldNumber, moneyText, readMoneyField } from './money';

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
const money = (text: string) => fieldNumber(readMoneyField(text))!;
// Figures as their exact decimal texts, so that a float residue shows.
const exact = (row: object) => Object.values(row).map((v) => (typeof v === 'string' ? v : v.toFixed()));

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
    ['2025-02-30', false],
    ['2024-06-31', false],
    ['2025-13-01', false],
    ['2025-00-10', false],
    ['2024-07', true],
    ['2025-06', true],
    ['2024-06', false],
    ['2024年07月01日', true],
    ['2025/03/05', true],
    ['2025年6月30日', true],
    ['2025年6月30日 23:59', true],
    ['2025/06/30 10:00', true],
    ['２０２５年６月３０日', true],
    ['2024-06-30 23:59:59', false],
    ['２０２５－０６－３０ 10：00', true],
    ['2025 年 6 月 30 日 10时', true],
    ['2024年06月30日', false],
    ['2025.06.30', true],
    ['20240701', true],
    ['2025', false],
    ['', false],
    [null, false],
    ['not a date', false],
  ])('%j in the period: %s', (date, inside) => {
    expect(invoicesInPeriod([inv(date)], june2025).length).toBe(inside ? 1 : 0);
  });

  it('counts the invoices left out without a word: unreadable dates, and unreadable amounts or taxes of the period', () => {
    const invoices = [
      inv('见附件', { amount: '100' }),
      inv(null),
      inv('2025-02-30', { amount: '100' }),
      inv('2025', { amount: '100' }),
      inv('2023-13-01', { amount: '100' }),
      inv('2025-03-05', { amount: 'abc' }),
      inv('2025-03-05', { tax: '见附件' }),
      inv('2025-03-05', { amount: '1,234,5' }),
      inv('2025-03-05', { invoiceType: 'sale', tax: '12-' }),
      inv('2025-03-05', { total: 'abc' }),
      inv('2025-03-05', { amount: '', tax: '  ' }),
      inv('2023-03-05', { amount: 'abc' }),
      inv('2025-03-05', { amount: '¥1,000', tax: '１３０' }),
      inv('2025-03-05', { amount: '¥ 1 234.56', tax: '1 000元' }),
      inv('2025年3月', { amount: '100', tax: '***' }),
      inv('2025.03', { amount: '200', tax: '13%' }),
    ];
    expect(uncountedInvoices(invoices, june2025)).toBe(10);
    const selected = invoicesInPeriod(invoices, june2025);
    expect(selected.length).toBe(10);
    expect(exact(vatTotals(monthlyRows(selected))).slice(0, 4)).toEqual(['0', '0', '2534.56', '1130']);
  });
});

describe('monthly rows and totals', () => {
  it('adds sales as output tax and every other type as input tax, month by year and month', () => {
    const rows = monthlyRows([
      inv('2025-03-05', { invoiceType: 'sale', amount: '1000', tax: '130' }),
      inv('2025-03-20', { invoiceType: 'purchase', amount: '500', tax: '65' }),
      inv('2025/03/05', { invoiceType: 'other', amount: '100', tax: '6' }),
      inv('２０２５年３月３１日 23:59', { amount: '0.1', tax: '0.01' }),
      inv('2025-02-28', { invoiceType: 'sale', amount: '200', tax: '¥1' }),
      inv('2025-04-01', { amount: '300', tax: '39' }),
    ]);
    expect(rows.map(exact)).toEqual([
      ['2025-02', '200', '1', '0', '0', '1', '0.5'],
      ['2025-03', '1000', '130', '600.1', '71.01', '58.99', '5.899'],
      ['2025-04', '0', '0', '300', '39', '-39', '0'],
    ]);
    expect(exact(vatTotals(rows))).toEqual(['1200', '131', '900.1', '110.01', '20.99', '1.7491666666666666666666666666666666666666']);
  });

  it('puts a date in the month it reads as, however it is written, and one that names no day in none', () => {
    const period = { first: dayjs('2025-01-01'), last: dayjs('2026-12-01') };
    const rows = monthlyRows(
      invoicesInPeriod(
        [
          inv('2026年12月9日 10:00', { amount: '1' }),
          inv('２０２６－１２－０５', { amount: '2' }),
          inv('2026 年 12 月 9 日', { amount: '4' }),
          inv('20261209T1000', { amount: '8' }),
          inv('2025-02-30', { amount: '16' }),
          inv('2025年02月30日', { amount: '32' }),
          inv('2025-13-01', { amount: '64' }),
          inv('2026-00-10', { amount: '128' }),
          inv('2025-03-00', { amount: '256' }),
          inv('2025-12-32', { amount: '512' }),
          inv('2025', { amount: '1024' }),
          inv('2025-03', { amount: '2048' }),
        ],
        period,
      ),
    );
    expect(rows.map((r) => [r.period, r.purchaseAmount.toFixed()])).toEqual([['2025-03', '2048'], ['2026-12', '15']]);
  });

  it('gives zero totals without invoices', () => {
    expect(exact(vatTotals([]))).toEqual(['0', '0', '0', '0', '0', '0']);
  });

  it('adds up to the fen and pays exactly zero', () => {
    const totals = vatTotals(
      monthlyRows([
        inv('2025-03-01', { invoiceType: 'sale', amount: '100.10', tax: '0.30' }),
        inv('2025-03-02', { invoiceType: 'sale', amount: '200.20', tax: '0' }),
        inv('2025-03-03', { amount: '1', tax: '0.10' }),
        inv('2025-03-04', { amount: '2', tax: '0.20' }),
      ]),
    );
    expect(cutMoneyText(totals.totalSales)).toBe('300.30');
    expect(totals.totalPayable.eq(0)).toBe(true);
    expect(moneyText(totals.totalPayable)).toBe('0.00');
  });

  it.each([
    // tax on sales of 1000 or 2000, burden rounded (tables) and cut (card)
    ['10.05', '1000', '1.01', '1.00'],
    ['70.10', '2000', '3.51', '3.50'],
    ['-31.67', '1000', '-3.17', '-3.16'],
    ['1', '3', '33.33', '33.33'],
  ])('a tax of %s on sales of %s is a burden of %s%%, cut %s%%', (tax, sales, rounded, cut) => {
    const { avgVatRate } = vatTotals(monthlyRows([inv('2025-03-01', { invoiceType: 'sale', amount: sales, tax })]));
    expect(moneyText(avgVatRate)).toBe(rounded);
    expect(cutMoneyText(avgVatRate)).toBe(cut);
  });
});

describe('rating', () => {
  // A payable that makes the burden on sales of 7 exactly factor × r (plus a nudge).
  const payableAt = (r: number, factor: string, nudge = '0') => decimalOf(r).times(factor).times(7).div(100).plus(nudge);
  const SALES = money('7');
  const cases = REFERENCE_RATES.flatMap((r) => [
    [r, '0.8', '0', 'healthy'],
    [r, '1.2', '0', 'healthy'],
    [r, '0.8', '-0.0000001', 'warning'],
    [r, '1.2', '0.0000001', 'warning'],
    [r, '0.5', '0', 'warning'],
    [r, '1.5', '0', 'warning'],
    [r, '0.5', '-0.0000001', 'danger'],
    [r, '1.5', '0.0000001', 'danger'],
  ] as const);

  it.each(cases)('at r = %d a burden of %s × r %s rates %s, and so does a month', (r, factor, nudge, status) => {
    const payable = payableAt(r, factor, nudge);
    expect(burdenStatus(payable, SALES, r)).toBe(status);
    expect(vatRateColour(payable, SALES, r)).toBe({ healthy: '#1677ff', warning: '#faad14', danger: '#ff4d4f' }[status]);
  });

  it.each([
    ['24', 3],
    ['42', 3.5],
    ['48', 6],
  ])('a tax of %s on sales of 1000 rates 正常 at r = %d', (tax, r) => {
    expect(vatRating(money(tax), money('1000'), r)).toEqual({ status: 'healthy', color: 'success', text: '正常' });
  });

  it('leaves a period without sales unrated', () => {
    expect(vatRating(ZERO, ZERO, 3.5)).toBeNull();
    expect(vatRating(money('-5'), ZERO, 3.5)).toBeNull();
    expect(vatRating(money('5'), money('-100'), 3.5)).toBeNull();
  });

  it('rounds the deviation from the exact burden', () => {
    // burden 1.005 % against 3.5 %: 2.495 rounds up
    expect(moneyText(burdenGap(money('10.05'), money('1000'), 3.5))).toBe('2.50');
    expect(moneyText(burdenGap(money('1'), money('3'), 3))).toBe('30.33');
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
    expect(rows.map(exact)).toEqual([
      ['0.06', '0', '0', '60', '3.6', '-3.6'],
      ['13%', '100', '13', '0', '0', '13'],
      ['未知', '0', '0', '24', '3', '-3'],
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

  it.each([
    ['line breaks and control characters', '13%\r\n\u2028x\u0007', '13%   x '],
    ['a comma before a formula', '=1+1,=1+1', '=1+1，=1+1'],
    ['a link', 'x,=HYPERLINK("http://e.example","y")', 'x，=HYPERLINK(＂http://e.example＂，＂y＂)'],
    ['a quoted comma', '"6%,"', '＂6%，＂'],
    ['a semicolon before a formula', '6%;=1+1', '6%；=1+1'],
    ['a link behind semicolons', 'x;=HYPERLINK("http://e.example","y");', 'x；=HYPERLINK(＂http://e.example＂，＂y＂)；'],
    ['a tab before a formula', '6%\t=1+1', '6% =1+1'],
  ])('keeps a rate text with %s inside its line\'s one cell', (_case, rate, written) => {
    const selected = [inv('2025-03-05', { amount: '1', tax: '0.13', items: [{ tax_rate: rate }] })];
    const lines = declarationText(june2025, vatTotals(monthlyRows(selected)), taxRateRows(selected)).split('\n');
    expect(lines.slice(18)).toEqual([`  ${written}税率: 销项0.00 - 进项0.13 = 应交-0.13`]);
  });

  it('reads money texts as people write them', () => {
    const selected = [
      inv('2025-03-05', { invoiceType: 'sale', amount: '1,234,567.89', tax: '¥160,493.83' }),
      inv('2025-03-06', { amount: 'RMB 1,000.00元', tax: '￥130.00' }),
    ];
    const lines = declarationText(june2025, vatTotals(monthlyRows(selected)), taxRateRows(selected)).split('\n');
    expect(lines.slice(6, 16).filter((l) => l.includes(','))).toEqual([
      '  销售额,1234567.89', '  销项税额,160493.83', '  采购额,1000.00', '  进项税额,130.00', '  应交增值税,160363.83', '  税负率,12.99%',
    ]);
  });

  it('ends with the rate heading when the period holds no invoices', () => {
    const text = declarationText(june2025, vatTotals([]), []);
    expect(text.endsWith('  税负率,0.00%\n\n四、按税率统计')).toBe(true);
  });
});
