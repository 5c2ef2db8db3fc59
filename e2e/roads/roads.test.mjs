// The main roads a user takes every month, end to end in the real window at its own size
// (960×640): documents dropped and picked on the upload page and recognised by the (fake)
// model service; the mailbox import from a private Dovecot reached under the provider's
// real host name; the ledgers, the VAT page and their exports against sums worked out by
// hand; a restart with the daily fetch. The roads build on one another and run in order in
// one private home. Runs inside e2e/lib/private-net.sh (see CMakeLists.txt).
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDovecot } from '../lib/dovecot.mjs';
import { encodeText, encodedWords, mail, png, scannedPdf, splitBytes, textPdf } from '../lib/documents.mjs';
import { startFakeModel } from '../lib/fake-model.mjs';
import { chooseFile, dragFiles, pageOf } from '../lib/ui.mjs';
import { displayOrSkip, launchApp, makeHome, waitFor } from '../lib/webdriver.mjs';

const pki = process.env.TAVLI_PKI;
const dragSource = process.env.MIREL_DRAG_SOURCE;
const modelPort = Number((process.env.MIREL_MODEL_HOST || 'localhost:18443').split(':')[1]);

// ---- The company, its invoices and the replies the model gives for them ----

const COMPANY = { name: '杭州小满信息技术有限公司', taxId: '91330100MA2H0XXX01' };
const pad = (n) => String(n).padStart(2, '0');
const monthOf = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}`;
const NOW = new Date();
const THIS_MONTH = monthOf(NOW);
const LAST = new Date(NOW.getFullYear(), NOW.getMonth() - 1, 1);
const LAST_MONTH = monthOf(LAST);

const seller = (name, taxId) => ({ seller_name: name, seller_tax_id: taxId, buyer_name: COMPANY.name, buyer_tax_id: COMPANY.taxId });
const sale = (buyer, taxId) => ({ seller_name: COMPANY.name, seller_tax_id: COMPANY.taxId, buyer_name: buyer, buyer_tax_id: taxId });
const item = (name, amount, rate) => ({ name, quantity: '1', unit_price: amount, amount, tax_rate: rate });

// Each invoice: the model's reply fields; `stored` is how the ledger should keep it.
const INVOICES = {
  fenced: { invoice_number: '11000001', invoice_date: `${LAST_MONTH}-15`, amount: '100.10', tax: '13.01', total: '113.11',
    ...seller('北京甲供应链有限公司', '91110000MA01AAAA1X'), remarks: '订单号 A-17', items: [{ ...item('*纸制品*打印纸', '100.10', '13%'), quantity: '2', unit_price: '50.05' }] },
  // The model copies the date the Chinese way; it is kept as YYYY-MM-DD.
  bare: { invoice_number: '11000002', invoice_date: `${LAST.getFullYear()}年${pad(LAST.getMonth() + 1)}月16日`, amount: '200.20', tax: '26.03', total: '226.23',
    ...seller('上海乙科技有限公司', '91310000MA1BBBBB2Y'), remarks: null, items: [item('*计算机配套产品*键盘', '200.20', '13%')] },
  prose: { invoice_number: '11000003', invoice_date: `${LAST_MONTH}-20`, amount: '3000.00', tax: '180.00', total: '3180.00',
    ...sale('深圳丙客户有限公司', '91440300MA5CCCCC3Z'), remarks: null, items: [item('*信息技术服务*软件开发', '3000.00', '6%')] },
  cut: { invoice_number: '11000004', invoice_date: `${LAST_MONTH}-21`, amount: '50.00', tax: '3.00', total: '53.00',
    ...seller('广州丁咨询有限公司', '91440100MA9DDDDD4A'), remarks: null, items: [item('*咨询服务*咨询费', '50.00', '6%')] },
  retry: { invoice_number: '11000005', invoice_date: `${LAST_MONTH}-22`, amount: '400.00', tax: '52.00', total: '452.00',
    ...seller('北京甲供应链有限公司', '91110000MA01AAAA1X'), remarks: null, items: [item('*纸制品*复印纸', '400.00', '13%')] },
  mail1: { invoice_number: '22000001', invoice_date: `${THIS_MONTH}-02`, amount: '1000.00', tax: '130.00', total: '1130.00',
    ...seller('上海戊贸易有限公司', '91310000MA1EEEEE5B'), remarks: null, items: [item('*五金*工具', '1000.00', '13%')] },
  mail2: { invoice_number: '22000002', invoice_date: `${THIS_MONTH}-03`, amount: '5000.00', tax: '300.00', total: '5300.00',
    ...sale('成都己科技有限公司', '91510100MA6FFFFF6C'), remarks: null, items: [item('*信息技术服务*运维服务', '5000.00', '6%')] },
  mail3: { invoice_number: '22000003', invoice_date: `${THIS_MONTH}-04`, amount: '88.50', tax: '5.31', total: '93.81',
    ...seller('北京庚餐饮有限公司', '91110000MA01GGGG7D'), remarks: null, items: [item('*餐饮服务*餐费', '88.50', '6%')] },
  daily: { invoice_number: '22000004', invoice_date: `${THIS_MONTH}-05`, amount: '10.00', tax: '0.60', total: '10.60',
    ...seller('杭州辛文具店', '92330100MA2HHHH8E'), remarks: null, items: [item('*文具*笔', '10.00', '6%')] },
};
const storedDate = (key) => (key === 'bare' ? `${LAST_MONTH}-16` : INVOICES[key].invoice_date);

// A PDF whose text layer reads like the invoice and carries the marker the fake model answers by.
const invoicePdf = (key, marker = key) => {
  const inv = INVOICES[key];
  return textPdf([`电子发票（增值税专用发票） E2E-${marker}`, `发票号码：${inv.invoice_number}`, `开票日期：${inv.invoice_date}`,
    `购买方：${inv.buyer_name}`, `销售方：${inv.seller_name}`, `合计 ¥${inv.amount} ¥${inv.tax}`, `价税合计 ¥${inv.total}`]);
};
const json = (key) => JSON.stringify(INVOICES[key], null, 2);
const REPLIES = {
  fenced: [{ content: '```json\n' + json('fenced') + '\n```' }],
  bare: [{ content: json('bare') }],
  prose: [{ content: `以下是识别结果：\n${json('prose')}\n如有疑问请核对原件。` }],
  // Cut inside the items: the fields before them are kept, the items are lost.
  cut: [{ content: json('cut').slice(0, json('cut').indexOf('"unit_price"')) }],
  retry: [{ status: 429, message: '请求过于频繁' }, { status: 429, message: '请求过于频繁' }, { content: json('retry') }],
  toolarge: [{ status: 400, message: '图片尺寸过大' }],
  expired: [{ status: 401, message: '令牌已过期或验证不正确' }],
  mail1: [{ content: json('mail1') }],
  mail2: [{ content: '```json\n' + json('mail2') + '\n```' }],
  mail3: [{ content: json('mail3') }],
  daily: [{ content: json('daily') }],
};

// ---- The mails, as Chinese mail clients send them ----

const gbk = (text) => encodeText(text, 'GBK');
const b64Word = (charset, text) => encodedWords(charset, [charset === 'GBK' ? gbk(text) : Buffer.from(text)]);
const rfc2231 = (name) => {
  const encoded = encodeURIComponent(name);
  const cut = encoded.lastIndexOf('%', encoded.length / 2);
  return `filename*0*=UTF-8''${encoded.slice(0, cut)};\r\n filename*1*=${encoded.slice(cut)}`;
};
const MAILS = {
  // A long GBK subject folded into three words (padding falls inside), an encoded sender,
  // an RFC 2231 file name in two continuations.
  mail1: {
    subject: '您收到一张上海戊贸易有限公司开具的电子发票，发票号码：22000001，请及时查收',
    from: '上海戊贸易有限公司',
    file: '上海戊贸易有限公司_电子发票_22000001.pdf',
    raw: () => mail({
      headers: [`From: ${b64Word('GBK', '上海戊贸易有限公司')} <einvoice@wu-trade.example.cn>`, 'To: test@qq.com',
        `Subject: ${encodedWords('GBK', splitBytes(gbk(MAILS.mail1.subject), 3))}`, 'Date: ' + NOW.toUTCString(),
        'Message-ID: <e2e-mail1@wu-trade.example.cn>'],
      attachments: [{ headers: `Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n ${rfc2231(MAILS.mail1.file)}`,
        bytes: invoicePdf('mail1') }],
    }),
  },
  // A UTF-8 subject whose character falls across two words; the sender's name encoded inside
  // quotes; the PDF typed application/octet-stream with an encoded name.
  mail2: {
    subject: '【电子发票】成都己科技有限公司 22000002',
    from: '成都己科技有限公司',
    file: '增值税电子普通发票22000002.pdf',
    raw: () => mail({
      headers: [`From: "${b64Word('UTF-8', '成都己科技有限公司')}" <billing@ji-tech.example.cn>`, 'To: test@qq.com',
        `Subject: ${encodedWords('UTF-8', splitBytes(Buffer.from(MAILS.mail2.subject), 2))}`, 'Date: ' + NOW.toUTCString(),
        'Message-ID: <e2e-mail2@ji-tech.example.cn>'],
      attachments: [{ headers: `Content-Type: application/octet-stream; name="${b64Word('UTF-8', MAILS.mail2.file)}"\r\n` +
        `Content-Disposition: attachment; filename="${b64Word('UTF-8', MAILS.mail2.file)}"`, bytes: invoicePdf('mail2') }],
    }),
  },
  // A photographed invoice.
  mail3: {
    subject: '餐饮发票',
    from: 'fp@geng.example.cn',
    file: 'invoice_22000003.png',
    raw: () => mail({
      headers: ['From: fp@geng.example.cn', 'To: test@qq.com', 'Subject: =?utf-8?Q?=E9=A4=90=E9=A5=AE=E5=8F=91=E7=A5=A8?=',
        'Date: ' + NOW.toUTCString(), 'Message-ID: <e2e-mail3@geng.example.cn>'],
      attachments: [{ headers: 'Content-Type: image/png; name="invoice_22000003.png"\r\nContent-Disposition: attachment; ' +
        'filename="invoice_22000003.png"', bytes: png('E2E-mail3') }],
    }),
  },
  daily: {
    file: '22000004.pdf',
    raw: () => mail({
      headers: ['From: shop@xin.example.cn', 'To: test@qq.com', `Subject: ${b64Word('GBK', '电子发票 22000004')}`,
        'Date: ' + NOW.toUTCString(), 'Message-ID: <e2e-daily@xin.example.cn>'],
      attachments: [{ headers: 'Content-Type: application/pdf; name="22000004.pdf"', bytes: invoicePdf('daily') }],
    }),
  },
};
// Mails the search must leave out: older than 30 days, and not about an invoice.
const OLD_MAIL = mail({
  headers: ['From: old@example.cn', 'To: test@qq.com', `Subject: ${b64Word('GBK', '上季度电子发票')}`, 'Message-ID: <e2e-old@example.cn>'],
  attachments: [{ headers: 'Content-Type: application/pdf; name="old-invoice.pdf"', bytes: invoicePdf('fenced') }],
});
const OTHER_MAIL = mail({
  headers: ['From: friend@example.cn', 'To: test@qq.com', `Subject: ${b64Word('UTF-8', '周末聚餐通知')}`, 'Message-ID: <e2e-other@example.cn>'],
  attachments: [{ headers: 'Content-Type: application/pdf; name="menu.pdf"', bytes: textPdf(['菜单 menu']) }],
});

// ---- The world the roads share ----

const home = makeHome('tavli-e2e-roads-');
const docs = join(home.dir, 'docs');
const desktop = join(home.dir, 'Desktop');
const outDir = join(desktop, 'Mirel-Output');
const dataDir = join(home.env.XDG_DATA_HOME, 'com.tavlivat.desktop');
let model;
let imap;
let app;
let page;
const timings = {};

const DOCS = ['fenced.pdf', 'bare.pdf', 'prose.png', 'cut.pdf', 'retry.pdf', 'toolarge.png', 'expired.pdf', 'scan.pdf'];

before(async () => {
  if (!process.env.DISPLAY || !pki) return;
  mkdirSync(docs, { recursive: true });
  mkdirSync(desktop, { recursive: true });
  for (const key of ['fenced', 'bare', 'cut', 'retry']) writeFileSync(join(docs, `${key}.pdf`), invoicePdf(key));
  writeFileSync(join(docs, 'expired.pdf'), invoicePdf('fenced', 'expired'));
  writeFileSync(join(docs, 'prose.png'), png('E2E-prose'));
  writeFileSync(join(docs, 'toolarge.png'), png('E2E-toolarge'));
  writeFileSync(join(docs, 'scan.pdf'), scannedPdf());
  copyFileSync(join(docs, 'fenced.pdf'), join(docs, 'fenced-copy.pdf')); // the same invoice twice

  model = await startFakeModel({ pki, port: modelPort });
  await model.answer(Object.entries(REPLIES).map(([key, replies]) => ({ match: `E2E-${key}`, replies })));
  imap = await startDovecot({ pki, port: 993 });
  imap.deliver(OLD_MAIL, { ageDays: 40 });
  imap.deliver(MAILS.mail1.raw(), { ageDays: 3 });
  imap.deliver(OTHER_MAIL, { ageDays: 2 });
  imap.deliver(MAILS.mail2.raw(), { ageDays: 2 });
  imap.deliver(MAILS.mail3.raw(), { ageDays: 1 });
});

after(async () => {
  if (app) await app.close();
  await model?.stop();
  await imap?.stop();
  if (Object.keys(timings).length) console.log(`# road times (s): ${JSON.stringify(timings)}`);
});

function skipWithoutWorld(t) {
  if (!displayOrSkip(t)) return false;
  if (!pki) {
    t.skip('the roads run inside e2e/lib/private-net.sh (no TAVLI_PKI)');
    return false;
  }
  return true;
}

// Starts the app on the shared home and checks the window's own size.
async function start() {
  app = await launchApp({ home });
  page = pageOf(app.session);
  // The session may first show an empty document: wait for the app's own page.
  await waitFor(() => page.run(`return document.title.startsWith('Tavli增值税') && document.readyState === 'complete'`)
    .catch(() => false), 'the application page');
  await page.watchNotices();
  assert.deepEqual(await page.run('return [innerWidth, innerHeight]'), [960, 640]);
  return page;
}

// The rows of the antd table inside the scope, as objects keyed by the column titles.
const tableRows = (scope) =>
  page.run(`const table = document.querySelector(arguments[0] + ' .ant-table');
    if (!table) return [];
    const titles = [...table.querySelectorAll('thead th')].map((th) => th.textContent.trim());
    return [...table.querySelectorAll('tbody tr.ant-table-row')].map((tr) =>
      Object.fromEntries([...tr.children].map((td, i) => [titles[i] ?? i, td.textContent.trim()])));`, scope);
// The statistic cards on the page: title → shown value.
const statistics = () =>
  page.run(`return Object.fromEntries([...document.querySelectorAll('.ant-statistic')].map((s) =>
    [s.querySelector('.ant-statistic-title').textContent.trim(), s.querySelector('.ant-statistic-content').textContent.trim()]))`);

const menuAndPage = ['.ant-menu-item'];

test('road 1: documents dropped and picked are recognised, with honest statuses and notices', { timeout: 240000 }, async (t) => {
  if (!skipWithoutWorld(t)) return;
  const began = Date.now();
  await start();
  // The first-run guide, stepped through to its end.
  await page.waitText('欢迎使用 Tavli增值税');
  for (let i = 0; i < 3; i++) await page.clickText('.ant-modal button', '下一步');
  await page.clickText('.ant-modal button', '开始使用');
  await waitFor(async () => !(await page.text()).includes('专为一人公司设计'), 'the guide to close');

  // Settings: the API key and the company.
  await page.open('设置');
  const typeInto = (placeholder, text) => page.type(`[role=tabpanel][aria-hidden='false'] input[placeholder='${placeholder}']`, text);
  await typeInto('请输入智谱 API Key', 'sk-e2e-roads');
  await page.clickText("[role=tabpanel][aria-hidden='false'] button", '保存');
  await page.clickText('[role=tab]', '公司信息');
  await typeInto('XX科技有限公司', COMPANY.name);
  await typeInto('纳税人识别号', COMPANY.taxId);
  await page.clickText("[role=tabpanel][aria-hidden='false'] button", '保存');
  await page.waitText('已保存');

  // The upload page: eight documents dragged in one drag, the ninth picked in the chooser.
  await page.open('上传发票');
  await page.assertReachable([...menuAndPage, '.upload-drop-zone']);
  await dragFiles(page, dragSource, DOCS.map((d) => join(docs, d)), '.upload-drop-zone');
  await page.waitText('开始识别 (8 个文件)');
  await chooseFile(page, '.upload-drop-zone', join(docs, 'fenced-copy.pdf'));
  await page.waitText('开始识别 (9 个文件)');
  assert.match(await page.text(), new RegExp([...DOCS, 'fenced-copy.pdf'].map((d) => d.replace('.', '\\.')).join('[\\s\\S]*')));
  await page.assertReachable(['button.ant-btn-primary']);
  await page.clearNotices();
  await page.clickText('button', '开始识别 (9 个文件)');

  // Each document's outcome, then the run's.
  const expected = [
    'fenced.pdf 识别成功', 'bare.pdf 识别成功', 'prose.png 识别成功', 'cut.pdf 识别成功',
    'toolarge.png: 图片太大或格式不支持', 'expired.pdf 识别失败: [401] 令牌已过期或验证不正确', 'scan.pdf 无法提取文本',
    '11000001 已存在，跳过', 'retry.pdf 识别成功', '成功识别 5 张，跳过重复 1 张',
  ];
  for (const text of expected) await page.waitNotice(text, 90000);
  const notices = await page.notices();
  assert.equal(notices.at(-1), '成功识别 5 张，跳过重复 1 张');
  assert.equal(notices.length, expected.length, notices.join(' | '));
  await page.waitText('开始识别 (0 个文件)');

  // The result cards, one per stored invoice.
  const cards = await page.run(`return [...document.querySelectorAll('.ant-card')].filter((c) => c.querySelector('.ant-descriptions'))
    .map((c) => Object.fromEntries([...c.querySelectorAll('.ant-descriptions-item')].map((i) =>
      [i.querySelector('.ant-descriptions-item-label').textContent, i.querySelector('.ant-descriptions-item-content').textContent])))`);
  const card = (key, file) => {
    const inv = INVOICES[key];
    return { 发票号码: inv.invoice_number, 开票日期: storedDate(key), 金额: inv.amount, 税额: inv.tax, 价税合计: inv.total,
      销方: inv.seller_name, 购方: inv.buyer_name, 文件: file };
  };
  assert.deepEqual(
    [...cards].sort((a, b) => a.发票号码.localeCompare(b.发票号码)),
    [card('fenced', 'fenced.pdf'), card('bare', 'bare.pdf'), card('prose', 'prose.png'), card('cut', 'cut.pdf'), card('retry', 'retry.pdf')],
  );
  const text = await page.text();
  assert.match(text, /商品明细: \*纸制品\*打印纸/);
  assert.match(text, /商品明细: \*信息技术服务\*软件开发/);

  // The model saw each readable document once in selection order, paced; the scan not at all.
  const requests = await model.requests();
  const firsts = requests.filter((r, i) => requests.findIndex((q) => q.match === r.match) === i);
  assert.deepEqual(firsts.map((r) => r.match),
    ['E2E-fenced', 'E2E-bare', 'E2E-prose', 'E2E-cut', 'E2E-retry', 'E2E-toolarge', 'E2E-expired', 'E2E-fenced']
      .filter((m, i, all) => all.indexOf(m) === i));
  const copyRequest = requests.filter((r) => r.match === 'E2E-fenced')[1];
  assert.ok(copyRequest, 'the copy of the first invoice is asked for as well');
  const grants = [...firsts, copyRequest].map((r) => r.at);
  // Grants are at least 3 s apart (rate 1); a little slack for the reading between grant and request.
  for (let i = 1; i < grants.length; i++) assert.ok(grants[i] - grants[i - 1] >= 2500, `request ${i} came ${grants[i] - grants[i - 1]} ms after the one before`);
  assert.equal(requests.filter((r) => r.match === 'E2E-retry').length, 3);
  const models = Object.fromEntries(firsts.map((r) => [r.match, JSON.parse(r.body).model]));
  assert.equal(models['E2E-fenced'], 'glm-4.7-flash');
  assert.equal(models['E2E-prose'], 'glm-4.6v-flash');

  // The file list: one row per document with its status and error text.
  await page.open('发票文件列表');
  await page.waitText('共 9 个文件');
  const rows = Object.fromEntries((await tableRows('body')).map((r) => [r['文件名'], [r['状态'], r['错误信息']]]));
  assert.deepEqual(rows, {
    'fenced.pdf': ['成功', '-'], 'bare.pdf': ['成功', '-'], 'prose.png': ['成功', '-'], 'cut.pdf': ['成功', '-'],
    'retry.pdf': ['成功', '-'], 'toolarge.png': ['失败', '[400] 图片尺寸过大'],
    'expired.pdf': ['失败', '[401] 令牌已过期或验证不正确'], 'scan.pdf': ['失败', '文件无法提取文本（可能是扫描件）'],
    'fenced-copy.pdf': ['成功', '-'],
  });
  await page.assertReachable([...menuAndPage, 'table button', '.ant-table-thead th']);
  timings.upload = Math.round((Date.now() - began) / 1000);
});
