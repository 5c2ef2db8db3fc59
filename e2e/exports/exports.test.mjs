// The exports through the real window: invoices stored in the database show in the
// purchase ledger and the VAT page, and both exports land in Mirel-Output on the desktop.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { clickByText, displayOrSkip, launchApp, waitFor } from '../lib/webdriver.mjs';

const pad = (n) => String(n).padStart(2, '0');
const month = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}`;

test('the ledger and the declaration are exported into the desktop folder', { timeout: 120000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  try {
    const { session } = app;
    await session.waitForLoad();
    mkdirSync(join(app.home.dir, 'Desktop'), { recursive: true });
    // The first-run guide must not cover the window.
    await session.execute(`localStorage.setItem('tavli-welcome-shown', 'true')`);

    const now = new Date();
    const thisMonth = `${month(now)}-01`;
    const rows = [
      { id: 'p1', invoiceNumber: 'P-001', invoiceType: 'purchase', invoiceDate: thisMonth, amount: '100', tax: '13',
        total: '113', sellerName: '供应商"甲"', buyerName: '我司', source: 'email',
        items: JSON.stringify([{ name: '纸', quantity: 2, amount: '100', tax_rate: '13%' }]), remarks: '备注, 一' },
      { id: 's1', invoiceNumber: 'S-001', invoiceType: 'sale', invoiceDate: thisMonth, amount: '1000', tax: '60',
        total: '1060', sellerName: '我司', buyerName: '客户', source: 'upload', items: '[]' },
    ];
    for (const row of rows) {
      const reply = await app.invoke('db_insert_invoice', { invoice: JSON.stringify({ recognizedAt: Date.now(), ...row }) });
      assert.deepEqual(reply, { ok: true, value: true });
    }
    await session.execute('location.reload()');
    await session.waitForLoad();

    const outDir = join(app.home.dir, 'Desktop', 'Mirel-Output');
    const messages = () => session.execute(`return [...document.querySelectorAll('.ant-message-notice')].map((e) => e.textContent).join('|')`);

    // Purchase ledger: one invoice, exported with a byte-order mark and every cell quoted.
    await waitFor(() => clickByText(session, '.ant-menu-item', '采购发票明细表'), 'the purchase menu entry');
    await waitFor(async () => (await session.execute(`return document.body.textContent.includes('共 1 条')`)), 'the ledger');
    assert.equal(await clickByText(session, 'button', '导出CSV'), true);
    const ledgerFile = join(outDir, `采购发票明细表_${now.toISOString().slice(0, 10)}.csv`);
    await waitFor(() => existsSync(ledgerFile) && readFileSync(ledgerFile).length > 0, 'the ledger file');
    const ledger = readFileSync(ledgerFile);
    assert.deepEqual([...ledger.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal(
      ledger.toString('utf8').slice(1).split('\n')[1],
      `"P-001","${thisMonth}","100","13","113","供应商""甲""","","我司","","纸x2(100)","备注, 一","邮箱"`,
    );
    await waitFor(async () => (await messages()).includes(`已导出到 ${ledgerFile}`), 'the export notice');

    // VAT page: the declaration of the default twelve months.
    assert.equal(await clickByText(session, '.ant-menu-item', '增值税管理'), true);
    assert.equal(await waitFor(() => clickByText(session, 'button', '导出申报表'), 'the declaration button'), true);
    const first = new Date(now.getFullYear(), now.getMonth() - 11, 1);
    const vatFile = join(outDir, `增值税申报表_${month(first)}_${month(now)}.csv`);
    await waitFor(() => existsSync(vatFile) && readFileSync(vatFile).length > 0, 'the declaration file');
    const lines = readFileSync(vatFile, 'utf8').split('\n');
    assert.equal(lines[0], '增值税纳税申报表');
    assert.deepEqual(lines.slice(6, 8), ['  销售额,1000.00', '  销项税额,60.00']);
    assert.deepEqual(lines.slice(14, 16), ['  应交增值税,47.00', '  税负率,4.70%']);
    assert.deepEqual(lines.slice(18), ['  13%税率: 销项0.00 - 进项13.00 = 应交-13.00', '  未知税率: 销项60.00 - 进项0.00 = 应交60.00']);
  } finally {
    await app.close();
  }
});
