import { describe, expect, it } from 'vitest';
import { invoiceMonth, normaliseInvoiceDate, readInvoiceDate } from './invoiceDate';

describe('normaliseInvoiceDate', () => {
  it.each([
    ['2025-03-05', '2025-03-05'],
    ['2025年03月05日', '2025-03-05'],
    ['2025年3月5日', '2025-03-05'],
    ['2025.03.05', '2025-03-05'],
    ['2025.3.5', '2025-03-05'],
    ['2025/3/5', '2025-03-05'],
    ['2025/03/05', '2025-03-05'],
    ['2025-3-5', '2025-03-05'],
    ['20250305', '2025-03-05'],
    [' 2025年12月31日 ', '2025-12-31'],
    ['2024年2月29日', '2024-02-29'],
    ['2026年12月9日 10:00', '2026-12-09'],
    ['2026年12月9日10:00:00', '2026-12-09'],
    ['2026-12-09 10:00:00', '2026-12-09'],
    ['2026/12/09 10:00', '2026-12-09'],
    ['2026-12-09T10:00:00', '2026-12-09'],
    ['20261209 10:00', '2026-12-09'],
    ['２０２５年３月５日', '2025-03-05'],
    ['２０２５-０３-０５ １０:００', '2025-03-05'],
    ['２０２５－０３－０５', '2025-03-05'],
    ['2026 年 12 月 9 日 10：00', '2026-12-09'],
    ['2026-12-09 10时00分', '2026-12-09'],
    ['20261209T1000', '2026-12-09'],
    ['2026-12-09T22:30:00Z', '2026-12-09'],
    ['2026-12-09T10:00:00.000+08:00', '2026-12-09'],
    ['20261209T1000+0800', '2026-12-09'],
    ['2025-03/05', '2025-03-05'],
  ])('%j is stored as %s', (text, stored) => {
    expect(normaliseInvoiceDate(text)).toBe(stored);
  });

  it.each([
    ['no real day', '2025年2月29日'],
    ['February 30th kept for the VAT page to carry over', '2025-02-30'],
    ['month 13', '2025.13.01'],
    ['no day', '2025-03'],
    ['a year alone', '2025'],
    ['a time without a blank', '2025-03-0510:00'],
    ['a time without minutes', '2025-03-05 10'],
    ['a day without a time after the blank', '2025-03-05 上午'],
    ['no real day before a time', '2025年2月30日 10:00'],
    ['day first', '05/03/2025'],
    ['no day', '2025年3月'],
    ['seven digits', '2025035'],
    ['empty', ''],
    ['words', '见附件'],
  ])('%s: %j is kept as it came', (_case, text) => {
    expect(normaliseInvoiceDate(text)).toBe(text);
  });

  it('keeps an absent date absent', () => {
    expect(normaliseInvoiceDate(null)).toBeNull();
  });
});

describe('reading a date on every page', () => {
  it.each([
    ['2025-03-05', '2025-03'],
    ['2026年12月9日 10:00', '2026-12'],
    ['2026年12月9日10时', '2026-12'],
    ['2026 年 12 月 9 日', '2026-12'],
    ['２０２６－１２－０５', '2026-12'],
    ['２０２６／１２／０５ １０：００', '2026-12'],
    ['２０２６．１２．０５', '2026-12'],
    ['2026-12-09 10时00分', '2026-12'],
    ['2026-12-09T10:00:00', '2026-12'],
    ['2026-12-09T10:00:00.000', '2026-12'],
    ['20261209T1000', '2026-12'],
    ['20261209', '2026-12'],
    ['202612', '2026-12'],
    ['2025/03/05', '2025-03'],
    ['2025.3.5', '2025-03'],
    ['2025-3', '2025-03'],
    ['2025', '2025-01'],
    ['2025-02-30', '2025-03'],
    ['2025年2月30日', '2025-03'],
    ['2025-13-01', '2026-01'],
  ])('%j falls in the month %s', (text, month) => {
    expect(invoiceMonth(text)).toBe(month);
  });

  it.each([
    null, undefined, 20250305, '', '见附件', '05/03/2025', 'March 5, 2025', '2025-03-05 上午', '2025-03-0510:00',
    '2025-03-05 10', '2025035', '2025年3月', '2025-',
  ])('%j cannot be read', (text) => {
    expect(readInvoiceDate(text)).toBeNull();
    expect(invoiceMonth(text)).toBeNull();
  });

  it('reads a local day, carrying an out-of-range day over into the next month', () => {
    expect(readInvoiceDate('2025-02-30')?.format('YYYY-MM-DD HH:mm')).toBe('2025-03-02 00:00');
    expect(readInvoiceDate('2024年2月29日 23:59')?.format('YYYY-MM-DD HH:mm')).toBe('2024-02-29 00:00');
  });
});
