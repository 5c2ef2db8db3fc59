// Two roads beside the main ones, in a home of their own: the file list stays usable while
// an upload run waits for the (fake) model service, and a user who moves between two
// accounts of the private Dovecot and back pays no second model request and stores no
// invoice twice. Runs inside e2e/lib/private-net.sh (see CMakeLists.txt).
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDovecot } from '../lib/dovecot.mjs';
import { mail, textPdf } from '../lib/documents.mjs';
import { startFakeModel } from '../lib/fake-model.mjs';
import { dragFiles, openApp, storedRecords, worldOrSkip } from '../lib/ui.mjs';
import { makeHome, waitFor } from '../lib/webdriver.mjs';

const pki = process.env.TAVLI_PKI;
const dragSource = process.env.MIREL_DRAG_SOURCE;
const modelPort = Number((process.env.MIREL_MODEL_HOST || 'localhost:18443').split(':')[1]);

const reply = (marker, number) => JSON.stringify({
  invoice_number: number, invoice_date: '2026-01-05', amount: '100.00', tax: '6.00', total: '106.00',
  seller_name: `供应商${marker}`, seller_tax_id: '91110000MA01AAAA1X', buyer_name: '买方', buyer_tax_id: '91330100MA2H0XXX01',
  remarks: null, items: [],
});
const REPLIES = {
  // Fails on the upload, succeeds when recognised again from the file list.
  spare: [{ status: 500, message: '服务暂时不可用' }, { content: reply('spare', '33000001') }],
  // Answers only once the test releases it.
  held: [{ hold: true, content: reply('held', '33000002') }],
  // An invoice without a number: nothing but the processed key keeps it from being stored twice.
  nonum: [{ content: reply('nonum', null) }],
  bee: [{ content: reply('bee', '33000003') }],
};
const pdf = (marker) => textPdf([`电子发票 E2E-${marker}`, '价税合计 ¥106.00 发票号码 发票代码']);
const invoiceMail = (marker, to) => mail({
  headers: ['From: fp@example.cn', `To: ${to}@qq.com`, `Subject: =?UTF-8?B?${Buffer.from(`电子发票 ${marker}`).toString('base64')}?=`, `Date: ${new Date().toUTCString()}`,
    `Message-ID: <e2e-${marker}@example.cn>`],
  attachments: [{ headers: `Content-Type: application/pdf; name="${marker}.pdf"`, bytes: pdf(marker) }],
});

const home = makeHome('tavli-e2e-busy-');
const docs = join(home.dir, 'docs');
const dataDir = join(home.env.XDG_DATA_HOME, 'com.tavlivat.desktop');
const B = { user: 'other', password: 'pw-other' };
let model;
let imap;
let app;
let page;

before(async () => {
  if (!process.env.DISPLAY || !pki) return;
  mkdirSync(docs, { recursive: true });
  for (const key of ['spare', 'held']) writeFileSync(join(docs, `${key}.pdf`), pdf(key));
  model = await startFakeModel({ pki, port: modelPort });
  await model.answer(Object.entries(REPLIES).map(([key, replies]) => ({ match: `E2E-${key}`, replies })));
  imap = await startDovecot({ pki, port: 993, others: { [B.user]: B.password } });
  // The first message of each mailbox: both have UID 1.
  imap.deliver(invoiceMail('nonum', imap.user), { ageDays: 1 });
  imap.deliver(invoiceMail('bee', B.user), { ageDays: 1, to: B.user });
});

after(async () => {
  if (app) await app.close();
  await model?.stop();
  await imap?.stop();
});

async function start() {
  ({ app, page } = await openApp(home));
}

async function restart() {
  assert.equal(await app.close(), 0);
  app = undefined;
  await start();
}

const toolbar = () =>
  page.run(`return [...document.querySelectorAll('button')].filter((b) => /全选待处理|批量识别|清空全部/.test(b.textContent))
    .map((b) => [b.textContent.replace(/\\s/g, ''), b.disabled, b.classList.contains('ant-btn-loading')])`);
const invoices = () => storedRecords(app, 'db_get_invoices');

test('an upload run held by the model service locks only its own row of the file list', { timeout: 180000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  await start();
  await page.waitText('欢迎使用 Tavli增值税');
  for (let i = 0; i < 3; i++) await page.clickText('.ant-modal button', '下一步');
  await page.clickText('.ant-modal button', '开始使用');
  await page.open('设置');
  await page.type("[role=tabpanel][aria-hidden='false'] input[placeholder='请输入智谱 API Key']", 'sk-e2e-busy');
  await page.clickText("[role=tabpanel][aria-hidden='false'] button", '保存');

  await page.open('上传发票');
  await dragFiles(page, dragSource, [join(docs, 'spare.pdf'), join(docs, 'held.pdf')], '.upload-drop-zone');
  await page.waitText('开始识别 (2 个文件)');
  await page.clearNotices();
  await page.clickText('button', '开始识别 (2 个文件)');
  await page.waitNotice('spare.pdf 识别失败: [500] 服务暂时不可用', 30000);
  await waitFor(async () => (await model.requests()).some((r) => r.match === 'E2E-held'), 'the held request', 30000);

  // The held row is busy and cannot be deleted; the other row and the toolbar stay usable.
  await page.open('发票文件列表');
  await page.waitText('共 2 个文件');
  assert.deepEqual(await page.fileRow('held.pdf'), { status: '处理中', ticked: false, tickable: false, buttons: [['删除', true, false]] });
  assert.deepEqual(await page.fileRow('spare.pdf'),
    { status: '失败', ticked: false, tickable: true, buttons: [['识别', false, false], ['删除', false, false]] });
  assert.deepEqual(await toolbar(), [['全选待处理', false, false], ['批量识别(0)', true, false], ['清空全部', false, false]]);

  await page.clickText('button', '全选待处理');
  await waitFor(async () => (await page.fileRow('spare.pdf')).ticked, 'the failed row ticked');
  assert.equal((await page.fileRow('held.pdf')).ticked, false);
  await page.clickText('button', '批量识别 (1)');
  await page.waitNotice('spare.pdf 识别成功', 30000);
  await waitFor(async () => (await page.fileRow('spare.pdf')).status === '成功', 'the failed row recognised again');
  assert.equal((await page.fileRow('held.pdf')).status, '处理中');
  await waitFor(async () => (await toolbar()).every(([, , loading]) => !loading), 'the batch to end');

  // Clearing keeps the row the upload run holds, and says so.
  await page.clickText('button', '清空全部');
  await page.clickText('.ant-popconfirm button', '确认');
  await page.waitNotice('已清空 1 个文件，1 个正在识别的文件已保留');
  await page.waitText('共 1 个文件');

  // Once the model answers, the held row ends with its run's outcome.
  await model.release();
  await page.waitNotice('held.pdf 识别成功', 30000);
  await waitFor(async () => (await page.fileRow('held.pdf'))?.status === '成功', 'the held row to succeed');
  assert.deepEqual((await invoices()).map((i) => i.invoiceNumber).sort(), ['33000001', '33000002']);
  assert.equal((await model.requests()).filter((r) => r.match === 'E2E-held').length, 1);
});

async function searchAs(account, password, notice) {
  await page.retype("input[placeholder='邮箱地址']", account);
  await page.retype("input[placeholder='QQ邮箱请使用授权码']", password);
  await page.clearNotices();
  await page.clickText('button', '获取邮件');
  await page.waitNotice(notice, 30000);
}

const noNumber = async () => (await invoices()).filter((i) => !i.invoiceNumber).length;
const nonumRequests = async () => (await model.requests()).filter((r) => r.match === 'E2E-nonum').length;

test('mailbox A, then B, then A again: A keeps its processed keys, so nothing is asked or stored twice', { timeout: 180000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  assert.ok(app, 'the road before left the window open');
  // Mailbox A configured; the next start's daily fetch imports its invoice without a number.
  await page.open('邮箱采集');
  await page.retype("input[placeholder='邮箱地址']", imap.user);
  await page.retype("input[placeholder='QQ邮箱请使用授权码']", imap.password);
  await restart();
  await waitFor(async () => (await noNumber()) === 1, 'the daily fetch to store the invoice', 60000);
  await waitFor(async () => (await app.invoke('db_get_mailbox_processed', { mailbox: `qq:${imap.user}` })).value !== '[]',
    'the daily fetch to record its key', 30000);
  assert.equal(await nonumRequests(), 1);

  await page.open('邮箱采集');
  await searchAs(imap.user, imap.password, '找到 1 封邮件，0 个新附件');
  // B's first attachment has the same UID and index as A's, and is new all the same.
  await searchAs(B.user, B.password, '找到 1 封邮件，1 个新附件');
  await searchAs(imap.user, imap.password, '找到 1 封邮件，0 个新附件');
  await page.waitText('已识别');

  // Another day's first start fetches from A again and finds nothing new.
  assert.equal(await app.close(), 0);
  app = undefined;
  const settingsFile = join(dataDir, 'settings.json');
  writeFileSync(settingsFile, JSON.stringify({ ...JSON.parse(readFileSync(settingsFile, 'utf8')), lastAutoFetchDate: '2000-01-01' }));
  const logins = imap.logins();
  await start();
  await waitFor(() => imap.logins() > logins, 'the daily fetch to log in', 30000);
  // Time for a download and a request the fetch must not make.
  await sleep(5000);
  assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).lastAutoFetchDate, new Date().toISOString().slice(0, 10));
  assert.equal(await nonumRequests(), 1);
  assert.equal(await noNumber(), 1);
  assert.equal((await model.requests()).filter((r) => r.match === 'E2E-bee').length, 0);
});
