// The figures of the two ledger pages and of the VAT page for 20,000 invoices, against a
// baseline measured in the same run: one plain pass over the same invoices that takes
// parseFloat of the three amounts and the first seven characters of the date. Prints the
// median of each and its ratio to the baseline.
//
// A page's figures are what it works out from the invoices when shown: a ledger's list,
// sums, top counterparties, month rows and warning count (its CSV apart); the VAT page's
// invoices of the period, monthly rows, tax-rate rows, totals and warning count. "First
// showing" gives the pages records they have not seen (fresh copies), so every record is
// read; "again" shows the same records once more, as when a page is opened again or its
// period changes. Run on demand: bench/ui/run.sh.
import type { Invoice } from '../../ui/src/stores/records';
import * as ledger from '../../ui/src/utils/ledger';
import * as vat from '../../ui/src/utils/vat';

const COUNT = 20_000;
const RUNS = 15;

// A fixed sequence, so that every run sees the same invoices.
let seed = 42;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
const pick = <T>(xs: readonly T[]): T => xs[Math.floor(random() * xs.length)];
const pad = (n: number) => String(n).padStart(2, '0');
const fullWidth = (text: string) => text.replace(/[0-9\-:]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 0xfee0));

// Dates over the last eighteen months, mostly as the prompt asks, else as printed; a few
// unreadable. The VAT page's period is its default, the last twelve months.
function dateText(): string | null {
  const today = new Date();
  const month = new Date(today.getFullYear(), today.getMonth() - Math.floor(random() * 18), 1);
  const [y, m, d] = [month.getFullYear(), month.getMonth() + 1, 1 + Math.floor(random() * 28)];
  const r = random();
  if (r < 0.7) return `${y}-${pad(m)}-${pad(d)}`;
  if (r < 0.8) return `${y}年${pad(m)}月${pad(d)}日`;
  if (r < 0.85) return `${y}/${m}/${d} 10:30`;
  if (r < 0.9) return `${y}${pad(m)}${pad(d)}`;
  if (r < 0.93) return fullWidth(`${y}-${pad(m)}-${pad(d)}`);
  if (r < 0.96) return `${y}-${pad(m)}`;
  return pick(['见附件', '2025-02-30', '2025-13-01', '', null]);
}

// Money mostly plain, else with separators and marks; a few unreadable or empty.
function moneyText(value: number): string | null {
  const plain = value.toFixed(2);
  const grouped = plain.replace(/\B(?=(\d{3})+\.)/g, ',');
  const r = random();
  if (r < 0.7) return plain;
  if (r < 0.8) return grouped;
  if (r < 0.85) return `¥${grouped}`;
  if (r < 0.88) return `${plain}元`;
  if (r < 0.9) return `RMB ${grouped}`;
  if (r < 0.92) return grouped.replace(/,/g, ' ');
  if (r < 0.97) return pick(['', null]);
  return pick(['见附件', '1,234,5', '12元5角', 'abc']);
}

const NAMES = Array.from({ length: 300 }, (_, i) => `供应商${i}有限公司`);
const RATES: unknown[] = ['13%', '6%', '9%', 0.13, '3%', ''];

function invoice(i: number): Invoice {
  const amount = 10 + random() * 200_000;
  const tax = amount * pick([0.13, 0.06, 0.09, 0.03]);
  return {
    id: `b${i}`,
    invoiceNumber: String(24_112_000_000_000_000 + i),
    source: random() < 0.3 ? 'email' : 'upload',
    invoiceType: random() < 0.55 ? 'purchase' : 'sale',
    invoiceDate: dateText(),
    amount: moneyText(amount),
    tax: moneyText(tax),
    total: moneyText(amount + tax),
    sellerName: pick(NAMES),
    buyerName: pick(NAMES),
    items: [{ name: '服务', quantity: 1, amount: amount.toFixed(2), tax_rate: pick(RATES) }],
    remarks: null,
  };
}

const INVOICES = Array.from({ length: COUNT }, (_, i) => invoice(i));

let sink = 0; // keeps every result alive, so that no pass is skipped

function baseline(invoices: readonly Invoice[]): void {
  let sum = 0;
  const months = new Set<string>();
  for (const i of invoices) {
    sum += parseFloat(i.amount ?? '') || 0;
    sum += parseFloat(i.tax ?? '') || 0;
    sum += parseFloat(i.total ?? '') || 0;
    months.add((i.invoiceDate ?? '').slice(0, 7));
  }
  sink += sum + months.size;
}

function ledgerPage(invoices: readonly Invoice[], type: ledger.LedgerType): void {
  const list = ledger.ledgerInvoices(invoices, type);
  const sums = ledger.ledgerSums(list);
  const parties = ledger.topCounterparties(list, type);
  const months = ledger.monthRows(list);
  sink += sums.count + parties.length + months.length + ledger.uncountedInvoices(list);
}

function ledgerCsv(invoices: readonly Invoice[]): void {
  sink += ledger.ledgerCsv(ledger.ledgerInvoices(invoices, 'purchase')).length;
}

function vatPage(invoices: readonly Invoice[]): void {
  const period = vat.defaultPeriod();
  const selected = vat.invoicesInPeriod(invoices, period);
  const monthly = vat.monthlyRows(selected);
  const rates = vat.taxRateRows(selected);
  const totals = vat.vatTotals(monthly);
  sink += monthly.length + rates.length + totals.avgVatRate.toNumber() + vat.uncountedInvoices(invoices, period);
}

const bothLedgers = (invoices: readonly Invoice[]) => {
  ledgerPage(invoices, 'purchase');
  ledgerPage(invoices, 'sale');
};

const FIGURES: [string, (invoices: readonly Invoice[]) => void][] = [
  ['purchase ledger', (invoices) => ledgerPage(invoices, 'purchase')],
  ['sales ledger', (invoices) => ledgerPage(invoices, 'sale')],
  ['both ledgers', bothLedgers],
  ['purchase ledger CSV', ledgerCsv],
  ['VAT page', vatPage],
];

/** Milliseconds of one call on fresh copies of the invoices (made outside the timing), or on the same ones. */
function once(run: (invoices: readonly Invoice[]) => void, fresh: boolean): number {
  const invoices = fresh ? INVOICES.map((i) => ({ ...i })) : INVOICES;
  const start = performance.now();
  run(invoices);
  return performance.now() - start;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Alternating runs, after one of each to warm up.
const names = ['baseline', ...FIGURES.map(([name]) => name)];
const runs: Record<string, number[]> = {};
const timings: [string, () => number][] = [
  ['baseline', () => once(baseline, true)],
  ...FIGURES.flatMap(([name, run]): [string, () => number][] => [
    [`${name}|first`, () => once(run, true)],
    // The records read once before, then timed.
    [`${name}|again`, () => (run(INVOICES), once(run, false))],
  ]),
];
for (let r = 0; r <= RUNS; r++) {
  for (const [key, time] of timings) {
    const ms = time();
    if (r > 0) (runs[key] ??= []).push(ms);
  }
}

const base = median(runs.baseline);
console.log(`${COUNT} invoices, median of ${RUNS} runs; baseline (parseFloat ×3, date.slice(0, 7)) ${base.toFixed(1)} ms`);
for (const name of names.slice(1)) {
  const [first, again] = [median(runs[`${name}|first`]), median(runs[`${name}|again`])];
  console.log(
    `${name.padEnd(20)} first showing ${first.toFixed(1).padStart(7)} ms (ratio ${(first / base).toFixed(1).padStart(5)})` +
      `   again ${again.toFixed(1).padStart(7)} ms (ratio ${(again / base).toFixed(1).padStart(5)})`,
  );
}
// Read, so that no pass can be left out as unused.
if (Number.isNaN(sink)) console.log('no figures');
