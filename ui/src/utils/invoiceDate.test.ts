import { describe, expect, it } from 'vitest';
import { normaliseInvoiceDate } from './invoiceDate';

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
  ])('%j is stored as %s', (text, stored) => {
    expect(normaliseInvoiceDate(text)).toBe(stored);
  });

  it.each([
    ['no real day', '2025年2月29日'],
    ['February 30th kept for the VAT page to carry over', '2025-02-30'],
    ['month 13', '2025.13.01'],
    ['mixed separators', '2025-03/05'],
    ['full-width separators', '２０２５－０３－０５'],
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
