import { describe, expect, it } from 'vitest';
import {
  UNREADABLE, compareText, cutMoneyText, fieldNumber, fieldText, groupedMoneyText, moneyText, MoneySum, readMoneyField, readTaxField,
} from './money';

/** The number a money field shows, or null. */
const numberOf = (value: unknown) => fieldNumber(readMoneyField(value));

describe('reading a money field', () => {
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
    ['CNY-12', '-12'],
    ['100RMB', '100'],
    ['100 元', '100'],
    ['1,234.56元（含税）', '1234.56'],
    ['-¥12.00', '-12'],
    ['¥-12.00', '-12'],
    ['+￥3', '3'],
    ['-RMB 7', '-7'],
    ['１２３４.５６', '1234.56'],
    ['１，２３４．５６', '1234.56'],
    ['－１２．５', '-12.5'],
    ['￥１，０００', '1000'],
    ['1,234元', '1234'],
    ['¥ 1 234.56', '1234.56'],
    ['1 234.56元', '1234.56'],
    ['1\u00a0234\u00a0567.89', '1234567.89'],
    ['-1\u202f234', '-1234'],
    ['1\u2009234.5', '1234.5'],
    ['-3.2', '-3.2'],
    ['+.5', '0.5'],
    ['1e3', '1000'],
    ['1.5E-2', '0.015'],
    ['7.', '7'],
    ['-0', '0'],
    ['0.1000000000000000055511151231257827', '0.1000000000000000055511151231257827'],
    [42, '42'],
    [0.1, '0.1'],
  ])('%j shows %s exactly', (text, exact) => {
    expect(fieldText(readMoneyField(text))).toBe(exact);
  });

  it.each([
    'abc', '见附件', '¥', '-', '$12', ',123', '(1,234.56)', '-¥-12', '¥ ¥12', 'Infinity', '1e400', '1e-400', true,
  ])('%j shows no number', (text) => {
    expect(readMoneyField(text)).toBe(UNREADABLE);
  });

  // Each would add a part of itself if the number at its start were taken.
  it.each([
    ['a group of one digit', '1,234,5'],
    ['a group of four digits', '1,2345.00'],
    ['a comma as decimal point', '1.234,56'],
    ['points as group marks', '1.234.567,89'],
    ['a first group that begins with 0', '0,123'],
    ['a first group that begins with 0, twice', '00,123'],
    ['two decimals after a comma', '1,23'],
    ['groups of two', '12,34,567'],
    ['a comma after ungrouped digits', '1234,567'],
    ['blanks and a decimal comma', '1 234,56'],
    ['a comma after blank groups', '1 234,567.00'],
    ['two blanks between groups', '1  234'],
    ['fen after yuan', '12元5角'],
    ['a sign after the number', '12-'],
    ['a sign after a grouped number', '1,234.56-'],
    ['an exponent after groups', '1,000e2'],
    ['hexadecimal', '0x10'],
    ['an exponent without digits', '2e'],
    ['letters after the number', '12.5kg'],
    ['a digit in the words after it', '1,234.56元（含税13%）'],
    ['a full-width digit after it', '12元５角'],
    ['a rate', '13%'],
    ['a rate with a blank', '13 %'],
    ['a full-width rate', '１３％'],
    ['a rate in thousandths', '5‰'],
    ['ten-thousands', '1.2万元'],
    ['ten-thousands, grouped', '¥1,200万'],
    ['thousands', '3千'],
    ['hundreds', '5百元'],
    ['hundred-millions', '2亿'],
  ])('%s: %j shows no number whole', (_case, text) => {
    expect(readMoneyField(text)).toBe(UNREADABLE);
  });

  it('tells an empty field from an unreadable one, and both add 0', () => {
    const fields = [undefined, null, '', '  ', 'abc', '1,234,5', '-', '1e400', '0', '¥ 1 234.56'];
    const readings = fields.map(readMoneyField);
    expect(readings).toEqual([null, null, null, null, UNREADABLE, UNREADABLE, UNREADABLE, UNREADABLE, 0, 123456]);
    const sum = new MoneySum();
    for (const r of readings) sum.add(r);
    expect(sum.value.toFixed()).toBe('1234.56');
  });
});

describe('reading a tax field', () => {
  it.each([
    ['***', 0],
    ['*', 0],
    [' ****** ', 0],
    ['＊＊＊', 0],
    ['免税', 0],
    ['不征税', 0],
    ['免征', 0],
    ['免征增值税', 0],
    ['¥***', 0],
    ['￥ ***', 0],
    ['***元', 0],
    ['¥ 免税', 0],
    ['￥免征增值税 元', 0],
    ['160.49', 16049],
    ['', null],
    ['**1', UNREADABLE],
    ['免税13', UNREADABLE],
    ['13%', UNREADABLE],
    ['¥', UNREADABLE],
    ['元', UNREADABLE],
    ['$***', UNREADABLE],
    ['¥***13', UNREADABLE],
    ['***万元', UNREADABLE],
  ])('%j reads as %s', (text, reading) => {
    expect(readTaxField(text)).toBe(reading);
  });

  it('reads the marks of no tax only in the tax field', () => {
    expect(['***', '免税', '¥***'].map(readMoneyField)).toEqual([UNREADABLE, UNREADABLE, UNREADABLE]);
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
    const m = numberOf(text)!;
    expect(moneyText(m)).toBe(rounded);
    expect(groupedMoneyText(m)).toBe(grouped);
    expect(cutMoneyText(m)).toBe(cut);
  });

  it('adds exactly: 100.10 + 200.20 is 300.30 whole, 0.1 + 0.2 − 0.3 is zero', () => {
    const sum = new MoneySum();
    for (const text of ['100.10', '200.20']) sum.add(readMoneyField(text));
    expect(cutMoneyText(sum.value)).toBe('300.30');
    expect(numberOf('0.1')!.plus(numberOf('0.2')!).minus(numberOf('0.3')!).eq(0)).toBe(true);
  });

  it('adds exactly beyond the range of whole numbers a double holds, cents and longer decimals together', () => {
    const sum = new MoneySum();
    for (let i = 0; i < 10; i++) sum.add(readMoneyField('9999999999999.99'));
    for (const text of ['0.01', '0.001', '-0.0015']) sum.add(readMoneyField(text));
    expect(sum.value.toFixed()).toBe('99999999999999.9095');
  });

  it('orders digits before Chinese text', () => {
    expect(['未知', '2024-03', '13%', '2024-01'].sort(compareText)).toEqual(['13%', '2024-01', '2024-03', '未知']);
  });
});
