import { describe, expect, it } from 'vitest';
import type { Invoice } from '../stores/records';
import {
  itemsText,
  ledgerCsv,
  ledgerFileName,
  ledgerInvoices,
  ledgerSums,
  monthRows,
  topCounterparties,
  uncountedInvoices,
} from './ledger';

let seq = 0;
const inv = (extra: Partial<Invoice>): Invoice => ({
  id: `i${++seq}`,
  source: 'upload',
  invoiceType: 'purchase',
  amount: null,
  tax: null,
  total: null,
  ...extra,
});

// Sums as their exact decimal texts, so that a float residue shows.
const exact = <T extends object>(o: T) =>
  Object.fromEntries(Object.entries(o).map(([k, v]) => [k, typeof v === 'object' ? v.toFixed() : v]));

describe('ledger figures', () => {
  it('keeps one type in store order and adds money texts as people write them', () => {
    const list = ledgerInvoices(
      [
        inv({ invoiceNumber: 'A', amount: '1,234.50', tax: '13', total: '100' }),
        inv({ invoiceNumber: 'S', invoiceType: 'sale', amount: '999' }),
        inv({ invoiceNumber: 'B', amount: '¥50', tax: '1.5', total: null }),
        inv({ invoiceNumber: 'C', amount: '0.1', tax: '0.2', total: '1e-1' }),
      ],
      'purchase',
    );
    expect(list.map((i) => i.invoiceNumber)).toEqual(['A', 'B', 'C']);
    expect(exact(ledgerSums(list))).toEqual({ count: 3, amount: '1284.6', tax: '14.7', total: '100.1' });
  });

  it('ranks the five largest counterparties by total, ties in first-seen order, names taken exactly', () => {
    const list = [
      inv({ sellerName: 'a', total: '10' }),
      inv({ sellerName: 'b', total: '30' }),
      inv({ sellerName: 'c', total: '10' }),
      inv({ sellerName: 'A', total: '5' }),
      inv({ sellerName: ' a', total: '1' }),
      inv({ sellerName: '', total: '20' }),
      inv({ sellerName: 'a', total: '15' }),
    ];
    expect(topCounterparties(list, 'purchase').map(exact)).toEqual([
      { name: 'b', count: 1, total: '30' },
      { name: 'a', count: 2, total: '25' },
      { name: '未知', count: 1, total: '20' },
      { name: 'c', count: 1, total: '10' },
      { name: 'A', count: 1, total: '5' },
    ]);
  });

  it('ranks equal exact sums in first-seen order', () => {
    const list = [
      inv({ sellerName: 'x', total: '0.30' }),
      inv({ sellerName: 'y', total: '0.10' }),
      inv({ sellerName: 'y', total: '0.20' }),
    ];
    expect(topCounterparties(list, 'purchase').map((r) => r.name)).toEqual(['x', 'y']);
  });

  it('takes the buyer as counterparty on the sales page', () => {
    const list = [inv({ invoiceType: 'sale', sellerName: '我司', buyerName: '客户', total: '1' })];
    expect(topCounterparties(list, 'sale').map(exact)).toEqual([{ name: '客户', count: 1, total: '1' }]);
  });

  it('groups months by the date they read as, with dates that cannot be read last as 未知', () => {
    const list = [
      inv({ invoiceDate: '2024-03-05', total: '1' }),
      inv({ invoiceDate: null, total: '2' }),
      inv({ invoiceDate: '2024-01-31', total: '3' }),
      inv({ invoiceDate: '2024年3月20日 10:00', total: '4' }),
      inv({ invoiceDate: '２０２４－０３－２１', total: '5' }),
      inv({ invoiceDate: '2024 年 3 月 9 日', total: '6' }),
      inv({ invoiceDate: '20240309T1000', total: '7' }),
      inv({ invoiceDate: '见附件', total: '8' }),
      inv({ invoiceDate: '2024-02-30', total: '16' }),
      inv({ invoiceDate: '2024-13-01', total: '32' }),
      inv({ invoiceDate: '2024', total: '64' }),
      inv({ invoiceDate: '2024-02', total: '128' }),
      inv({ invoiceDate: '2024-02-29', total: '256' }),
    ];
    expect(monthRows(list).map(exact)).toEqual([
      { month: '2024-01', count: 1, total: '3' },
      { month: '2024-02', count: 2, total: '384' },
      { month: '2024-03', count: 5, total: '23' },
      { month: '未知', count: 5, total: '122' },
    ]);
  });

  it('counts the invoices with a date, amount, tax or total that cannot be read, and adds 0 for each such field', () => {
    const list = [
      inv({ invoiceDate: '2024-03-05', amount: '¥1,000', tax: '１３０', total: 'RMB 1,130元' }),
      inv({ invoiceDate: '2024-03-05', amount: '¥ 1 234.56', tax: '1\u00a0000', total: '2 234.56元' }),
      inv({ invoiceDate: '2024-03-05', amount: '', tax: '  ', total: null }),
      inv({ invoiceDate: '见附件', amount: '1' }),
      inv({ invoiceDate: null }),
      inv({ invoiceDate: '2024-02-30', amount: '2' }),
      inv({ invoiceDate: '2024', amount: '4' }),
      inv({ invoiceDate: '2024-03-05', amount: 'abc' }),
      inv({ invoiceDate: '2024-03-05', tax: '见附件' }),
      inv({ invoiceDate: '2024-03-05', total: '-' }),
      inv({ invoiceDate: '2024-03-05', amount: '1,234,5', tax: '12元5角', total: '1.234,56' }),
      inv({ invoiceDate: '2024-03-05', total: '1,234.56-' }),
      inv({ invoiceDate: '2024-03-05', amount: '0x10', tax: '1,000e2', total: '0,123' }),
    ];
    expect(uncountedInvoices(list)).toEqual(list.slice(3));
    expect(exact(ledgerSums(list))).toEqual({ count: 13, amount: '2241.56', tax: '1130', total: '3364.56' });
  });

  it('counts a tax-exempt tax as 0 without naming it, beside rates and multipliers that it names', () => {
    const list = [
      inv({ invoiceDate: '2024-03-05', amount: '500', tax: '***', total: '500' }),
      inv({ invoiceDate: '2024.03', amount: '300', tax: '免税', total: '300' }),
      inv({ invoiceDate: '2024年3月', amount: '1.2万元', tax: '13%', total: '3千' }),
      inv({ invoiceDate: '2024-03-06', amount: '100', tax: '¥***', total: '100' }),
      inv({ invoiceDate: '2024-03-07', amount: '100', tax: '***元', total: '100' }),
    ];
    expect(uncountedInvoices(list)).toEqual([list[2]]);
    expect(exact(ledgerSums(list))).toEqual({ count: 5, amount: '1000', tax: '0', total: '1000' });
    expect(monthRows(list).map((r) => [r.month, r.count])).toEqual([['2024-03', 5]]);
  });
});

describe('ledger CSV', () => {
  it('writes items as name x quantity(amount), blank for absent, empty or 0', () => {
    const invoice = inv({
      items: [{ name: '纸', quantity: 2, amount: '10.00' }, { name: '笔', quantity: 0, amount: '' }, 'junk' as never],
    });
    expect(itemsText(invoice)).toBe('纸x2(10.00); 笔x(); x()');
    expect(itemsText(inv({ items: [] }))).toBe('');
  });

  it('quotes every cell, doubles quotes, starts with a BOM and ends without a line feed', () => {
    const csv = ledgerCsv([
      inv({
        invoiceNumber: 'N1', invoiceDate: '2024-03-05', amount: '100', tax: '13', total: '113',
        sellerName: '卖方', sellerTaxId: 'S1', buyerName: '买方', buyerTaxId: 'B1',
        items: [{ name: '纸', quantity: '1', amount: '100' }], remarks: '说"明",\n第二行', source: 'email',
      }),
      inv({ invoiceNumber: null }),
    ]);
    expect(csv).toBe(
      '\uFEFF"发票号码","开票日期","金额","税额","价税合计","销方名称","销方税号","购方名称","购方税号","商品明细","备注","来源"\n' +
        '"N1","2024-03-05","100","13","113","卖方","S1","买方","B1","纸x1(100)","说""明"",\n第二行","邮箱"\n' +
        '"","","","","","","","","","","","上传"',
    );
  });

  it.each([
    ['=HYPERLINK("http://x.example","点此")', `"'=HYPERLINK(""http://x.example"",""点此"")"`],
    ['=1+1', `"'=1+1"`],
    ['+1+1', `"'+1+1"`],
    ['-2+3', `"'-2+3"`],
    ['@SUM(A1)', `"'@SUM(A1)"`],
    ['\tx', `"'\tx"`],
    ['\rx', `"'\rx"`],
    ['-100.00', '"-100.00"'],
    ['+5', '"+5"'],
    ['-.5', '"-.5"'],
    ['-1e3', `"'-1e3"`],
    [' =1', '" =1"'],
    ['a=1', '"a=1"'],
    ['-', '"-"'],
    ['+', '"+"'],
    ['--', `"'--"`],
    ['25322000000555600001', '"\t25322000000555600001"'],
    ['123456789012', '"\t123456789012"'],
    ['12345678901', '"12345678901"'],
    ['04512345', '"\t04512345"'],
    ['00', '"\t00"'],
    ['0', '"0"'],
    ['0.5', '"0.5"'],
    ['０４５１', '"０４５１"'],
  ])('writes the text cell %j as %s', (text, written) => {
    expect(ledgerCsv([inv({ remarks: text })]).split('\n')[1]).toBe(`${'"",'.repeat(10)}${written},"上传"`);
  });

  it.each([
    ['¥160.49', '"160.49"'],
    ['1395.05元', '"1395.05"'],
    ['1,234.56', '"1234.56"'],
    ['-¥12.00', '"-12"'],
    ['１，２３４．５６', '"1234.56"'],
    ['-100.00', '"-100"'],
    ['012', '"12"'],
    ['123456789012', '"123456789012"'],
    ['¥ 1 234.56', '"1234.56"'],
    ['1 234.56元', '"1234.56"'],
    ['abc', '"abc"'],
    ['1,234,5', '"\t1,234,5"'],
    ['12元5角', '"\t12元5角"'],
    ['1.234,56', '"\t1.234,56"'],
    ['12-', '"\t12-"'],
    ['0,123', '"\t0,123"'],
    ['-12-', `"'-12-"`],
    ['-1,000e2', `"'-1,000e2"`],
    ['=1+1', `"'=1+1"`],
    ['-', '"-"'],
    ['  ', '"  "'],
    ['', '""'],
  ])('writes the amount %j as %s, and tax and total alike', (text, written) => {
    const row = ledgerCsv([inv({ amount: text, tax: text, total: text })]).split('\n')[1];
    expect(row).toBe(`"","",${written},${written},${written},${'"",'.repeat(6)}"上传"`);
  });

  it('writes a tax of no tax as written: it reads as 0 but says why', () => {
    const rows = ledgerCsv([inv({ tax: '***' }), inv({ tax: '免税' }), inv({ tax: '¥***' })]).split('\n').slice(1);
    expect(rows.map((row) => row.split(',')[3])).toEqual(['"***"', '"免税"', '"¥***"']);
  });

  it('names the file after the title and the UTC date', () => {
    // 00:30 on 2 March in UTC+8 is still 1 March in UTC.
    const now = new Date('2025-03-01T16:30:00Z');
    expect(ledgerFileName('purchase', now)).toBe('采购发票明细表_2025-03-01.csv');
    expect(ledgerFileName('sale', now)).toBe('销售发票明细表_2025-03-01.csv');
  });
});
