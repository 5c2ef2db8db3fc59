// Three roads where the page must tell what is really so, in a home of their own: a row
// that a closed app left "处理中" is free again after the restart; a mailbox list found
// under one account goes when the account changes; a clear whose command fails says so and
// keeps the rows. Runs inside e2e/lib/private-net.sh (see CMakeLists.txt).
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, after, test } from 'node:test';
import { startDovecot } from '../lib/dovecot.mjs';
import { mail, textPdf } from '../lib/documents.mjs';
import { startFakeModel } from '../lib/fake-model.mjs';
import { openApp, storedRecords, worldOrSkip } from '../lib/ui.mjs';
import { makeHome, waitFor } from '../lib/webdriver.mjs';

const pki = process.env.TAVLI_PKI;
const modelPort = Number((process.env.MIREL_MODEL_HOST || 'localhost:18443').split(':')[1]);

const REPLY = JSON.stringify({
  invoice_number: '44000001', invoice_date: '2026-02-03', amount: '100.00', tax: '6.00', total: '106.00',
  seller_name: '留存供应商', seller_tax_id: '91110000MA01BBBB1X', buyer_name: '买方', buyer_tax_id: null, remarks: null, items: [],
});
const pdf = (marker) => textPdf([`电子发票 E2E-${marker}`, '价税合计 ¥106.00 发票号码 发票代码']);

const home = makeHome('tavli-e2e-truth-');
const docs = join(home.dir, 'docs');
const attachments = join(home.env.XDG_DATA_HOME, 'com.tavlivat.desktop', 'attachments');
const leftPdf = join(docs, 'left.pdf');
const B = { user: 'other', password: 'pw-other' };
let model;
let imap;
let app;
let page;

before(async () => {
  if (!process.env.DISPLAY || !pki) return;
  mkdirSync(docs, { recursive: true });
  writeFileSync(leftPdf, pdf('left'));
  model = await startFakeModel({ pki, port: modelPort });
  // The first request is held until the app has been closed under it.
  await model.answer([{ match: 'E2E-left', replies: [{ hold: true, content: REPLY }, { content: REPLY }] }]);
  imap = await startDovecot({ pki, port: 993, others: { [B.user]: B.password } });
  imap.deliver(mail({
    headers: ['From: fp@example.cn', `To: ${imap.user}@qq.com`, 'Subject: invoice A', `Date: ${new Date().toUTCString()}`,
      'Message-ID: <e2e-mail-a@example.cn>'],
    attachments: [{ headers: 'Content-Type: application/pdf; name="mail-a.pdf"', bytes: pdf('mail-a') }],
  }), { ageDays: 1 });
});

after(async () => {
  if (app) await app.close();
  await model?.stop();
  await imap?.stop();
});

const KEY_FIELD = "[role=tabpanel][aria-hidden='false'] input[placeholder='请输入智谱 API Key']";

async function restart() {
  if (app) assert.equal(await app.close(), 0);
  ({ app, page } = await openApp(home));
}

/** Restarts, and waits until the stored API key has reached the settings page. */
async function restartWithKey() {
  await restart();
  await page.open('设置');
  await waitFor(() => page.run('return document.querySelector(arguments[0])?.value === arguments[1]', KEY_FIELD, 'sk-e2e-truth'),
    'the stored API key');
}

const storedFiles = () => storedRecords(app, 'db_get_invoice_files');
const storedInvoices = () => storedRecords(app, 'db_get_invoices');

test('a row left "处理中" by an app closed during its run is "待处理" after the restart, and can be recognised', { timeout: 180000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  await restart();
  await page.waitText('欢迎使用 Tavli增值税');
  for (let i = 0; i < 3; i++) await page.clickText('.ant-modal button', '下一步');
  await page.clickText('.ant-modal button', '开始使用');
  await page.open('设置');
  await page.type(KEY_FIELD, 'sk-e2e-truth');
  await page.clickText("[role=tabpanel][aria-hidden='false'] button", '保存');
  await waitFor(async () => (await app.invoke('read_secret', { name: 'apiKey' })).value === 'sk-e2e-truth', 'the key stored');

  // A pending row, recognised from the file list; the model holds its answer.
  const createdAt = Date.now();
  const row = { id: 'left-1', filePath: leftPdf, fileName: 'left.pdf', fileSize: statSync(leftPdf).size, status: 'pending',
    errorMessage: null, createdAt, updatedAt: createdAt };
  assert.ok((await app.invoke('db_save_invoice_file', { file: JSON.stringify(row) })).ok);
  await restartWithKey();
  await page.open('发票文件列表');
  await waitFor(async () => (await page.fileRow('left.pdf'))?.status === '待处理', 'the pending row');
  await page.clickText('button', '识别');
  await waitFor(async () => (await model.requests()).some((r) => r.match === 'E2E-left'), 'the held request', 30000);
  assert.equal((await page.fileRow('left.pdf')).status, '处理中');
  const [left] = await storedFiles();
  assert.equal(left.status, 'processing');

  // Closed under the run: at the next start the row is free again, nothing else of it changed.
  await restartWithKey();
  await page.open('发票文件列表');
  await waitFor(async () => (await page.fileRow('left.pdf'))?.status === '待处理', 'the row left processing to be pending');
  assert.deepEqual(await page.fileRow('left.pdf'), { status: '待处理', ticked: false, tickable: true, buttons: [['识别', false, false], ['删除', false, false]] });
  assert.deepEqual(await storedFiles(), [{ ...left, status: 'pending' }]);
  await page.clickText('button', '全选待处理');
  await page.waitText('批量识别 (1)');

  await page.clickText('button', '识别');
  await page.waitNotice('left.pdf 识别成功', 30000);
  await waitFor(async () => (await page.fileRow('left.pdf')).status === '成功', 'the row recognised');
  assert.deepEqual((await storedInvoices()).map((i) => i.invoiceNumber), ['44000001']);
});

test('a list found under mailbox A is hidden while another account is set, nothing of it is downloaded, and it is back with A', { timeout: 120000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  assert.ok(app, 'the road before left the window open');
  await page.open('邮箱采集');
  await page.retype("input[placeholder='邮箱地址']", imap.user);
  await page.retype("input[placeholder='QQ邮箱请使用授权码']", imap.password);
  await page.clearNotices();
  await page.clickText('button', '获取邮件');
  await page.waitNotice('找到 1 封邮件，1 个新附件', 30000);
  await page.run(`[...document.querySelectorAll('.ant-tag')].find((t) => t.textContent.includes('mail-a.pdf')).click()`);
  await page.waitText('下载附件 (1)');
  const logins = imap.logins();

  // Another account, on the settings page; the mailbox page then shows no list of A.
  await page.open('设置');
  await page.clickText('[role=tab]', '邮箱配置');
  await page.retype("[role=tabpanel][aria-hidden='false'] input[placeholder='example@qq.com']", B.user);
  await page.open('邮箱采集');
  await page.waitText('邮箱账号已更改，请重新获取邮件');
  // The page itself, without the notices above it.
  const text = await page.run("return document.querySelector('.app-content').innerText");
  for (const gone of ['mail-a.pdf', '1 封邮件', '下载附件']) assert.ok(!text.includes(gone), `"${gone}" still shown`);
  assert.equal(imap.logins(), logins);
  assert.deepEqual(existsSync(attachments) ? readdirSync(attachments) : [], []);

  // Typed back, letter by letter through other mailboxes, A's list is shown again with its selection.
  await page.retype("input[placeholder='邮箱地址']", imap.user);
  await page.waitText('下载附件 (1)');
  const again = await page.run("return document.querySelector('.app-content').innerText");
  for (const shown of ['mail-a.pdf', '1 封邮件']) assert.ok(again.includes(shown), `"${shown}" not shown again`);
  assert.ok(!again.includes('邮箱账号已更改'));
  assert.equal(imap.logins(), logins);
});

// Makes the page's commands of these names fail as the database would, through the bridge.
const failCommands = (names) =>
  page.run(`const proto = Object.getPrototypeOf(window.webkit.messageHandlers.tavli);
    if (!window.__failing) {
      window.__failing = new Set();
      const post = proto.postMessage;
      proto.postMessage = function (message) {
        return window.__failing.has(message?.cmd) ? Promise.reject('database is locked') : post.call(this, message);
      };
    }
    window.__failing = new Set(arguments[0]);`, names);

test('a clear whose command fails says why and keeps the rows; once it succeeds they go', { timeout: 120000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  assert.ok(app, 'the roads before left the window open');
  await failCommands(['db_clear_invoices', 'db_delete_invoice_file']);

  await page.open('采购发票明细表');
  await page.waitText('共 1 条');
  await page.clearNotices();
  await page.clickText('button', '清空');
  await page.clickText('.ant-popconfirm button', '确认');
  await page.waitNotice('清空失败: database is locked');
  await page.waitText('共 1 条');
  assert.ok(!(await page.notices()).includes('已清空全部发票'));
  assert.equal((await storedInvoices()).length, 1);

  await page.open('发票文件列表');
  await page.clickText('button', '清空全部');
  await page.clickText('.ant-popconfirm button', '确认');
  await page.waitNotice('1 个文件删除失败: database is locked');
  assert.equal((await page.fileRow('left.pdf')).status, '成功');
  assert.equal((await storedFiles()).length, 1);

  await failCommands([]);
  await page.open('采购发票明细表');
  await page.clickText('button', '清空');
  await page.clickText('.ant-popconfirm button', '确认');
  await page.waitNotice('已清空全部发票');
  await page.waitText('共 0 条');
  assert.deepEqual(await storedInvoices(), []);
});
