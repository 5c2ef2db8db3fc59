// The main roads a user takes every month, end to end in the real window at its own size
// (960×640): documents dropped and picked on the upload page and recognised by the (fake)
// model service; the mailbox import from a private Dovecot reached under the provider's
// real host name; the ledgers, the VAT page and their exports against sums worked out by
// hand; a restart with the daily fetch. The roads build on one another and run in order in
// one private home. Runs inside e2e/lib/private-net.sh (see CMakeLists.txt).
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDovecot } from '../lib/dovecot.mjs';
import { encodeText, encodedWords, mail, png, scannedPdf, splitBytes, textPdf } from '../lib/documents.mjs';
import { startFakeModel } from '../lib/fake-model.mjs';
import { chooseFile, dragFiles, openApp, worldOrSkip } from '../lib/ui.mjs';
import { makeHome, waitFor } from '../lib/webdriver.mjs';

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

// Each invoice as the model reads it (the fields of its reply).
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
  // A long GBK subject folded into three padded words with a character split between two,
  // an encoded sender, an RFC 2231 file name in two continuations.
  mail1: {
    subject: '您收到一张上海戊贸易有限公司开具的电子发票，发票号码：22000001，请及时查收',
    from: 'einvoice@wu-trade.example.cn',
    file: '上海戊贸易有限公司_电子发票_22000001.pdf',
    raw: () => mail({
      headers: [`From: ${b64Word('GBK', '上海戊贸易有限公司')} <einvoice@wu-trade.example.cn>`, 'To: test@qq.com',
        `Subject: ${encodedWords('GBK', splitBytes(gbk(MAILS.mail1.subject), 3))}`, 'Date: ' + NOW.toUTCString(),
        'Message-ID: <e2e-mail1@wu-trade.example.cn>'],
      attachments: [{ headers: `Content-Type: application/pdf\r\nContent-Disposition: attachment;\r\n ${rfc2231(MAILS.mail1.file)}`,
        bytes: invoicePdf('mail1') }],
    }),
  },
  // A UTF-8 subject whose characters fall across words; the sender's name encoded inside
  // quotes; the PDF typed application/octet-stream with an encoded name.
  mail2: {
    subject: '【电子发票】成都己科技有限公司 22000002',
    from: 'billing@ji-tech.example.cn',
    file: '增值税电子普通发票22000002.pdf',
    raw: () => mail({
      headers: [`From: "${b64Word('UTF-8', '成都己科技有限公司')}" <billing@ji-tech.example.cn>`, 'To: test@qq.com',
        `Subject: ${encodedWords('UTF-8', splitBytes(Buffer.from(MAILS.mail2.subject), 4))}`, 'Date: ' + NOW.toUTCString(),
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

// Starts the app on the shared home and checks the window's own size.
async function start() {
  ({ app, page } = await openApp(home));
  assert.deepEqual(await page.run('return [innerWidth, innerHeight]'), [960, 640]);
  return page;
}

// The rows of the table that has a column of that title, as objects keyed by the titles.
const tableRows = (column) =>
  page.run(`const table = [...document.querySelectorAll('.ant-table')].find((t) =>
      [...t.querySelectorAll('thead th')].some((th) => th.textContent.trim() === arguments[0]));
    if (!table) return [];
    const titles = [...table.querySelectorAll('thead th')].map((th) => th.textContent.trim());
    return [...table.querySelectorAll('tbody tr.ant-table-row')].map((tr) =>
      Object.fromEntries([...tr.children].map((td, i) => [titles[i] ?? i, td.textContent.trim()])));`, column);
// The statistic cards on the page: title → shown value.
const statistics = () =>
  page.run(`return Object.fromEntries([...document.querySelectorAll('.ant-statistic')].map((s) =>
    [s.querySelector('.ant-statistic-title').textContent.trim(), s.querySelector('.ant-statistic-content').textContent.trim()]))`);

const MENU = ['.ant-menu-item']; // the side menu, on every page

test('road 1: documents dropped and picked are recognised, with honest statuses and notices', { timeout: 240000 }, async (t) => {
  if (!worldOrSkip(t)) return;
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
  await page.assertReachable([...MENU, '.upload-drop-zone']);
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
  assert.match(text, /商品明细: \*信息技术服务\*软件开发/); // the reply with prose around its JSON

  // The model saw each readable document once in selection order, paced; the scan not at all.
  const requests = await model.requests();
  const firsts = requests.filter((r, i) => requests.findIndex((q) => q.match === r.match) === i);
  assert.deepEqual(firsts.map((r) => r.match),
    ['E2E-fenced', 'E2E-bare', 'E2E-prose', 'E2E-cut', 'E2E-retry', 'E2E-toolarge', 'E2E-expired', 'E2E-fenced']
      .filter((m, i, all) => all.indexOf(m) === i));
  const copyRequest = requests.filter((r) => r.match === 'E2E-fenced')[1];
  assert.ok(copyRequest, 'the copy of the first invoice is asked for as well');
  // Grants come at least 3 s apart (rate 1; the scan takes one too, without a request). A
  // request follows its grant after the document is read, so single gaps get some slack.
  const arrivals = [...firsts, copyRequest].map((r) => r.at);
  for (let i = 1; i < arrivals.length; i++) {
    assert.ok(arrivals[i] - arrivals[i - 1] >= 2000, `request ${i} came ${arrivals[i] - arrivals[i - 1]} ms after the one before`);
  }
  assert.ok(arrivals.at(-1) - arrivals[0] >= 8 * 3000 - 1000, 'nine grants span at least 24 s');
  assert.equal(requests.filter((r) => r.match === 'E2E-retry').length, 3);
  const models = Object.fromEntries(firsts.map((r) => [r.match, JSON.parse(r.body).model]));
  assert.equal(models['E2E-fenced'], 'glm-4.7-flash');
  assert.equal(models['E2E-prose'], 'glm-4.6v-flash');

  // The file list: one row per document with its status and error text.
  await page.open('发票文件列表');
  await page.waitText('共 9 个文件');
  const rows = Object.fromEntries((await tableRows('文件名')).map((r) => [r['文件名'], [r['状态'], r['错误信息']]]));
  assert.deepEqual(rows, {
    'fenced.pdf': ['成功', '-'], 'bare.pdf': ['成功', '-'], 'prose.png': ['成功', '-'], 'cut.pdf': ['成功', '-'],
    'retry.pdf': ['成功', '-'], 'toolarge.png': ['失败', '[400] 图片尺寸过大'],
    'expired.pdf': ['失败', '[401] 令牌已过期或验证不正确'], 'scan.pdf': ['失败', '文件无法提取文本（可能是扫描件）'],
    'fenced-copy.pdf': ['成功', '-'],
  });
  await page.assertReachable([...MENU, 'table button', '.ant-table-thead th']);
  // The side bar 160 px wide, its title block 48 px high, borders included.
  assert.deepEqual(await page.run(`return [document.querySelector('.app-sider').getBoundingClientRect().width,
    document.querySelector('.app-title').getBoundingClientRect().height]`), [160, 48]);
  timings.upload = Math.round((Date.now() - began) / 1000);
});

const MAIL_FILES = [MAILS.mail1.file, MAILS.mail2.file, MAILS.mail3.file];
// Each attachment tag on the mailbox page: [text, marked as imported].
const attachmentTags = () =>
  page.run(`return [...document.querySelectorAll('.ant-tag')].filter((t) => /KB\\)/.test(t.textContent))
    .map((t) => [t.textContent.replace('✓', '').replace('已识别', '').trim(), t.textContent.includes('已识别')])`);

test('road 2: invoice mails from the mailbox are listed, downloaded once and recognised from the file list', { timeout: 240000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  assert.ok(app, 'the roads before left the window open');
  const began = Date.now();
  await page.open('邮箱采集');
  await page.waitText('IMAP: imap.qq.com:993');
  await page.type("input[placeholder='邮箱地址']", imap.user);
  await page.type("input[placeholder='QQ邮箱请使用授权码']", imap.password);
  await page.assertReachable([...MENU, '.ant-card button', '.ant-card input']);
  await page.clearNotices();
  await page.clickText('button', '获取邮件');
  await page.waitNotice('找到 3 封邮件，3 个新附件');
  // Subjects, senders and file names as sent; the old and the unrelated mail left out.
  const listed = await page.text();
  for (const key of ['mail1', 'mail2', 'mail3']) {
    assert.ok(listed.includes(MAILS[key].subject), `the subject ${MAILS[key].subject}`);
    assert.ok(listed.includes(MAILS[key].from), `the sender ${MAILS[key].from}`);
  }
  assert.deepEqual((await attachmentTags()).map(([tag]) => tag.replace(/ \(\d+KB\)$/, '')).sort(), [...MAIL_FILES].sort());
  assert.doesNotMatch(listed, /上季度电子发票|周末聚餐通知/);
  await page.waitText('0 个已选');

  await page.clickText('button', '全选');
  await page.assertReachable(['.ant-card button', '.ant-tag']);
  await page.clickText('button', '下载附件 (3)');
  await page.waitNotice('成功下载 3 个附件', 60000);
  await waitFor(async () => (await attachmentTags()).every(([, done]) => done), 'the 已识别 marks');

  // The downloads wait in the file list, where they are recognised one after another.
  await page.open('发票文件列表');
  await page.waitText('共 12 个文件');
  const mailRows = async () => (await tableRows('文件名')).filter((r) => MAIL_FILES.includes(r['文件名']));
  assert.deepEqual((await mailRows()).map((r) => [r['文件名'], r['状态']]).sort(), MAIL_FILES.map((f) => [f, '待处理']).sort());
  await page.run(`for (const tr of document.querySelectorAll('tbody tr.ant-table-row')) {
      if (arguments[0].includes(tr.children[1].textContent.trim())) tr.querySelector('input[type=checkbox]').click();
    }`, MAIL_FILES);
  await page.clearNotices();
  await page.clickText('button', '批量识别 (3)');
  for (const file of MAIL_FILES) await page.waitNotice(`${file} 识别成功`, 60000);
  await waitFor(async () => (await mailRows()).every((r) => r['状态'] === '成功'), 'the mail rows to succeed');
  await page.assertReachable([...MENU, 'table button', '.ant-table-thead th', '.ant-pagination']);

  // The 已识别 marks stay after the change of page.
  await page.open('邮箱采集');
  await waitFor(async () => {
    const tags = await attachmentTags();
    return tags.length === 3 && tags.every(([, done]) => done);
  }, 'the 已识别 marks after a change of page');

  // Downloading the same attachments again adds no second row.
  await page.clickText('button', '全选');
  await page.clearNotices();
  await page.clickText('button', '下载附件 (3)');
  await page.waitNotice('成功下载 3 个附件', 60000);
  await page.open('发票文件列表');
  await page.waitText('共 12 个文件');
  assert.equal((await mailRows()).length, 3);

  // Reading the mail did not mark it read.
  assert.deepEqual(Object.values(imap.flags()).filter((f) => f.includes('\\Seen')), []);
  timings.mailbox = Math.round((Date.now() - began) / 1000);
});

// ---- Road 3: the figures, worked out by hand from the invoices above ----

const PURCHASES = ['fenced', 'bare', 'cut', 'retry', 'mail1', 'mail3'];
const SALES = ['prose', 'mail2'];
const sourceLabel = (key) => (key.startsWith('mail') || key === 'daily' ? '邮箱' : '上传');

// The ledger export of the invoices in the order the page lists them; amounts as plain numbers.
function ledgerCsv(keys) {
  const quote = (cell) => `"${String(cell ?? '').replaceAll('"', '""')}"`;
  const plain = (amount) => String(Number(amount));
  const itemsText = (key) => (key === 'cut' ? [] : INVOICES[key].items).map((i) => `${i.name}x${i.quantity}(${i.amount})`).join('; ');
  const rows = keys.map((key) => {
    const inv = INVOICES[key];
    return [inv.invoice_number, storedDate(key), plain(inv.amount), plain(inv.tax), plain(inv.total), inv.seller_name,
      inv.seller_tax_id, inv.buyer_name, inv.buyer_tax_id, itemsText(key), inv.remarks, sourceLabel(key)];
  });
  const header = ['发票号码', '开票日期', '金额', '税额', '价税合计', '销方名称', '销方税号', '购方名称', '购方税号', '商品明细', '备注', '来源'];
  return `\uFEFF${[header, ...rows].map((r) => r.map(quote).join(',')).join('\n')}`;
}

async function checkLedger({ menu, keys, cards, parties, months }) {
  await page.open(menu);
  await page.waitText(`共 ${keys.length} 条`);
  assert.deepEqual(await statistics(), cards);
  const cardTable = (title) =>
    page.run(`const card = [...document.querySelectorAll('.ant-card')].find((c) => c.querySelector('.ant-card-head-title')?.textContent === arguments[0]);
      return [...card.querySelectorAll('tbody tr.ant-table-row')].map((tr) => [...tr.children].map((td) => td.textContent.trim()));`, title);
  assert.deepEqual(await cardTable(menu === '采购发票明细表' ? '销方统计' : '购方统计'), parties);
  assert.deepEqual(await cardTable('月度统计'), months);
  // The invoice table lists exactly these invoices; the export writes them in its order.
  const listed = (await tableRows('发票号码')).map((r) => r['发票号码']);
  const order = listed.map((n) => keys.find((k) => INVOICES[k].invoice_number === n));
  assert.deepEqual([...order].sort(), [...keys].sort());
  await page.assertReachable([...MENU, 'button', '.ant-table-row a', '.ant-table-row-expand-icon']);
  await page.clearNotices();
  await page.clickText('button', '导出CSV');
  const file = join(outDir, `${menu}_${new Date().toISOString().slice(0, 10)}.csv`);
  await page.waitNotice(`已导出到 ${file}`);
  return { written: readFileSync(file, 'utf8'), expected: ledgerCsv(order) };
}

test('road 3: the ledgers, the VAT page and their exports agree with the sums worked out by hand', { timeout: 120000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  assert.ok(app, 'the roads before left the window open');
  const began = Date.now();
  const purchases = await checkLedger({
    menu: '采购发票明细表',
    keys: PURCHASES,
    // 100.10 + 200.20 + 50.00 + 400.00 + 1000.00 + 88.50; 13.01 + 26.03 + 3.00 + 52.00 + 130.00 + 5.31; totals likewise.
    cards: { 发票总数: '6张', 金额合计: '¥1,838.80', 税额合计: '¥229.35', 价税合计: '¥2,068.15' },
    parties: [['上海戊贸易有限公司', '1', '¥1130.00'], ['北京甲供应链有限公司', '2', '¥565.11'], ['上海乙科技有限公司', '1', '¥226.23'],
      ['北京庚餐饮有限公司', '1', '¥93.81'], ['广州丁咨询有限公司', '1', '¥53.00']],
    months: [[LAST_MONTH, '4', '¥844.34'], [THIS_MONTH, '2', '¥1223.81']],
  });
  assert.equal(purchases.written, purchases.expected);
  const sales = await checkLedger({
    menu: '销售发票明细表',
    keys: SALES,
    cards: { 发票总数: '2张', 金额合计: '¥8,000.00', 税额合计: '¥480.00', 价税合计: '¥8,480.00' },
    parties: [['成都己科技有限公司', '1', '¥5300.00'], ['深圳丙客户有限公司', '1', '¥3180.00']],
    months: [[LAST_MONTH, '1', '¥3180.00'], [THIS_MONTH, '1', '¥5300.00']],
  });
  assert.equal(sales.written, sales.expected);

  // VAT: last month sales 3000.00 / 180.00 against purchases 750.30 / 94.04 → 85.96, 2.87 %;
  // this month 5000.00 / 300.00 against 1088.50 / 135.31 → 164.69, 3.29 %; in all 250.65 on
  // 8000.00 → 3.133125 %, "正常" against 3.5 % (q ≈ 0.10).
  await page.open('增值税管理');
  await page.waitText('月度统计 (2月)');
  assert.deepEqual(await statistics(), {
    销项金额: '¥8,000.00', 销项税额: '¥480.00', 进项金额: '¥1,838.80', 进项税额: '¥229.35', 应交增值税: '¥250.65', 平均税负率: '3.13%',
  });
  let text = await page.text();
  assert.match(text, /正常\s*行业参考 3\.5%/);
  assert.match(text, /当前税负率 3\.13%， 行业参考 3\.5%/);
  assert.doesNotMatch(text, /税负率异常提醒/);
  // The bar is filled to 3.133125 / 3.5 = 89.52 %.
  assert.equal(await page.run(`return Number(document.querySelector('.ant-progress').getAttribute('aria-valuenow')).toFixed(2)`), '89.52');
  const pane = "[role=tabpanel][aria-hidden='false']";
  const cells = (selector) => page.run(`return [...document.querySelectorAll(arguments[0])].map((tr) => [...tr.children].map((td) => td.textContent.trim()))`, selector);
  assert.deepEqual(await cells(`${pane} tbody tr.ant-table-row`), [
    [LAST_MONTH, '¥3000.00', '¥180.00', '¥750.30', '¥94.04', '¥85.96', '2.87%'],
    [THIS_MONTH, '¥5000.00', '¥300.00', '¥1088.50', '¥135.31', '¥164.69', '3.29%'],
  ]);
  assert.deepEqual((await cells(`${pane} .ant-table-summary tr`))[0], ['合计', '¥8000.00', '¥480.00', '¥1838.80', '¥229.35', '¥250.65', '3.13%']);
  await page.assertReachable([...MENU, 'button', '.ant-select', '.ant-picker', '[role=tab]']);
  assert.deepEqual(await page.run(`return [...document.querySelectorAll('.ant-statistic-content span')]
    .filter((s) => s.scrollWidth > s.clientWidth).map((s) => s.textContent)`), [], 'every card shows its figure whole');

  // 13 %: purchases 100.10 + 200.20 + 400.00 + 1000.00; 6 %: sales 3000.00 + 5000.00, the meal
  // 88.50; the reply cut inside its items counts under 未知.
  const byRate = [
    ['13%', '¥0.00', '¥0.00', '¥1700.30', '¥221.04', '¥-221.04'],
    ['6%', '¥8000.00', '¥480.00', '¥88.50', '¥5.31', '¥474.69'],
    ['未知', '¥0.00', '¥0.00', '¥50.00', '¥3.00', '¥-3.00'],
  ];
  await page.clickText('[role=tab]', '按税率统计 (3档)');
  await waitFor(async () => (await cells(`${pane} tbody tr.ant-table-row`)).length === 3, 'the tax-rate rows');
  assert.deepEqual(await cells(`${pane} tbody tr.ant-table-row`), byRate);

  // Against 6 % the same burden deviates by 2.87 (q ≈ 0.48): "偏高/偏低" with the alert.
  await page.click('.ant-select');
  await page.clickText('.ant-select-item-option', '行业税负率 6%');
  await page.waitText('税负率异常提醒');
  text = await page.text();
  assert.match(text, /当前税负率为 3\.13%， 行业参考值为 6%， 偏离 2\.87%。 建议检查进销项发票是否完整，如有异常请及时处理。/);
  assert.match(text, /偏高\/偏低\s*行业参考 6%/);

  // The declaration of the default twelve months.
  await page.clearNotices();
  await page.clickText('button', '导出申报表');
  const first = new Date(NOW.getFullYear(), NOW.getMonth() - 11, 1);
  const lastDay = new Date(NOW.getFullYear(), NOW.getMonth() + 1, 0);
  const file = join(outDir, `增值税申报表_${monthOf(first)}_${THIS_MONTH}.csv`);
  await page.waitNotice(`已导出到 ${file}`);
  assert.equal(readFileSync(file, 'utf8'), [
    '增值税纳税申报表', '', `期间: ${monthOf(first)}-01 至 ${THIS_MONTH}-${pad(lastDay.getDate())}`, '', '项目,金额',
    '一、销项情况', '  销售额,8000.00', '  销项税额,480.00', '',
    '二、进项情况', '  采购额,1838.80', '  进项税额,229.35', '',
    '三、应纳税额', '  应交增值税,250.65', '  税负率,3.13%', '',
    '四、按税率统计', '  13%税率: 销项0.00 - 进项221.04 = 应交-221.04', '  6%税率: 销项480.00 - 进项5.31 = 应交474.69',
    '  未知税率: 销项0.00 - 进项3.00 = 应交-3.00',
  ].join('\n'));
  timings.ledgers = Math.round((Date.now() - began) / 1000);
});

test('road 4: after a restart everything is there, and the daily fetch runs once on the first start of a UTC day', { timeout: 180000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  assert.ok(app, 'the roads before left the window open');
  const began = Date.now();
  imap.deliver(MAILS.daily.raw(), { ageDays: 0 }); // not imported yet
  assert.equal(await app.close(), 0);
  app = undefined;

  await start();
  // The daily fetch imports the new attachment into the ledger; it makes no file row.
  await page.open('采购发票明细表');
  await page.waitText('共 7 条', 60000);
  assert.ok((await page.text()).includes(INVOICES.daily.invoice_number));
  const settingsFile = JSON.parse(readFileSync(join(dataDir, 'settings.json'), 'utf8'));
  assert.equal(settingsFile.lastAutoFetchDate, new Date().toISOString().slice(0, 10));
  assert.equal(JSON.stringify(settingsFile).includes('sk-e2e-roads'), false, 'the API key stays in the keyring');
  assert.equal((await model.requests()).filter((r) => r.match === 'E2E-daily').length, 1);

  // The guide stays closed; settings, secrets, invoices and file rows are all there.
  assert.doesNotMatch(await page.text(), /专为一人公司设计/);
  await page.open('设置');
  await waitFor(() => page.run(`return document.querySelector("input[placeholder='请输入智谱 API Key']")?.value === 'sk-e2e-roads'`), 'the API key');
  await page.clickText('[role=tab]', '公司信息');
  await waitFor(() => page.run(`return document.querySelector("[role=tabpanel][aria-hidden='false'] input[placeholder='XX科技有限公司']")?.value === arguments[0]`, COMPANY.name), 'the company');
  await page.assertReachable([...MENU, "[role=tabpanel][aria-hidden='false'] button", '[role=tab]']);
  await page.open('邮箱采集');
  await waitFor(() => page.run(`return document.querySelector("input[placeholder='QQ邮箱请使用授权码']")?.value === arguments[0]`, imap.password), 'the mailbox password');
  await page.open('销售发票明细表');
  await page.waitText('共 2 条');
  await page.open('发票文件列表');
  await page.waitText('共 12 个文件');
  assert.equal(await app.close(), 0);

  // A second start the same UTC day fetches nothing, though a new invoice mail waits.
  const logins = imap.logins();
  imap.deliver(MAILS.daily.raw(), { ageDays: 0 });
  await start();
  await page.open('采购发票明细表');
  await page.waitText('共 7 条');
  // The fetch would start as soon as the settings have loaded; give it the time to show.
  await sleep(3000);
  assert.equal(imap.logins(), logins);
  assert.deepEqual(Object.values(imap.flags()).filter((f) => f.includes('\\Seen')), []); // still unread
  timings.restart = Math.round((Date.now() - began) / 1000);
});

test('road 5: a document that is not an invoice fails its row and stores nothing', { timeout: 120000 }, async (t) => {
  if (!worldOrSkip(t)) return;
  assert.ok(app, 'the roads before left the window open');
  const note = join(docs, '会议纪要.pdf');
  writeFileSync(note, textPdf(['项目周会会议纪要 E2E-note', '参会人：张三、李四', '议题：下季度工作计划']));
  // The model answers a meeting note as the prompt asks: every field null.
  const fields = ['invoice_number', 'invoice_date', 'amount', 'tax', 'total', 'seller_name', 'seller_tax_id', 'buyer_name',
    'buyer_tax_id', 'remarks'];
  await model.answer([...Object.entries(REPLIES).map(([key, replies]) => ({ match: `E2E-${key}`, replies })),
    { match: 'E2E-note', replies: [{ content: JSON.stringify(Object.fromEntries(fields.map((f) => [f, null]))) }] }]);
  const stored = async () => JSON.parse((await app.invoke('db_get_invoices')).value).length;
  const before = await stored();

  await page.open('上传发票');
  await dragFiles(page, dragSource, [note], '.upload-drop-zone');
  await page.waitText('开始识别 (1 个文件)');
  await page.clearNotices();
  await page.clickText('button', '开始识别 (1 个文件)');
  await page.waitNotice('会议纪要.pdf 识别失败: 未识别到发票信息', 30000);
  await page.waitText('开始识别 (0 个文件)');
  assert.deepEqual(await page.notices(), ['会议纪要.pdf 识别失败: 未识别到发票信息']);
  assert.equal((await model.requests()).filter((r) => r.match === 'E2E-note').length, 1);
  assert.equal(await stored(), before);

  await page.open('发票文件列表');
  await page.waitText('会议纪要.pdf');
  const row = (await tableRows('文件名')).find((r) => r['文件名'] === '会议纪要.pdf');
  assert.deepEqual([row['状态'], row['错误信息']], ['失败', '未识别到发票信息']);
  await page.open('采购发票明细表');
  await page.waitText('共 7 条');
  assert.doesNotMatch(await page.text(), /未知/);
});
