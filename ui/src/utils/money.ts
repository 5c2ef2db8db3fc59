// Money fields are texts as the model wrote them; the ledgers and the VAT page add them
// up as floating-point numbers and show sums with two decimals.

const LEADING_NUMBER = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;

/**
 * The decimal number at the start of a money text: 0 when the value is absent, empty
 * or does not begin with a number ("1,234.50" reads 1, "¥100" reads 0).
 */
export function readMoney(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value !== 'string') return 0;
  const match = LEADING_NUMBER.exec(value);
  if (!match) return 0;
  const n = Number(match[0]);
  return Number.isFinite(n) ? n : 0;
}

// A sum that is zero but for floating-point residue would otherwise show "-0.00".
const unsignedZero = (text: string) => (/^-0\.0*$/.test(text) ? text.slice(1) : text);

/** Rounded to two decimals, halves away from zero, no thousands separator (1234.50). */
export function moneyText(n: number): string {
  return unsignedZero(n.toFixed(2));
}

function groupThousands(text: string): string {
  const [int, dec] = text.split('.');
  const grouped = int.replace(/\B(?=(\d{3})+$)/g, ',');
  return dec === undefined ? grouped : `${grouped}.${dec}`;
}

/** `moneyText` with "," between groups of three integer digits (12,345.60). */
export function groupedMoneyText(n: number): string {
  return groupThousands(moneyText(n));
}

/**
 * The number's shortest decimal form cut (not rounded) to two decimals, zeros filled in,
 * with thousands separators: -3.167 gives -3.16.
 */
export function cutMoneyText(n: number): string {
  let text = String(n);
  if (/e/.test(text)) text = Math.abs(n) < 1 ? n.toFixed(20) : n.toLocaleString('en-US', { useGrouping: false });
  const [int, dec = ''] = text.split('.');
  return groupThousands(unsignedZero(`${int}.${dec.padEnd(2, '0').slice(0, 2)}`));
}

/** Ascending text order by code units: digits come before Chinese characters. */
export function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}
