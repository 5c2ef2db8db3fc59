// The ledger and VAT pages and the file list in the real window at its own size (960×640),
// and both exports, built from hostile invoices, read back by a real spreadsheet
// (LibreOffice Calc) splitting on the usual separators.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { clickByText, displayOrSkip, launchApp, waitFor } from '../lib/webdriver.mjs';
import { pageOf, xdotool } from '../lib/ui.mjs';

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

// The separators a spreadsheet's CSV import splits on (LibreOffice's filter codes): ","
// alone, ",", ";" and tab together (LibreOffice's default), and ";" or tab alone.
const SPLITS = { comma: '44', 'all three': '44/59/9', semicolon: '59', tab: '9' };

/**
 * Converts a CSV file with headless LibreOffice Calc (double quote, UTF-8) once for each
 * of the ways of splitting named, and reads the sheets: { comma: cells, … }.
 */
function spreadsheetsOf(csv, home, splits) {
  const sheets = {};
  for (const split of splits) {
    const separators = SPLITS[split];
    const out = join(home, 'sheet', separators.replace(/\//g, '-'));
    mkdirSync(out, { recursive: true });
    execFileSync(
      'soffice',
      [`-env:UserInstallation=file://${join(home, 'lo-profile')}`, '--headless', `--infilter=CSV:${separators},34,76,1`,
        '--convert-to', 'xlsx', '--outdir', out, csv],
      { env: { ...process.env, HOME: home }, timeout: 120000, stdio: 'ignore' },
    );
    sheets[split] = readSheet(join(out, csv.split('/').pop().replace(/\.csv$/, '.xlsx')));
  }
  return sheets;
}

/** No cell of any way of splitting is a formula. */
function assertNoFormula(sheets) {
  for (const [split, cells] of Object.entries(sheets)) {
    assert.deepEqual(Object.entries(cells).filter(([, c]) => c.formula), [], `split on ${split}`);
  }
}

/** Waits until `read` gives the expected value; a time-out names the last value read. */
async function waitForValue(read, expected, what) {
  const matches = async () => JSON.stringify(await read()) === JSON.stringify(expected);
  await waitFor(matches, what).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await read())}`);
  });
}

/** Waits until the app's frame is on the page. */
const frame = (session) =>
  waitFor(() => session.execute(`return document.querySelector('.app-frame') !== null`), 'the frame');

/**
 * The window ready to use: on the frame, past the first-run guide, with a desktop to export
 * to, and the invoices stored.
 */
async function readyWith(app, rows) {
  await frame(app.session);
  mkdirSync(join(app.home.dir, 'Desktop'), { recursive: true });
  await app.session.execute(`localStorage.setItem('tavli-welcome-shown', 'true')`);
  await insertInvoices(app, rows);
}

/** Stores the invoices through the command, then reloads the page so that its stores read them. */
async function insertInvoices(app, rows) {
  const invoices = JSON.stringify(rows.map((row) => ({ recognizedAt: Date.now(), ...row })));
  assert.deepEqual(await app.invoke('db_insert_batch', { invoices }), { ok: true, value: rows.length });
  await app.session.execute('location.reload()');
  await app.session.waitForLoad();
  await frame(app.session);
}

// Per table of the shown tab: whether it fits the page (else its overflow), and its cut cells.
const TABLES_WHOLE = `return [...document.querySelectorAll("[role=tabpanel][aria-hidden='false'] .ant-table-content")].map((t) =>
  [t.scrollWidth <= t.clientWidth ? 'fits' : t.scrollWidth + '>' + t.clientWidth,
   [...t.querySelectorAll('th, td')].filter((c) => c.scrollWidth > c.clientWidth).map((c) => c.textContent)]);`;

test('the ledger and VAT pages at 960×640, and their export in a spreadsheet', { timeout: 200000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  try {
    const { session } = app;
    await readyWith(app, INVOICES);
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

    await t.test('both VAT tables show every figure whole without a sideways scroll', async () => {
      for (const tab of ['月度统计(1月)', '按税率统计(1档)']) {
        assert.equal(await clickByText(session, '[role=tab]', tab), true, tab);
        await waitFor(() => session.execute(
          `return document.querySelector('[role=tab][aria-selected=true]').textContent.replace(/\\s/g, '') === arguments[0]`, [tab]), tab);
        assert.deepEqual(await session.execute(TABLES_WHOLE), [['fits', []]], tab);
      }
    });

    await t.test('the reference-rate selector shows each choice whole in DejaVu Sans', async () => {
      const page = pageOf(session);
      // The widest of the desktop's usual fonts, where the page's Arial has no stand-in.
      await session.execute(`document.querySelector('.ant-select').style.setProperty('font-family', '"DejaVu Sans"', 'important')`);
      for (const label of ['行业税负率 3%', '行业税负率 3.5%', '行业税负率 4%', '行业税负率 5%', '行业税负率 6%', '行业税负率 3.5%']) {
        await page.click('.ant-select');
        await page.clickText('.ant-select-item-option', label);
        const [font, scroll, client] = await waitFor(() => session.execute(`const box = document.querySelector('.ant-select-content');
          return box.textContent === arguments[0] && [getComputedStyle(box).fontFamily, box.scrollWidth, box.clientWidth];`, [label]), label);
        assert.equal(font, '"DejaVu Sans"');
        assert.ok(scroll <= client, `${label} is ${scroll} px wide in a box of ${client} px`);
      }
    });

    await t.test('a spreadsheet runs no formula of the ledger export and reads amounts as numbers', async () => {
      await waitFor(() => clickByText(session, '.ant-menu-item', '采购发票明细表'), 'the purchase menu entry');
      await waitFor(async () => (await session.execute(`return document.body.textContent.includes('共 2 条')`)), 'the ledger');
      assert.equal(await clickByText(session, 'button', '导出CSV'), true);
      const csv = join(app.home.dir, 'Desktop', 'Mirel-Output', `采购发票明细表_${now.toISOString().slice(0, 10)}.csv`);
      await waitFor(() => existsSync(csv) && readFileSync(csv).length > 0, 'the ledger file');

      // Every cell is quoted, so the split on "," is what matters, alone or beside ";" and tab.
      const sheets = spreadsheetsOf(csv, app.home.dir, ['comma', 'all three']);
      assertNoFormula(sheets);
      for (const [split, cells] of Object.entries(sheets)) {
        // Each text of the hostile invoice reads back as text behind one apostrophe.
        const row = ['2', '3'].find((r) => cells[`A${r}`].value === `'${HOSTILE.invoiceNumber}`);
        const other = row === '2' ? '3' : '2';
        assert.ok(row, `the hostile invoice is a row of its own (${split})`);
        const text = (col, expected) => {
          const { type, value } = cells[col + row];
          assert.deepEqual([split, col, type !== 'n', value], [split, col, true, expected]);
        };
        text('F', `'${HOSTILE.sellerName}`);
        text('G', `'${HOSTILE.sellerTaxId}`);
        text('H', `'${HOSTILE.buyerName}`);
        text('I', `'${HOSTILE.buyerTaxId}`);
        text('J', "'=cmd|xx1(5)");
        text('K', `'${HOSTILE.remarks}`);
        const number = (ref, expected) =>
          assert.deepEqual([split, ref, cells[ref].type, Number(cells[ref].value)], [split, ref, 'n', expected]);
        number(`C${row}`, -100);
        number(`D${row}`, 13.5);
        number(`E${row}`, -86.5);
        number(`C${other}`, 987654.32);
      }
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

// Purchases only: invoice numbers of 20 digits that a float cannot tell apart, tax numbers
// with a leading zero or of 15 digits, the model's "-" for none, money written with
// separators and a currency mark, tax rates that carry a formula behind a comma, a
// semicolon or a tab, and a remark that begins a line of its own with a formula.
const LONG_A = '25322000000555600001';
const LONG_B = '25322000000555600002';
const PURCHASES = [
  { id: 'l1', invoiceNumber: LONG_A, invoiceType: 'purchase', invoiceDate: thisMonth, amount: '1,000.00', tax: '¥130.00',
    total: 'RMB 1,130.00元', sellerName: '甲', sellerTaxId: '04512345', buyerName: '我司', buyerTaxId: '-', source: 'upload',
    items: JSON.stringify([{ name: '纸', tax_rate: 'x;=HYPERLINK("http://e.example","y");' }]) },
  { id: 'l2', invoiceNumber: LONG_B, invoiceType: 'purchase', invoiceDate: thisMonth, amount: '200.00', tax: '26.00',
    total: '226.00', sellerName: '乙', sellerTaxId: '330106012345678', buyerName: '我司', buyerTaxId: '+', source: 'upload',
    items: JSON.stringify([{ name: '笔', tax_rate: 'a,=1+1\t=2+2' }]), remarks: '\n=3+3' },
];

test('purchases only: no alarm, exports kept as written by a spreadsheet, the file list whole, 清空 asks first', { timeout: 200000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  try {
    const { session } = app;
    const shows = (text) => waitFor(async () => session.execute(`return document.body.innerText.includes(arguments[0])`, [text]), text);
    const text = () => session.execute('return document.body.innerText');
    const insert = (rows) => insertInvoices(app, rows);
    await readyWith(app, PURCHASES);
    const outDir = join(app.home.dir, 'Desktop', 'Mirel-Output');

    await t.test('the VAT page rates no burden without sales, and its declaration runs nothing', async () => {
      await waitFor(() => clickByText(session, '.ant-menu-item', '增值税管理'), 'the VAT menu entry');
      // 1,000.00 + 200.00 and ¥130.00 + 26.00, read as written.
      await shows('¥1,200.00');
      assert.match(await text(), /¥156\.00/);
      assert.doesNotMatch(await text(), /税负率异常提醒|异常|偏高\/偏低/);
      assert.equal(await session.execute(`return document.querySelectorAll('.ant-alert, .ant-card .ant-tag').length`), 0);
      // The month has no burden to rate: "-" in the colour of the row's other plain cells.
      const rate = await session.execute(`const row = document.querySelector("[role=tabpanel][aria-hidden='false'] tbody tr.ant-table-row");
        const colour = (el) => getComputedStyle(el.querySelector('span') ?? el).color;
        return [row.lastElementChild.textContent, colour(row.lastElementChild) === colour(row.firstElementChild)];`);
      assert.deepEqual(rate, ['-', true]);

      assert.equal(await clickByText(session, 'button', '导出申报表'), true);
      const first = new Date(now.getFullYear(), now.getMonth() - 11, 1);
      const month = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}`;
      const file = join(outDir, `增值税申报表_${month(first)}_${month(now)}.csv`);
      await waitFor(() => existsSync(file) && readFileSync(file).length > 0, 'the declaration file');
      // Nothing is quoted: no text of an invoice may start a cell under any of the separators.
      const sheets = spreadsheetsOf(file, app.home.dir, Object.keys(SPLITS));
      assertNoFormula(sheets);
      for (const split of ['comma', 'all three']) {
        const cells = sheets[split];
        // Every line is one cell, or an item and its amount; every amount is a number.
        assert.deepEqual(Object.keys(cells).filter((ref) => !/^[AB]\d+$/.test(ref)), [], split);
        const amounts = Object.entries(cells).filter(([ref]) => ref.startsWith('B') && ref !== 'B5');
        assert.deepEqual(amounts.map(([ref, c]) => [ref, c.type]), ['B7', 'B8', 'B11', 'B12', 'B15', 'B16'].map((ref) => [ref, 'n']), split);
        assert.deepEqual([cells.B11.value, cells.B12.value].map(Number), [1200, 156], split);
        const rates = Object.entries(cells).filter(([ref]) => Number(ref.slice(1)) >= 19).map(([ref, c]) => [ref, c.type, c.value]);
        assert.deepEqual(rates, [
          ['A19', 's', '  a，=1+1 =2+2税率: 销项0.00 - 进项26.00 = 应交-26.00'],
          ['A20', 's', '  x；=HYPERLINK(＂http://e.example＂，＂y＂)；税率: 销项0.00 - 进项130.00 = 应交-130.00'],
        ], split);
      }
    });

    await t.test('the ledger export keeps long and zero-led digits, and lone signs, as written', async () => {
      await waitFor(() => clickByText(session, '.ant-menu-item', '采购发票明细表'), 'the purchase menu entry');
      await shows('共 2 条');
      assert.equal(await clickByText(session, 'button', '导出CSV'), true);
      const csv = join(outDir, `采购发票明细表_${now.toISOString().slice(0, 10)}.csv`);
      await waitFor(() => existsSync(csv) && readFileSync(csv).length > 0, 'the ledger file');
      const sheets = spreadsheetsOf(csv, app.home.dir, ['comma', 'all three']);
      assertNoFormula(sheets);
      for (const [split, cells] of Object.entries(sheets)) {
        // The digits read back exactly (after the tab that keeps them text), each its own.
        const digits = (ref) => [cells[ref].type !== 'n', cells[ref].value.replace(/^\t/, '')];
        const rowOf = (number) => ['2', '3'].find((r) => digits(`A${r}`)[1] === number);
        const [a, b] = [rowOf(LONG_A), rowOf(LONG_B)];
        assert.deepEqual([a, b].sort(), ['2', '3'], split);
        assert.deepEqual([digits(`A${a}`), digits(`A${b}`)], [[true, LONG_A], [true, LONG_B]], split);
        assert.deepEqual([digits(`G${a}`), digits(`G${b}`)], [[true, '04512345'], [true, '330106012345678']], split);
        assert.deepEqual([cells[`I${a}`].value, cells[`I${b}`].value], ['-', '+'], split);
        // Money written with separators and marks is a plain number too, so the columns add up.
        const number = (ref) => [cells[ref].type, Number(cells[ref].value)];
        assert.deepEqual([a, b].map((r) => ['C', 'D', 'E'].map((col) => number(col + r))), [
          [['n', 1000], ['n', 130], ['n', 1130]],
          [['n', 200], ['n', 26], ['n', 226]],
        ], split);
      }
    });

    await t.test('the file list at 960×640: its fixed column covers no text', async () => {
      const at = Date.now();
      const file = (id, fileName, status, errorMessage) => ({ id, filePath: `/docs/${fileName}`, fileName, fileSize: 1048575,
        status, errorMessage, createdAt: at, updatedAt: at });
      for (const row of [file('f1', '扫描的发票.pdf', 'failed', '文件无法提取文本（可能是扫描件）'),
        file('f2', '上海戊贸易有限公司_电子发票_22000001.pdf', 'success', null)]) {
        assert.deepEqual(await app.invoke('db_save_invoice_file', { file: JSON.stringify(row) }), { ok: true, value: null });
      }
      await insert([]);
      await waitFor(() => clickByText(session, '.ant-menu-item', '发票文件列表'), 'the file list menu entry');
      await shows('共 2 个文件');
      // Per row: the cells that reach under the fixed column or are cut (the file name is cut
      // with an ellipsis by design).
      const covered = await session.execute(`return [...document.querySelectorAll('tbody tr.ant-table-row')].map((tr) => {
          const fixed = tr.querySelector('.ant-table-cell-fix-end').getBoundingClientRect().left;
          return [...tr.children].filter((td) => !td.classList.contains('ant-table-cell-fix-end'))
            .filter((td) => td.getBoundingClientRect().right > fixed + 0.5 ||
              (!td.classList.contains('ant-table-cell-ellipsis') && td.scrollWidth > td.clientWidth))
            .map((td) => td.textContent);
        });`);
      assert.deepEqual(covered, [[], []]);
      assert.match(await text(), /文件无法提取文本（可能是扫描件）/);
    });

    await t.test('清空 asks first: cancelled it keeps everything, confirmed it clears both ledgers', async () => {
      await insert([{ id: 's9', invoiceNumber: 'S-9', invoiceType: 'sale', invoiceDate: thisMonth, amount: '10', tax: '1',
        total: '11', sellerName: '我司', buyerName: '客户', source: 'upload', items: '[]' }]);
      await waitFor(() => clickByText(session, '.ant-menu-item', '采购发票明细表'), 'the purchase menu entry');
      await shows('共 2 条');
      const stored = async () => JSON.parse((await app.invoke('db_get_invoices')).value).length;
      const confirmation = '确认清空全部发票？采购和销售发票都将被删除';

      assert.equal(await clickByText(session, 'button', '清空'), true);
      await shows(confirmation);
      assert.equal(await clickByText(session, '.ant-popconfirm button', '取消'), true);
      await waitFor(async () => !(await text()).includes(confirmation), 'the confirmation to close');
      assert.match(await text(), /共 2 条/);
      assert.equal(await stored(), 3);

      assert.equal(await clickByText(session, 'button', '清空'), true);
      await shows(confirmation);
      assert.equal(await clickByText(session, '.ant-popconfirm button', '确认'), true);
      await shows('共 0 条');
      await shows('已清空全部发票');
      assert.equal(await stored(), 0);
      await waitFor(() => clickByText(session, '.ant-menu-item', '销售发票明细表'), 'the sales menu entry');
      await shows('共 0 条');

      // No invoices at all: no alarm either.
      await waitFor(() => clickByText(session, '.ant-menu-item', '增值税管理'), 'the VAT menu entry');
      await shows('平均税负率');
      assert.doesNotMatch(await text(), /税负率异常提醒|异常/);
    });
  } finally {
    await app.close();
  }
});

// Invoices the pages cannot count in full (a date that cannot be read, an amount that shows
// no number) beside a date written in full-width digits and punctuation, and a tax-exempt
// invoice whose tax is "***" (counted as 0, not named).
const MONTH = thisMonth.slice(0, 7);
const fullWidth = (text) => text.replace(/[0-9:-]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 0xfee0));
const party = { sellerName: '甲', buyerName: '我司', source: 'upload', items: '[]' };
const PARTLY_READABLE = [
  { id: 'u1', invoiceNumber: 'U-1', invoiceType: 'sale', invoiceDate: thisMonth, amount: '1000', tax: '75', total: '1075',
    sellerName: '我司', buyerName: '客户', source: 'upload', items: '[]' },
  { id: 'u2', invoiceNumber: 'U-2', invoiceType: 'purchase', invoiceDate: '见附件', amount: '100', tax: '13', total: '113', ...party },
  { id: 'u3', invoiceNumber: 'U-3', invoiceType: 'purchase', invoiceDate: thisMonth, amount: 'abc', tax: '13', total: '113', ...party },
  { id: 'u4', invoiceNumber: 'U-4', invoiceType: 'purchase', invoiceDate: `${fullWidth(thisMonth)} ${fullWidth('10:00')}`,
    amount: '200', tax: '26', total: '226', ...party },
  { id: 'u5', invoiceNumber: 'U-5', invoiceType: 'purchase', invoiceDate: thisMonth, amount: '50', tax: '***', total: '50', ...party },
];
const uncounted = (n) => `有 ${n} 张发票的日期或金额无法识别，无法识别的部分未计入统计`;
const UNREADABLE_TIP = '无法识别，未计入统计';
/** The marked cells of the invoice table: [text, shown in the warning colour], in text order. */
const MARKED_CELLS = `return [...document.querySelectorAll('.ant-table-row .unreadable-text')]
  .map((e) => [e.textContent.trim(), e.classList.contains('ant-typography-warning')]).sort()`;

test('invoices left uncounted are named on every page; a cleared period goes back to the default', { timeout: 120000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  try {
    const { session } = app;
    const page = pageOf(session);
    await readyWith(app, PARTLY_READABLE);
    const alerts = () => session.execute(`return [...document.querySelectorAll('.ant-alert-title')].map((a) => a.textContent)`);
    const monthRows = () => session.execute(`return [...[...document.querySelectorAll('.ant-card')]
      .find((card) => card.querySelector('.ant-card-head-title')?.textContent === '月度统计')
      .querySelectorAll('tbody tr.ant-table-row')].map((tr) => [...tr.children].map((td) => td.textContent.trim()))`);

    await t.test('the ledgers name them, mark their cells and put an unreadable date under 未知', async () => {
      await page.open('采购发票明细表');
      await page.waitText('共 4 条');
      assert.deepEqual(await alerts(), [uncounted(2)]);
      assert.deepEqual(await monthRows(), [[MONTH, '3', '¥389.00'], ['未知', '1', '¥113.00']]);
      // The cells the line means, and not the tax of "***".
      assert.deepEqual(await session.execute(MARKED_CELLS), [['abc', true], ['见附件', true]]);
      const tax = await session.execute(`return [...document.querySelectorAll('.ant-table-row')]
        .find((r) => r.textContent.includes('U-5')).children[4].textContent`);
      assert.equal(tax, '***');
      // The pointer on a marked cell tells why.
      await session.execute(`document.querySelector('.ant-table-row .unreadable-text').scrollIntoView({ block: 'center' })`);
      const { x, y } = await page.screenPoint('.ant-table-row .unreadable-text');
      xdotool('mousemove', x, y);
      await waitFor(() => session.execute(`return [...document.querySelectorAll('.ant-tooltip')]
        .some((t) => t.textContent === arguments[0] && t.getClientRects().length > 0)`, [UNREADABLE_TIP]), 'the tooltip');
      await page.open('销售发票明细表');
      await page.waitText('共 1 条');
      assert.deepEqual(await alerts(), []);
      assert.deepEqual(await session.execute(MARKED_CELLS), []);
    });

    await t.test('the VAT page names them for its period, and the cleared picker shows the period its figures use', async () => {
      await page.open('增值税管理');
      await page.waitText(uncounted(2));
      // The months the picker shows, the sales card and the warnings.
      const figures = () => session.execute(`return [
        [...document.querySelectorAll('.ant-picker-input input')].map((i) => i.value),
        [...document.querySelectorAll('.ant-statistic')].find((s) => s.textContent.startsWith('销项金额'))
          .querySelector('.ant-statistic-content').textContent,
        [...document.querySelectorAll('.ant-alert-title')].map((a) => a.textContent)]`);
      const showsFigures = (expected, what) => waitForValue(figures, expected, what);
      const month = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}`;
      const byDefault = [[month(new Date(now.getFullYear(), now.getMonth() - 11, 1)), MONTH], '¥1,000.00', [uncounted(2)]];
      await showsFigures(byDefault, 'the default period');

      // Last month alone: the sale and the unreadable amount are outside it, the unreadable date is not.
      const last = month(new Date(now.getFullYear(), now.getMonth() - 1, 1));
      await page.click('.ant-picker-range');
      // The same month as the period's first and last.
      for (let i = 0; i < 2; i++) {
        await page.clickText(`.ant-picker-dropdown .ant-picker-cell[title="${last}"]`, `${Number(last.slice(5))}月`);
      }
      await showsFigures([[last, last], '¥0.00', [uncounted(1)]], 'the period of last month');

      await session.execute(`document.querySelector('.ant-picker-range .ant-picker-clear').click()`);
      await showsFigures(byDefault, 'the default period after clearing');
    });
  } finally {
    await app.close();
  }
});

// Money texts that show a number only whole or not at all, and a date that names no day,
// beside good ones: "¥ 1 234.56" is 1234.56, "1,234,5" and "12-" add nothing, 2025-02-30
// is in no month; the last two are named by the warning line.
const WHOLE_OR_NOT = [
  { id: 'w1', invoiceNumber: 'W-1', invoiceType: 'purchase', invoiceDate: thisMonth, amount: '¥ 1 234.56', tax: '160.49',
    total: '1 395.05元', ...party },
  { id: 'w2', invoiceNumber: 'W-2', invoiceType: 'purchase', invoiceDate: thisMonth, amount: '1,234,5', tax: '12-',
    total: '226', ...party },
  { id: 'w3', invoiceNumber: 'W-3', invoiceType: 'purchase', invoiceDate: '2025-02-30', amount: '100', tax: '13',
    total: '113', ...party },
  { id: 'w4', invoiceNumber: 'W-4', invoiceType: 'purchase', invoiceDate: thisMonth, amount: '200', tax: '26', total: '226',
    ...party },
  { id: 'w5', invoiceNumber: 'W-5', invoiceType: 'sale', invoiceDate: thisMonth, amount: '10 000.00', tax: '1,300.00',
    total: '11\u00a0300.00', sellerName: '我司', buyerName: '客户', source: 'upload', items: '[]' },
];

test('money counts only when read whole and a date only when it names a day: figures, months, warnings, the ledger file', { timeout: 200000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  try {
    const { session } = app;
    const page = pageOf(session);
    await readyWith(app, WHOLE_OR_NOT);
    // The cards by title, the warnings, and the rows of the month card or the shown tab.
    const figures = (rowsOf) => session.execute(`return [
      [...document.querySelectorAll('.ant-statistic')].map((s) =>
        [s.querySelector('.ant-statistic-title').textContent, s.querySelector('.ant-statistic-content').textContent]),
      [...document.querySelectorAll('.ant-alert-title')].map((a) => a.textContent),
      [...((${rowsOf})()?.querySelectorAll('tbody tr.ant-table-row') ?? [])].map((tr) =>
        [...tr.children].map((td) => td.textContent.trim()))]`);
    const monthCard = `() => [...document.querySelectorAll('.ant-card')]
      .find((card) => card.querySelector('.ant-card-head-title')?.textContent === '月度统计')`;
    const shownTab = `() => document.querySelector("[role=tabpanel][aria-hidden='false']")`;

    await t.test('the ledgers add what they read whole and put 2025-02-30 under 未知', async () => {
      await page.open('采购发票明细表');
      await page.waitText('共 4 条');
      assert.deepEqual(await figures(monthCard), [
        [['发票总数', '4张'], ['金额合计', '¥1,534.56'], ['税额合计', '¥199.49'], ['价税合计', '¥1,960.05']],
        [uncounted(2)],
        [[MONTH, '3', '¥1847.05'], ['未知', '1', '¥113.00']],
      ]);
      assert.deepEqual(await session.execute(MARKED_CELLS), [['1,234,5', true], ['12-', true], ['2025-02-30', true]]);
      await page.open('销售发票明细表');
      await page.waitText('共 1 条');
      assert.deepEqual(await figures(monthCard), [
        [['发票总数', '1张'], ['金额合计', '¥10,000.00'], ['税额合计', '¥1,300.00'], ['价税合计', '¥11,300.00']],
        [],
        [[MONTH, '1', '¥11300.00']],
      ]);
    });

    await t.test('the VAT page leaves the unreadable amount and date out and names both', async () => {
      await page.open('增值税管理');
      await page.waitText(uncounted(2));
      const [cards, alerts, rows] = await figures(shownTab);
      assert.deepEqual(cards, [
        ['销项金额', '¥10,000.00'], ['销项税额', '¥1,300.00'], ['进项金额', '¥1,434.56'], ['进项税额', '¥186.49'],
        ['应交增值税', '¥1,113.51'], ['平均税负率', '11.13%'],
      ]);
      assert.deepEqual(alerts.filter((a) => !a.startsWith('税负率异常提醒')), [uncounted(2)]);
      assert.deepEqual(rows, [[MONTH, '¥10000.00', '¥1300.00', '¥1434.56', '¥186.49', '¥1113.51', '11.14%']]);
    });

    await t.test('a spreadsheet reads the ledger file: numbers read whole, the rest kept as written', async () => {
      await page.open('采购发票明细表');
      await page.waitText('共 4 条');
      assert.equal(await clickByText(session, 'button', '导出CSV'), true);
      const csv = join(app.home.dir, 'Desktop', 'Mirel-Output', `采购发票明细表_${now.toISOString().slice(0, 10)}.csv`);
      await waitFor(() => existsSync(csv) && readFileSync(csv).length > 0, 'the ledger file');
      const sheets = spreadsheetsOf(csv, app.home.dir, ['comma', 'all three']);
      assertNoFormula(sheets);
      for (const [split, cells] of Object.entries(sheets)) {
        const rowOf = (number) => ['2', '3', '4', '5'].find((r) => cells[`A${r}`].value === number);
        // [type, value]: a number as a number, a text without the tab that keeps it text.
        const read = (col, number) => {
          const { type, value } = cells[col + rowOf(number)];
          return type === 'n' ? ['n', Number(value)] : ['text', value.replace(/^\t/, '')];
        };
        assert.deepEqual(
          ['W-1', 'W-2', 'W-3', 'W-4'].map((number) => ['C', 'D', 'E'].map((col) => read(col, number))),
          [
            [['n', 1234.56], ['n', 160.49], ['n', 1395.05]],
            [['text', '1,234,5'], ['text', '12-'], ['n', 226]],
            [['n', 100], ['n', 13], ['n', 113]],
            [['n', 200], ['n', 26], ['n', 226]],
          ],
          split,
        );
        assert.deepEqual(read('B', 'W-3'), ['text', '2025-02-30'], split);
      }
    });
  } finally {
    await app.close();
  }
});

// 300 invoices on each ledger, newest first; three of each are unreadable (an amount, a date,
// a total) and lie on pages 1, 16 and 30 of ten rows.
const UNREADABLE_AT = [3, 152, 299];
const MANY = ['purchase', 'sale'].flatMap((invoiceType) =>
  Array.from({ length: 300 }, (_, n) => {
    const at = UNREADABLE_AT.indexOf(n);
    return {
      id: `${invoiceType}-${n}`, invoiceNumber: `${invoiceType[0].toUpperCase()}${String(n).padStart(3, '0')}`, invoiceType,
      invoiceDate: at === 1 ? '见附件' : thisMonth, amount: at === 0 ? '1.2万元' : '100', tax: '13',
      total: at === 2 ? '***' : '113', sellerName: '甲', buyerName: '乙', source: 'upload', items: '[]',
      recognizedAt: 1_700_000_000_000 - n,
    };
  }));

test('只看这些 shows exactly the invoices the warning line counts, and 显示全部 all again, on both ledgers', { timeout: 120000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  try {
    const { session } = app;
    const page = pageOf(session);
    await readyWith(app, MANY);
    // The invoice numbers of the shown rows, the last page the pager offers, and the line's button.
    const shown = () => session.execute(`const table = [...document.querySelectorAll('.ant-table-wrapper')].at(-1);
      return [[...table.querySelectorAll('tbody tr.ant-table-row')].map((tr) => tr.children[1].textContent.trim()),
        [...table.querySelectorAll('.ant-pagination-item')].at(-1)?.textContent ?? null,
        document.querySelector('.ant-alert-actions button')?.textContent.replace(/\\s/g, '') ?? null]`);
    const showsRows = (expected, what) => waitForValue(shown, expected, what);

    for (const [ledger, letter] of [['采购发票明细表', 'P'], ['销售发票明细表', 'S']]) {
      await t.test(ledger, async () => {
        const number = (n) => `${letter}${String(n).padStart(3, '0')}`;
        const firstPage = Array.from({ length: 10 }, (_, n) => number(n));
        await page.open(ledger);
        await page.waitText('共 300 条');
        await page.waitText(uncounted(3));
        await showsRows([firstPage, '30', '只看这些'], 'page 1 of all 300');
        await page.click('.ant-alert-actions button');
        await showsRows([UNREADABLE_AT.map(number), '1', '显示全部'], 'the three unreadable invoices alone');
        // The table, below the figures, has come into view with its rows.
        await waitFor(() => session.execute(`return [...document.querySelectorAll('tbody tr.ant-table-row')].at(-1)
          .getBoundingClientRect().bottom <= innerHeight`), 'the filtered rows in view');
        // Every cell the line means is marked among them.
        assert.deepEqual(await session.execute(MARKED_CELLS), [['***', true], ['1.2万元', true], ['见附件', true]]);
        await page.click('.ant-alert-actions button');
        await showsRows([firstPage, '30', '只看这些'], 'all 300 again');
        assert.deepEqual(await session.execute(`return document.body.innerText.includes('共 300 条')`), true);
      });
    }
  } finally {
    await app.close();
  }
});
