import { describe, expect, it } from 'vitest';
import { compareText, cutMoneyText, groupedMoneyText, moneyText, readMoney } from './money';

describe('readMoney', () => {
  it.each([
    [undefined, 0],
    [null, 0],
    ['', 0],
    ['100', 100],
    ['  12.5元', 12.5],
    ['1,234.50', 1],
    ['¥100', 0],
    ['-3.2', -3.2],
    ['+.5', 0.5],
    ['1e3', 1000],
    ['2e', 2],
    ['7.', 7],
    ['abc', 0],
    ['Infinity', 0],
    [42, 42],
  ])('%j reads %d', (text, n) => {
    expect(readMoney(text)).toBe(n);
  });
});

describe('money texts', () => {
  it.each([
    [0, '0.00', '0.00', '0.00'],
    [1234.5, '1234.50', '1,234.50', '1,234.50'],
    [12345.6, '12345.60', '12,345.60', '12,345.60'],
    [-3.167, '-3.17', '-3.17', '-3.16'],
    [0.125, '0.13', '0.13', '0.12'],
    [-0.125, '-0.13', '-0.13', '-0.12'],
    [1234567.891, '1234567.89', '1,234,567.89', '1,234,567.89'],
    [0.1 + 0.2 - 0.3, '0.00', '0.00', '0.00'],
    [-(0.1 + 0.2 - 0.3), '0.00', '0.00', '0.00'],
  ])('%d: rounded %s, grouped %s, cut %s', (n, rounded, grouped, cut) => {
    expect(moneyText(n)).toBe(rounded);
    expect(groupedMoneyText(n)).toBe(grouped);
    expect(cutMoneyText(n)).toBe(cut);
  });

  it('orders digits before Chinese text', () => {
    expect(['未知', '2024-03', '13%', '2024-01'].sort(compareText)).toEqual(['13%', '2024-01', '2024-03', '未知']);
  });
});
