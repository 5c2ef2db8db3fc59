const FULL_WIDTH = /[\u3000\uff01-\uff5e]/;
const FULL_WIDTH_ALL = /[\u3000\uff01-\uff5e]/g;

/**
 * Full-width ASCII forms as ASCII ("２０２６－１２", "１，２３４．５６", "Ｎ／Ａ") and the ideographic
 * space as a blank, as a model copies them from a Chinese invoice; any other text unchanged.
 */
export const asciiForms = (text: string): string =>
  FULL_WIDTH.test(text)
    ? text.replace(FULL_WIDTH_ALL, (c) => (c === '\u3000' ? ' ' : String.fromCharCode(c.charCodeAt(0) - 0xfee0)))
    : text;
