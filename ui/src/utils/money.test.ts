import { describe, expect, it } from 'vitest';
import { compareText, cutMoneyText, groupedMoneyText, isUnreadableMoney, moneyText, parseMoney, readMoney } from './money';

describe('parseMoney', () => {
  it.each([
    ['100', '100'],
    ['  12.5元', '12.5'],
    ['1,234.50', '1234.5'],
    ['12,345,678.90', '12345678.9'],
    ['-1,000', '-1000'],
    ['¥1,395.05', '1395.05'],
    ['￥ 12', '12'],
    ['RMB1,234.56元', '1234.56'],
    ['RMB -5', '-5'],
    ['人民币1,234.56元', '1234.56'],
    ['人民币　88', '88'],
    ['CNY 100', '100'],
    ['rmb 100', '100'],
    ['Cny100', '100'],
    ['-¥12.00', '-12'],
    ['¥-12.00', '-12'],
    ['+￥3', '3'],
    ['-RMB 7', '-7'],
    ['１２３４.５６', '1234.56'],
    ['１，２３４．５６', '1234.56'],
    ['－１２．５', '-12.5'],
    ['￥１，０００', '1000'],
    ['1,234元', '1234'],
    ['1,23', '1'],
    ['0,123', '0'],
    ['00,123', '0'],
    ['1,2345', '1'],
    ['12,34,567', '12'],
    ['1,234,56', '1'],
    ['1234,567', '1234'],
    ['1.234,56', '1.234'],
    ['-3.2', '-3.2'],
    ['+.5', '0.5'],
    ['1e3', '1000'],
    ['1.5E-2', '0.015'],
    ['2e', '2'],
    ['7.', '7'],
    ['-0', '0'],
    ['0.1000000000000000055511151231257827', '0.1000000000000000055511151231257827'],
    [42, '42'],
    [0.1, '0.1'],
  ])('%j shows %s exactly', (text, exact) => {
    expect(parseMoney(text)?.toFixed()).toBe(exact);
  });

  it.each([
    undefined, null, '', '   ', 'abc', '见附件', '¥', '-', '$12', ',123', '(1,234.56)', '-¥-12', '¥ ¥12', 'Infinity',
    '1e400', '1e-400',
  ])('%j shows no number', (text) => {
    expect(parseMoney(text)).toBeNull();
  });

  it('adds 0 for a field that is empty or shows no number, and tells the two apart', () => {
    const fields = [undefined, null, '', '  ', 'abc', '见附件', '-', '1e400', '0', '¥12'];
    expect(fields.map((f) => readMoney(f).toFixed())).toEqual(['0', '0', '0', '0', '0', '0', '0', '0', '0', '12']);
    expect(fields.map(isUnreadableMoney)).toEqual([false, false, false, false, true, true, true, true, false, false]);
  });
});

describe('money texts', () => {
  it.each([
    ['0', '0.00', '0.00', '0.00'],
    ['1234.5', '1234.50', '1,234.50', '1,234.50'],
    ['-3.167', '-3.17', '-3.17', '-3.16'],
    ['1.005', '1.01', '1.01', '1.00'],
    ['2.675', '2.68', '2.68', '2.67'],
    ['-2.675', '-2.68', '-2.68', '-2.67'],
    ['0.125', '0.13', '0.13', '0.12'],
    ['-0.001', '0.00', '0.00', '0.00'],
    ['-0.009', '-0.01', '-0.01', '0.00'],
    ['1234567.891', '1234567.89', '1,234,567.89', '1,234,567.89'],
    ['1e21', '1000000000000000000000.00', '1,000,000,000,000,000,000,000.00', '1,000,000,000,000,000,000,000.00'],
  ])('%s: rounded %s, grouped %s, cut %s', (text, rounded, grouped, cut) => {
    const m = readMoney(text);
    expect(moneyText(m)).toBe(rounded);
    expect(groupedMoneyText(m)).toBe(grouped);
    expect(cutMoneyText(m)).toBe(cut);
  });

  it('adds exactly: 100.10 + 200.20 is 300.30 whole, 0.1 + 0.2 − 0.3 is zero', () => {
    const sum = readMoney('100.10').plus(readMoney('200.20'));
    expect(cutMoneyText(sum)).toBe('300.30');
    expect(readMoney('0.1').plus(readMoney('0.2')).minus(readMoney('0.3')).eq(0)).toBe(true);
  });

  it('orders digits before Chinese text', () => {
    expect(['未知', '2024-03', '13%', '2024-01'].sort(compareText)).toEqual(['13%', '2024-01', '2024-03', '未知']);
  });
});
