import { describe, expect, it } from 'vitest';
import { compareText, cutMoneyText, groupedMoneyText, moneyText, readMoney } from './money';

describe('readMoney', () => {
  it.each([
    [undefined, '0'],
    [null, '0'],
    ['', '0'],
    ['100', '100'],
    ['  12.5元', '12.5'],
    ['1,234.50', '1'],
    ['¥12', '0'],
    ['-3.2', '-3.2'],
    ['+.5', '0.5'],
    ['1e3', '1000'],
    ['1.5E-2', '0.015'],
    ['2e', '2'],
    ['7.', '7'],
    ['-0', '0'],
    ['abc', '0'],
    ['Infinity', '0'],
    ['1e400', '0'],
    ['1e-400', '0'],
    ['0.1000000000000000055511151231257827', '0.1000000000000000055511151231257827'],
    [42, '42'],
    [0.1, '0.1'],
  ])('%j reads %s exactly', (text, exact) => {
    expect(readMoney(text).toFixed()).toBe(exact);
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
