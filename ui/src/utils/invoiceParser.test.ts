import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { determineInvoiceType, parseInvoiceJson, readInvoiceReply, type ParsedInvoice } from './invoiceParser';
import { INVOICE_PROMPT } from './invoicePrompt';

const NULLS: ParsedInvoice = {
  invoice_number: null,
  invoice_date: null,
  amount: null,
  tax: null,
  total: null,
  seller_name: null,
  seller_tax_id: null,
  buyer_name: null,
  buyer_tax_id: null,
  items: [],
  remarks: null,
};
const FULL = '{"invoice_number":"2501","amount":1234.50,"tax":"160.49","seller_name":"甲公司","items":[{"name":"纸"}]}';
const FULL_PARSED = { ...NULLS, invoice_number: '2501', amount: '1234.5', tax: '160.49', seller_name: '甲公司', items: [{ name: '纸' }] };

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

describe('INVOICE_PROMPT', () => {
  it('is the fixed 13-line, 291-character text', () => {
    expect(INVOICE_PROMPT.length).toBe(291);
    const lines = INVOICE_PROMPT.split('\n');
    expect(lines).toHaveLength(13);
    expect(lines[3]).toBe('- invoice_date: 开票日期 (YYYY-MM-DD)');
    expect(INVOICE_PROMPT.endsWith('只返回JSON。')).toBe(true);
  });
});

describe('parseInvoiceJson', () => {
  // [case, reply, expected, repair warning written]
  const cases: [string, string, ParsedInvoice, boolean][] = [
    ['bare JSON', FULL, FULL_PARSED, false],
    ['fenced JSON', '```json\n' + FULL + '\n```', FULL_PARSED, false],
    ['white space, BOM, NEL and ideographic space around it', '\uFEFF\u3000\u0085 ' + FULL + ' \u0085\n', FULL_PARSED, false],
    ['a JSON list of invoices', `[${FULL}]`, NULLS, false],
    ['a JSON number', '42', NULLS, false],
    ['the JSON null', 'null', NULLS, true],
    ['an empty reply', '', NULLS, true],
    ['prose without JSON', '抱歉，无法识别。', NULLS, true],
    [
      'fence opened with capital JSON: the object inside is taken whole',
      '```JSON\n{"invoice_number":"7","amount":5}\n```',
      { ...NULLS, invoice_number: '7', amount: '5' },
      false,
    ],
    [
      'prose before and after the JSON: the object between keeps numbers and items',
      '以下是结果：{"invoice_number":"9","amount":30000,"buyer_name":"乙","items":[{"name":"服务"}]} 希望有帮助',
      { ...NULLS, invoice_number: '9', amount: '30000', buyer_name: '乙', items: [{ name: '服务' }] },
      false,
    ],
    [
      'prose and a cut object: repairs take over from the whole text',
      '结果：{"invoice_number":"9","amount":100,"seller_name":"甲',
      { ...NULLS, invoice_number: '9' },
      true,
    ],
    ['prose with a stray brace pair that is not JSON', '见 {备注} 与 {"a":1', NULLS, true],
    [
      'cut after a complete member',
      '{"invoice_number":"1","amount":100.00',
      { ...NULLS, invoice_number: '1', amount: '100' },
      true,
    ],
    [
      'cut in a dangling key',
      '{"invoice_number":"1","tax":3,"sell',
      { ...NULLS, invoice_number: '1', tax: '3' },
      true,
    ],
    [
      'cut after a dangling key and colon',
      '{"invoice_number":"1", "seller_name" : ',
      { ...NULLS, invoice_number: '1' },
      true,
    ],
    [
      'cut inside a string value',
      '{"invoice_number":"1","seller_name":"甲公',
      { ...NULLS, invoice_number: '1' },
      true,
    ],
    [
      'cut right after a comma',
      '{"invoice_number":"1","amount":12,',
      { ...NULLS, invoice_number: '1' },
      true,
    ],
    [
      'cut inside the items after a complete item',
      '{"invoice_number":"1","amount":5,"items":[{"name":"a"}',
      { ...NULLS, invoice_number: '1' },
      true,
    ],
    [
      'escaped quote, then cut after a comma',
      '{"seller_name":"A\\"B\\" Co","invoice_number":"3",',
      { ...NULLS, seller_name: 'A\\', invoice_number: '3' },
      true,
    ],
    ['items as an object', '{"items":{"name":"a"}}', NULLS, false],
  ];

  it.each(cases)('%s', (_name, reply, expected, warned) => {
    expect(parseInvoiceJson(reply)).toEqual(expected);
    expect(warn).toHaveBeenCalledTimes(warned ? 1 : 0);
    if (warned) expect(warn).toHaveBeenCalledWith('[JSON修复] 原始解析失败，尝试修复截断 JSON...');
  });

  it('repairs a reply holding a long blank run without stalling', () => {
    const reply = '{"invoice_number":"1", "' + ' '.repeat(3000) + '"x';
    const start = performance.now();
    expect(parseInvoiceJson(reply)).toEqual({ ...NULLS, invoice_number: '1' });
    expect(performance.now() - start).toBeLessThan(1000);
  });

  it.each([
    ['1234.50', '1234.5'],
    ['"1234.50"', '1234.50'],
    ['100.00', '100'],
    ['-0.5', '-0.5'],
    ['0.000001', '0.000001'],
    ['0.0000001', '1e-7'],
    ['1e21', '1e+21'],
    ['1.5e22', '1.5e+22'],
    ['123456789012345680000', '123456789012345680000'],
    ['true', 'true'],
    ['null', null],
  ])('amount %s becomes %s', (json, text) => {
    expect(parseInvoiceJson(`{"amount":${json}}`).amount).toBe(text);
  });

  it('reads a field of dashes or slashes alone as null, whatever the way of reading', () => {
    const marks = '{"invoice_number":"-","invoice_date":" — ","seller_name":"/","remarks":"--/","amount":"-100","tax":"a/b"}';
    const expected = { ...NULLS, amount: '-100', tax: 'a/b' };
    expect(parseInvoiceJson(marks)).toEqual(expected);
    expect(parseInvoiceJson(marks.slice(0, -1) + ',"buyer_name":"乙')).toEqual(expected);
  });

  it.each([
    '无', '暂无', '没有', '空', '不详', '未知', 'N/A', 'n/a', 'NA', 'null', 'NULL', 'None', '\u3000无 ', 'Ｎ／Ａ', 'ｎｕｌｌ', 'ＮＯＮＥ',
    '无法识别', '未识别', '看不清', '不清楚', '无法辨认', '未提供', '不适用', '无数据', 'N.A.', 'n.a.', 'undefined', 'Undefined',
    '?', '？', '??', '（无）', '(无)', '【无法识别】', '( 未知 )', '无。', '无法识别。', '（无法识别）。', 'ＵＮＤＥＦＩＮＥＤ',
  ])(
    'reads the word %j for none as null',
    (word) => {
      const reply = JSON.stringify({ invoice_number: word, invoice_date: word, amount: word, seller_name: word, remarks: word });
      expect(parseInvoiceJson(reply)).toEqual(NULLS);
      expect(parseInvoiceJson(reply.slice(0, -1) + ',"buyer_name":"乙')).toEqual(NULLS);
    },
  );

  it.each(['无锡市天和贸易有限公司', '无商品明细', 'NA123', 'Nancy', '无 无', 'nil', '未知单位', '0', '(无锡)', '无法识别的字段', '?号'])(
    'keeps %j, which is more than a word for none',
    (text) => {
      expect(parseInvoiceJson(JSON.stringify({ seller_name: text })).seller_name).toBe(text);
    },
  );

  it.each([
    ['33011005', '33011005'],
    ['３３０１１００５', '33011005'],
    [' 3301 1005\u3000', '33011005'],
    ['No.12345', '12345'],
    ['NO 26332000000012345702', '26332000000012345702'],
    ['no:12345', '12345'],
    ['ＮＯ．１２３４５', '12345'],
    ['№26332000000012345702', '26332000000012345702'],
    ['№ 12345', '12345'],
    ['发票号码：26332000000012345702', '26332000000012345702'],
    ['发票号码 12345', '12345'],
    ['号码:12345', '12345'],
    ['26332000000012345702号', '26332000000012345702'],
    ['No.12345号', '12345'],
    ['NA123', 'NA123'],
    ['K-1', 'K-1'],
    ['A1', 'A1'],
    ['NO1A2B', 'NO1A2B'],
    ['No.12-34', 'No.12-34'],
    ['Nov123', 'Nov123'],
    ['0', '0'],
    ['见附件', null],
    ['无法识别的号码', null],
    ['ABCDEF', null],
  ])('stores the invoice number %j as %j', (number, stored) => {
    expect(parseInvoiceJson(JSON.stringify({ invoice_number: number, amount: '1' })).invoice_number).toBe(stored);
  });

  it.each([
    // [the member as written, the text read]
    ['26332000000012345701', '26332000000012345701'],
    ['26332000000012345702', '26332000000012345702'],
    ['913301087263567891', '913301087263567891'],
    ['01234567', '01234567'],
    ['-0012', '-0012'],
    ['12345678901234567.5', '12345678901234567.5'],
    ['1e400', '1e400'],
    ['1234.50', '1234.5'],
    ['9007199254740993', '9007199254740993'],
    ['9007199254740992', '9007199254740992'],
    ['0', '0'],
    ['1e21', '1e+21'],
  ])('reads the bare number %s in a text field as %j', (written, text) => {
    const reply = `{"invoice_number": ${written}, "seller_tax_id" :${written},"amount":${written},"remarks":"x"}`;
    const read = parseInvoiceJson(reply);
    expect([read.seller_tax_id, read.amount, read.remarks]).toEqual([text, text, 'x']);
    expect(warn).not.toHaveBeenCalled();
    // Cut short after it, the repaired reply keeps the same digits.
    expect(parseInvoiceJson(`{"remarks":"x","seller_tax_id":${written}`).seller_tax_id).toBe(text);
  });

  it('reads written digits only in the top-level text fields, never inside strings or items', () => {
    const reply = '{"remarks":"\\"amount\\": 01","items":[{"amount":26332000000012345701}],"amount":"x:01","tax":1.10}';
    expect(parseInvoiceJson(reply)).toEqual({
      ...NULLS, remarks: '"amount": 01', amount: 'x:01', tax: '1.1', items: [{ amount: 26332000000012345000 }],
    });
    // A nested leading zero is still no JSON, as before: the quoted fields are found one by one.
    expect(parseInvoiceJson('{"invoice_number":"7","items":[{"quantity":01}]}')).toEqual({ ...NULLS, invoice_number: '7' });
  });

  it('keeps the keys in their order', () => {
    expect(Object.keys(parseInvoiceJson(FULL))).toEqual(Object.keys(NULLS));
  });
});

describe('readInvoiceReply', () => {
  const NOT_READ = (reason: string) => ({ kind: 'unread', reason });
  it.each([
    ['every field null', '{"invoice_number":null,"invoice_date":null,"amount":null,"tax":null,"total":null,"seller_name":null}', { kind: 'notInvoice' }],
    ['names, remarks and items only', '{"seller_name":"甲","buyer_name":"乙","remarks":"会议纪要","items":[{"name":"x"}]}', { kind: 'notInvoice' }],
    ['empty and blank texts', '{"invoice_number":"","invoice_date":" ","amount":"","tax":"\\n","total":""}', { kind: 'notInvoice' }],
    ['dashes and slashes', '{"invoice_number":"-","invoice_date":"—","amount":" / ","tax":"--","total":"－"}', { kind: 'notInvoice' }],
    ['words for none', '{"invoice_number":"无","invoice_date":"无","amount":"无","tax":"N/A","total":"null","seller_name":"无"}', { kind: 'notInvoice' }],
    ['the prompt\'s own words', '{"invoice_number":"无法识别","invoice_date":"无法识别","amount":"无法识别","tax":"无法识别","total":"无法识别","seller_name":"无法识别"}', { kind: 'notInvoice' }],
    ['a number without a digit', '{"invoice_number":"见附件","invoice_date":null,"amount":"（无）","tax":"?","total":"无。"}', { kind: 'notInvoice' }],
    ['a fenced null answer with prose around it', '结果：```json\n{"invoice_number":null}\n```', { kind: 'notInvoice' }],
    ['an empty reply (no choices)', '', NOT_READ('模型回复为空')],
    ['a fence around nothing', '```json\n```', NOT_READ('模型回复为空')],
    ['prose without JSON', '本文档不是发票', NOT_READ('模型回复不是 JSON 对象')],
    ['the JSON null', 'null', NOT_READ('模型回复不是 JSON 对象')],
    ['a JSON list of invoices', '[{"invoice_number":"1"}]', NOT_READ('模型回复不是 JSON 对象')],
    ['an empty object', '{}', NOT_READ('模型回复中没有发票字段')],
    ['an object of other keys', '{"error":"blurred"}', NOT_READ('模型回复中没有发票字段')],
    ['a reply cut before its first value', '{"invoice_number":', NOT_READ('模型回复不完整')],
    ['a reply cut at its opening brace', '{', NOT_READ('模型回复不完整')],
    ['a reply cut inside its first value', '{"invoice_number":"0451', NOT_READ('模型回复不完整')],
    ['a reply cut after a null first value', '{"invoice_number":null,', NOT_READ('模型回复不完整')],
  ])('%s: nothing read as an invoice', (_case, reply, reading) => {
    expect(readInvoiceReply(reply)).toEqual(reading);
  });

  it.each([
    ['only a number', '{"invoice_number":"0451"}'],
    ['only a date', '{"invoice_date":"2025-03-05"}'],
    ['only a tax of 0', '{"tax":0}'],
    ['a reply cut after its amount', '{"amount":"100","seller_name":"甲'],
  ])('%s: an invoice', (_case, reply) => {
    expect(readInvoiceReply(reply)).toEqual({ kind: 'invoice', invoice: parseInvoiceJson(reply) });
  });
});

describe('determineInvoiceType', () => {
  const party = (seller_name: string | null, seller_tax_id: string | null, buyer_name: string | null, buyer_tax_id: string | null) => ({
    seller_name,
    seller_tax_id,
    buyer_name,
    buyer_tax_id,
  });
  // [case, parties, company name, company tax number, expected]
  const cases: [string, ReturnType<typeof party>, string, string, 'purchase' | 'sale'][] = [
    ['no company settings', party('我司', 'T1', null, null), '', ' \u0085 ', 'purchase'],
    ['buyer tax number wins over names', party('我司', null, '别家', 'T1'), '我司', 'T1', 'purchase'],
    ['buyer name contains the company name, any case', party('X', null, 'ABC Trading Co.', null), ' abc ', '', 'purchase'],
    ['company name longer than the party name does not match', party('abc', null, 'Other', null), 'ABC Trading Co.', '', 'purchase'],
    ['buyer name matches but seller tax number is ours', party('X', 'T1', '我司', null), '我司', 'T1', 'sale'],
    ['seller tax number, trimmed', party('X', ' T1 ', 'Y', 'T2'), '', 'T1', 'sale'],
    ['tax number case is kept', party('X', 't1', 'Y', null), '', 'T1', 'purchase'],
    ['seller name matches', party('上海我司有限公司', null, '客户', null), '我司', '', 'sale'],
    ['neither party matches', party('甲', 'T8', '乙', 'T9'), '丙', 'T1', 'purchase'],
    ['missing fields count as empty', party(null, null, null, null), '丙', 'T1', 'purchase'],
  ];

  it.each(cases)('%s', (_name, invoice, name, taxId, expected) => {
    expect(determineInvoiceType(invoice, name, taxId)).toBe(expected);
  });
});
