import { asciiForms } from './asciiForms';

/**
 * An invoice number as it is stored and compared: full-width forms as ASCII and every blank
 * removed ("３３０１ １００５" is 33011005). Every invoice number holds a digit, so a text
 * without one ("无法识别", "见附件") is no number: null.
 */
export function invoiceNumberKey(value: string | null | undefined): string | null {
  if (!value) return null;
  const key = asciiForms(value).replace(/[\s\u0085]+/g, '');
  return /\d/.test(key) ? key : null;
}
