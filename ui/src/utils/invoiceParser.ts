import Big from 'big.js';
import { asciiForms } from './asciiForms';
import { invoiceNumberKey } from './invoiceNumber';

export interface ParsedInvoice {
  invoice_number: string | null;
  invoice_date: string | null;
  amount: string | null;
  tax: string | null;
  total: string | null;
  seller_name: string | null;
  seller_tax_id: string | null;
  buyer_name: string | null;
  buyer_tax_id: string | null;
  items: unknown[];
  remarks: string | null;
}

export type InvoiceType = 'purchase' | 'sale';

type TextField = Exclude<keyof ParsedInvoice, 'items'>;

/** A member's value as text: numbers in their shortest exact decimal form (but see `quoteWrittenDigits`). */
function fieldText(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

const TEXT_FIELDS: readonly TextField[] = [
  'invoice_number', 'invoice_date', 'amount', 'tax', 'total',
  'seller_name', 'seller_tax_id', 'buyer_name', 'buyer_tax_id', 'remarks',
];

// How a model marks a field it could not read instead of leaving it empty: dashes, slashes or
// question marks alone ("-", "—", "/", "?"), or a word for "none" as the whole value, the
// prompt's own "无法识别" among them (any letter case, full-width forms too, in brackets or
// followed by a full stop: "（无）", "无。", "N.A."). Such a value is no number, date or name.
const EMPTY_MARK = /^[-‐‑‒–—―/?]+$/;
const NONE_WORDS = new Set([
  '无', '暂无', '没有', '空', '不详', '未知', '无法识别', '未识别', '看不清', '不清楚', '无法辨认',
  '未提供', '不适用', '无数据', 'n/a', 'na', 'n.a', 'null', 'none', 'undefined',
]);
// One pair of brackets around the word, and full stops after it or after the brackets.
const BRACKETED = /^[(\[【〔]\s*(.*?)\s*[)\]】〕]$/;
const FULL_STOPS = /[.。]+$/;

/** Whether a field's value says only that the field is empty. */
function isEmptyMark(value: string): boolean {
  const text = trimText(asciiForms(value)).toLowerCase();
  if (EMPTY_MARK.test(text)) return true;
  return NONE_WORDS.has(text.replace(FULL_STOPS, '').replace(BRACKETED, '$1').replace(FULL_STOPS, ''));
}

function build(get: (field: TextField) => string | null, items: unknown[]): ParsedInvoice {
  const text = (field: TextField) => {
    const value = get(field);
    return value !== null && isEmptyMark(value) ? null : value;
  };
  return {
    invoice_number: invoiceNumberKey(text('invoice_number')),
    invoice_date: text('invoice_date'),
    amount: text('amount'),
    tax: text('tax'),
    total: text('total'),
    seller_name: text('seller_name'),
    seller_tax_id: text('seller_tax_id'),
    buyer_name: text('buyer_name'),
    buyer_tax_id: text('buyer_tax_id'),
    items,
    remarks: text('remarks'),
  };
}

/**
 * The fields of one way of reading a reply; whether the value was a JSON object, and
 * whether it answered the prompt: an object that names at least one of the fields asked for.
 */
interface Reading {
  invoice: ParsedInvoice;
  object: boolean;
  answered: boolean;
}

const NOTHING: Reading = { invoice: build(() => null, []), object: false, answered: false };

// A bare JSON number token, and what may follow one.
const NUMBER_TOKEN = /-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?(?=[\s,}\]]|$)/y;

/**
 * Whether a number written bare would lose what the reply wrote if read as a double: digits
 * beyond a double's precision (a 20-digit invoice number) or range, or leading zeros, which
 * JSON does not even allow ("01234567"). 1234.50 and 1e21 lose nothing: the value is kept.
 */
function doubleChanges(token: string): boolean {
  if (/^-?0\d/.test(token)) return true;
  const value = Number(token);
  return !Number.isFinite(value) || !new Big(token).eq(String(value));
}

/** The decoded text of a JSON string token, or undefined when it is not one. */
function stringValue(token: string): string | undefined {
  try {
    return JSON.parse(token) as string;
  } catch {
    return undefined;
  }
}

/**
 * The reply with every bare number that a double would change, written as the value of one of
 * the text fields of the top-level object, put in quotes, so that its digits are read as
 * written. Anything else, nested values and text that is not JSON among it, is left as it is.
 */
function quoteWrittenDigits(text: string): string {
  let out = '';
  let copied = 0;
  let depth = 0;
  let key: string | undefined; // the last key at the top level, while its value is awaited
  let afterColon = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      let end = i + 1;
      while (end < text.length && text[end] !== '"') end += text[end] === '\\' ? 2 : 1;
      key = depth === 1 && !afterColon ? stringValue(text.slice(i, end + 1)) : undefined;
      afterColon = false;
      i = end;
      continue;
    }
    if (/\s/.test(c)) continue;
    if (c === ':' && depth === 1 && key !== undefined) {
      afterColon = true;
      continue;
    }
    if (afterColon && (TEXT_FIELDS as readonly string[]).includes(key!)) {
      NUMBER_TOKEN.lastIndex = i;
      const token = NUMBER_TOKEN.exec(text)?.[0];
      if (token !== undefined && doubleChanges(token)) {
        out += text.slice(copied, i) + `"${token}"`;
        copied = i + token.length;
        i = copied - 1;
      }
    }
    if (c === '{' || c === '[') depth += 1;
    else if (c === '}' || c === ']') depth -= 1;
    key = undefined;
    afterColon = false;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/** Parses and normalises; throws on invalid JSON and on the JSON null. */
function parseAndNormalise(text: string): Reading {
  const value: unknown = JSON.parse(quoteWrittenDigits(text));
  if (value === null) throw new TypeError('null reply');
  if (typeof value !== 'object' || Array.isArray(value)) return NOTHING;
  const record = value as Record<string, unknown>;
  return {
    invoice: build((f) => fieldText(record[f]), Array.isArray(record.items) ? record.items : []),
    object: true,
    answered: TEXT_FIELDS.some((f) => f in record),
  };
}

function tryParse(text: string): Reading | undefined {
  try {
    return parseAndNormalise(text);
  } catch {
    return undefined;
  }
}

// White space at both ends, line ends included; String.prototype.trim misses U+0085 (NEL).
const SPACE = /[\s\u0085]/;
export function trimText(s: string): string {
  let start = 0;
  let end = s.length;
  while (start < end && SPACE.test(s[start])) start += 1;
  while (end > start && SPACE.test(s[end - 1])) end -= 1;
  return s.slice(start, end);
}

function cleanReply(reply: string): string {
  return trimText(reply.replace(/```json\n?/g, '').replace(/```\n?/g, ''));
}

/** Appends one "}" per unclosed "{" or "[" (counted over every character, strings too). */
function closeBraces(text: string): string {
  let depth = 0;
  for (const ch of text) {
    if (ch === '{' || ch === '[') depth += 1;
    else if (ch === '}' || ch === ']') depth -= 1;
  }
  return depth > 0 ? text + '}'.repeat(depth) : text;
}

function extractFields(text: string): ParsedInvoice {
  return build((field) => {
    const match = new RegExp(`"${field}"\\s*:\\s*"([^"]*)"`).exec(text);
    return match ? match[1] : null;
  }, []);
}

/** The text from the first "{" to the last "}", or undefined when there is no such span. */
function braceSpan(text: string): string | undefined {
  const start = text.indexOf('{');
  const end = text.lastIndexOf('}');
  return start !== -1 && end > start ? text.slice(start, end + 1) : undefined;
}

/** A reply's reading; whole when it needed no repair. */
interface ReplyParse extends Reading {
  whole: boolean;
}

function parseReply(reply: string): ReplyParse {
  const cleaned = cleanReply(reply);
  const direct = tryParse(cleaned);
  if (direct) return { ...direct, whole: true };
  const span = braceSpan(cleaned);
  const unwrapped = span === undefined ? undefined : tryParse(span);
  if (unwrapped) return { ...unwrapped, whole: true };

  console.warn('[JSON修复] 原始解析失败，尝试修复截断 JSON...');
  // A dangling last key: a comma, a quote, non-quotes, then optionally a quote, blanks and a
  // colon. Written so that a long blank run cannot make the match backtrack for ages.
  const withoutDanglingKey = cleaned.replace(/,\s*"[^"]*(?:"\s*(?::\s*)?)?$/, '');
  const closed = closeBraces(withoutDanglingKey);
  const repaired = tryParse(closed);
  if (repaired) return { ...repaired, whole: false };

  const suffix = closed.lastIndexOf('{') > closed.lastIndexOf('[') ? ']}' : '}]';
  const repairedList = tryParse(closed + suffix);
  if (repairedList) return { ...repairedList, whole: false };

  return { ...NOTHING, invoice: extractFields(closed), whole: false };
}

/**
 * Turns a model's reply into invoice fields. Prose around the JSON object is dropped; a
 * reply cut short is repaired (a dangling key dropped, open braces closed); as a last
 * resort the quoted string values are picked out field by field. Never fails.
 */
export function parseInvoiceJson(reply: string): ParsedInvoice {
  return parseReply(reply).invoice;
}

/**
 * Whether the fields describe no invoice at all: no invoice number, no date and no amount,
 * tax or total (each absent, null, empty or blank).
 */
function isBlankInvoice(invoice: ParsedInvoice): boolean {
  const fields = [invoice.invoice_number, invoice.invoice_date, invoice.amount, invoice.tax, invoice.total];
  return fields.every((value) => value === null || trimText(value) === '');
}

/** What a reply says: an invoice; no invoice; or nothing, since it could not be read (the reason). */
export type ReplyReading =
  | { kind: 'invoice'; invoice: ParsedInvoice }
  | { kind: 'notInvoice' }
  | { kind: 'unread'; reason: string };

/**
 * Reads a reply as an invoice. The model answers a document that is not an invoice (a
 * meeting note) with the fields asked for all null, as the prompt asks; only such an answer,
 * whole, counts as no invoice. A reply that yields no field of an invoice and is empty,
 * holds no JSON object, was cut short or names none of the fields was not read at all.
 */
export function readInvoiceReply(reply: string): ReplyReading {
  const read = parseReply(reply);
  if (!isBlankInvoice(read.invoice)) return { kind: 'invoice', invoice: read.invoice };
  if (read.whole && read.answered) return { kind: 'notInvoice' };
  return { kind: 'unread', reason: unreadReason(cleanReply(reply), read) };
}

function unreadReason(cleaned: string, read: ReplyParse): string {
  if (cleaned === '') return '模型回复为空';
  if (read.whole) return read.object ? '模型回复中没有发票字段' : '模型回复不是 JSON 对象';
  return cleaned.includes('{') ? '模型回复不完整' : '模型回复不是 JSON 对象';
}

const nameForm = (s: string | null | undefined) => trimText(s ?? '').toLowerCase();
const taxForm = (s: string | null | undefined) => trimText(s ?? '');

type Parties = Pick<ParsedInvoice, 'seller_name' | 'seller_tax_id' | 'buyer_name' | 'buyer_tax_id'>;

/** "purchase" when the company is the buyer (input tax), "sale" when it is the seller. */
export function determineInvoiceType(invoice: Parties, companyName: string, companyTaxId: string): InvoiceType {
  const name = nameForm(companyName);
  const taxId = taxForm(companyTaxId);
  if (!name && !taxId) return 'purchase';

  const nameMatches = (party: string | null) => name !== '' && nameForm(party).includes(name);
  const taxMatches = (party: string | null) => taxId !== '' && taxForm(party) === taxId;

  if (taxMatches(invoice.buyer_tax_id)) return 'purchase';
  if (nameMatches(invoice.buyer_name) && !taxMatches(invoice.seller_tax_id)) return 'purchase';
  if (taxMatches(invoice.seller_tax_id)) return 'sale';
  if (nameMatches(invoice.seller_name)) return 'sale';
  return 'purchase';
}
