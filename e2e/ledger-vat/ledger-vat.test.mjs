// The ledger and VAT pages in the real window at its own size (960×640), and a ledger
// export built from hostile invoices read back by a real spreadsheet (LibreOffice Calc).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { clickByText, displayOrSkip, launchApp, waitFor } from '../lib/webdriver.mjs';

const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const thisMonth = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-01`;

// Texts a mailed document could carry through the model into the ledger.
const HOSTILE = {
  invoiceNumber: '-2+3',
  sellerName: '=HYPERLINK("http://x.example","点此")',
  sellerTaxId: '@SUM(A1)',
  buyerName: '+1+1',
  buyerTaxId: '\tTAB',
  remarks: '=1+1',
};
const INVOICES = [
  { id: 'h1', invoiceType: 'purchase', invoiceDate: thisMonth, amount: '-100.00', tax: '13.5', total: '-86.50',
    source: 'email', items: JSON.stringify([{ name: '=cmd|x', quantity: 1, amount: '5' }]), ...HOSTILE },
  { id: 'p2', invoiceNumber: 'P-2', invoiceType: 'purchase', invoiceDate: thisMonth, amount: '987654.32', tax: '128395.06',
    total: '1116049.38', sellerName: '供应商', buyerName: '我司', source: 'upload', items: '[]' },
  { id: 's1', invoiceNumber: 'S-1', invoiceType: 'sale', invoiceDate: thisMonth, amount: '1234567.89', tax: '160493.83',
    total: '1395061.72', sellerName: '我司', buyerName: '客户', source: 'upload', items: '[]' },
];

const XML_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const xmlText = (xml) =>
  xml
    .replace(/<[^>]+>/g, '')
    .replace(/&#(\d+);/g, (_, n) => String.fromCodePoint(Number(n)))
    .replace(/&(\w+);/g, (_, name) => XML_ENTITIES[name]);

/**
 * The first sheet of an .xlsx by cell reference: { formula, type, value } where type is
 * "n" for a number and "s" (shared), "str" or "inlineStr" for text.
 */
function readSheet(xlsx) {
  const part = (name) => execFileSync('unzip', ['-p', xlsx, name], { encoding: 'utf8' });
  const shared = [...part('xl/sharedStrings.xml').matchAll(/<si>(.*?)<\/si>/gs)].map((m) => xmlText(m[1]));
  const cells = {};
  for (const [, attrs, body = ''] of part('xl/worksheets/sheet1.xml').matchAll(/<c ([^>]*?)(?:\/>|>(.*?)<\/c>)/gs)) {
    const ref = /r="([A-Z]+\d+)"/.exec(attrs)[1];
    const type = /t="(\w+)"/.exec(attrs)?.[1] ?? 'n';
    const v = /<v>(.*?)<\/v>/s.exec(body)?.[1];
    const text = /<is>(.*?)<\/is>/s.exec(body)?.[1];
    const value = type === 's' ? shared[Number(v)] : text !== undefined ? xmlText(text) : v === undefined ? undefined : xmlText(v);
    cells[ref] = { formula: /<f[ >]/.test(body), type, value };
  }
  return cells;
}

test('the ledger and VAT pages at 960×640, and their export in a spreadsheet', { timeout: 200000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  try {
    const { session } = app;
    const frame = () => waitFor(() => session.execute(`return document.querySelector('.app-frame') !== null`), 'the frame');
    await frame();
    mkdirSync(join(app.home.dir, 'Desktop'), { recursive: true });
    await session.execute(`localStorage.setItem('tavli-welcome-shown', 'true')`);
    for (const row of INVOICES) {
      const reply = await app.invoke('db_insert_invoice', { invoice: JSON.stringify({ recognizedAt: Date.now(), ...row }) });
      assert.deepEqual(reply, { ok: true, value: true });
    }
    await session.execute('location.reload()');
    await session.waitForLoad();
    await frame();
    assert.deepEqual(await session.execute('return [innerWidth, innerHeight]'), [960, 640]);

    await t.test('every VAT card shows its figure whole', async () => {
      await waitFor(() => clickByText(session, '.ant-menu-item', '增值税管理'), 'the VAT menu entry');
      await waitFor(async () => (await session.execute(`return document.body.textContent.includes('1,234,567.89')`)), 'the VAT cards');
      const cards = await session.execute(
        // The value and every box inside it: none is wider inside than it shows.
        `return [...document.querySelectorAll('.ant-statistic')].map((s) => {
           const value = s.querySelector('.ant-statistic-content');
           const boxes = [value, ...value.querySelectorAll('*')].filter((e) => getComputedStyle(e).display !== 'inline');
           return [s.querySelector('.ant-statistic-title').textContent, value.textContent,
                   boxes.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.scrollWidth + '>' + e.clientWidth)];
         });`,
      );
      assert.equal(cards.length, 6);
      for (const [title, text, clipped] of cards) assert.deepEqual(clipped, [], `${title} ${text}`);
      const reference = await session.execute(
        `const el = [...document.querySelectorAll('.ant-card span')].find((e) => e.textContent.startsWith('行业参考'));
         return [el.textContent, el.getClientRects().length];`,
      );
      assert.deepEqual(reference, ['行业参考 3.5%', 1]);
    });

    await t.test('a spreadsheet runs no formula of the ledger export and reads amounts as numbers', async () => {
      await waitFor(() => clickByText(session, '.ant-menu-item', '采购发票明细表'), 'the purchase menu entry');
      await waitFor(async () => (await session.execute(`return document.body.textContent.includes('共 2 条')`)), 'the ledger');
      assert.equal(await clickByText(session, 'button', '导出CSV'), true);
      const csv = join(app.home.dir, 'Desktop', 'Mirel-Output', `采购发票明细表_${now.toISOString().slice(0, 10)}.csv`);
      await waitFor(() => existsSync(csv) && readFileSync(csv).length > 0, 'the ledger file');

      const out = join(app.home.dir, 'sheet');
      mkdirSync(out, { recursive: true });
      execFileSync(
        'soffice',
        [`-env:UserInstallation=file://${join(app.home.dir, 'lo-profile')}`, '--headless', '--infilter=CSV:44,34,76,1',
          '--convert-to', 'xlsx', '--outdir', out, csv],
        { env: { ...process.env, HOME: app.home.dir }, timeout: 120000, stdio: 'ignore' },
      );
      const cells = readSheet(join(out, csv.split('/').pop().replace(/\.csv$/, '.xlsx')));

      const formulas = Object.entries(cells).filter(([, c]) => c.formula);
      assert.deepEqual(formulas, []);
      // Each text of the hostile invoice reads back as text behind one apostrophe.
      const row = ['2', '3'].find((r) => cells[`A${r}`].value === `'${HOSTILE.invoiceNumber}`);
      const other = row === '2' ? '3' : '2';
      assert.ok(row, 'the hostile invoice is a row of its own');
      const text = (col, expected) => {
        const { type, value } = cells[col + row];
        assert.deepEqual([col, type !== 'n', value], [col, true, expected]);
      };
      text('F', `'${HOSTILE.sellerName}`);
      text('G', `'${HOSTILE.sellerTaxId}`);
      text('H', `'${HOSTILE.buyerName}`);
      text('I', `'${HOSTILE.buyerTaxId}`);
      text('J', "'=cmd|xx1(5)");
      text('K', `'${HOSTILE.remarks}`);
      const number = (ref, expected) => assert.deepEqual([ref, cells[ref].type, Number(cells[ref].value)], [ref, 'n', expected]);
      number(`C${row}`, -100);
      number(`D${row}`, 13.5);
      number(`E${row}`, -86.5);
      number(`C${other}`, 987654.32);
    });

    await t.test('a ledger row shows its delete link and the item table whole, and the link deletes', async () => {
      // Scrolled down the page to the element only (never sideways), its centre hit-tests to it.
      const shows = (find) =>
        session.execute(
          `const el = (${find})();
           if (!el) return null;
           document.querySelector('.app-content > *').scrollTop += el.getBoundingClientRect().top - innerHeight / 2;
           const r = el.getBoundingClientRect();
           return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)) ? 'shown' : 'hidden';`,
        );
      assert.equal(await shows(`() => document.querySelector('.ant-table-row a[aria-label="删除"]')`), 'shown');

      const expanded = await session.execute(
        `const row = [...document.querySelectorAll('.ant-table-row')].find((r) => r.textContent.includes('-2+3'));
         row?.querySelector('.ant-table-row-expand-icon').click();
         return row !== undefined;`,
      );
      assert.equal(expanded, true);
      const rate = await waitFor(
        () => shows(`() => [...document.querySelectorAll('.ant-table-expanded-row th')].find((e) => e.textContent === '税率')`),
        'the item table',
      );
      assert.equal(rate, 'shown');

      const link = Object.values(
        await session.cmd('POST', '/element', { using: 'css selector', value: '.ant-table-row a[aria-label="删除"]' }),
      )[0];
      await session.cmd('POST', `/element/${link}/click`, {});
      await waitFor(async () => (await session.execute(`return document.body.textContent.includes('共 1 条')`)), 'the deletion');
    });
  } finally {
    await app.close();
  }
});
