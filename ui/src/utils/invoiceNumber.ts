import { asciiForms } from './asciiForms';

// A label that a model copies with the number, from the invoice ("No.", "№") or from the
// field's own name ("发票号码："), and "号" after it: dropped where only digits remain.
const LABELLED_DIGITS = /^(?:(?:发票)?号码:?|(?:No|NO|no|№)[.:]?)?(\d+)号?$/;

/**
 * An invoice number as it is stored and compared: full-width forms as ASCII, every blank
 * removed ("３３０１ １００５" is 33011005), and a label around digits dropped ("No.26332…",
 * "发票号码：26332…", "26332…号"); other texts keep their letters ("NO1A2B", "K-1"). Every
 * invoice number holds a digit, so a text without one ("无法识别", "见附件") is no number: null.
 */
export function invoiceNumberKey(value: string | null | undefined): string | null {
  if (!value) return null;
  const key = asciiForms(value).replace(/[\s\u0085]+/g, '');
  const digits = LABELLED_DIGITS.exec(key);
  if (digits) return digits[1];
  return /\d/.test(key) ? key : null;
}
