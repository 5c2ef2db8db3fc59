import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/core';
import { getGlobalLimiter } from './rateLimiter';
import { runDailyAutoFetch } from './dailyFetch';
import { useSettingsStore } from '../stores/settingsStore';
import { useInvoiceStore } from '../stores/invoiceStore';
import { useInvoiceFileStore } from '../stores/invoiceFileStore';
import { utcDate } from '../utils/utcDate';

vi.mock('../shell/core', () => ({ invoke: vi.fn() }));
vi.mock('../shell/store', () => ({ load: vi.fn(() => new Promise(() => {})) }));
vi.mock('./rateLimiter', () => ({ getGlobalLimiter: vi.fn() }));
// Downloads are saved as /attachments/<uid>-<index>; the model reads its number from a table,
// fails with an error, or gives a reply of its own; without a number the reply names no
// invoice at all.
const NUMBERS: Record<string, string | null | Error | { reply: string }> = {};
vi.mock('./zhipuClient', () => ({
  ZhipuClient: class {
    analyzeImage(url: string) {
      const number = NUMBERS[url.slice(url.lastIndexOf('/') + 1)];
      if (number instanceof Error) return Promise.reject(number);
      if (number && typeof number === 'object') return Promise.resolve(number.reply);
      return Promise.resolve(JSON.stringify({ invoice_number: number }));
    }
  },
}));

const invokeMock = vi.mocked(invoke);
const att = (index: number, filename: string) => ({ index, filename, content_type: 'image/png', size: 1 });

let mailbox: unknown;
let calls: [string, Record<string, unknown>][];
let inserted: Record<string, unknown>[];
let storedInDb: string[];

beforeEach(() => {
  calls = [];
  inserted = [];
  storedInDb = [];
  for (const key of Object.keys(NUMBERS)) delete NUMBERS[key];
  Object.assign(NUMBERS, { '42-4': 'N4', '43-1': 'KNOWN', '44-2': 'N5' });
  mailbox = [
    { uid: 42, subject: '发票', from: 'a@b', date: '', attachments: [att(3, 'OLD.png'), att(4, 'N4.png')] },
    { uid: 43, subject: '发票', from: 'a@b', date: '', attachments: [att(0, 'broken.png'), att(1, 'KNOWN.png')] },
    { uid: 44, subject: '发票', from: 'a@b', date: '', attachments: [att(2, 'N5.png')] },
  ];
  vi.mocked(getGlobalLimiter).mockReturnValue({ acquire: async () => {}, waitTime: 0 } as never);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  useSettingsStore.setState({
    apiKey: 'key', emailType: 'qq', emailAccount: 'me@qq.com', emailPassword: 'pw', lastAutoFetchDate: '2000-01-01',
  });
  useInvoiceStore.setState({ invoices: [] });
  useInvoiceFileStore.setState({ files: [] });
  invokeMock.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    switch (cmd) {
      case 'imap_fetch_emails':
        if (mailbox instanceof Error) throw mailbox.message;
        return mailbox;
      case 'db_get_mailbox_processed':
        return JSON.stringify(args.mailbox === 'qq:me@qq.com' ? [[42, 3]] : []);
      case 'db_get_invoice_numbers':
        return JSON.stringify(['KNOWN']);
      case 'imap_download_attachment':
        if (args.uid === 43 && args.attachmentIndex === 0) throw '下载失败: connection reset';
        return `/attachments/${args.uid}-${args.attachmentIndex}`;
      case 'read_file_base64':
        return `QUJD${args.path}`;
      case 'db_insert_invoice': {
        const invoice = JSON.parse(String(args.invoice));
        if (storedInDb.includes(invoice.invoiceNumber)) return false;
        inserted.push(invoice);
        return true;
      }
      default:
        return null;
    }
  });
});

afterEach(() => vi.restoreAllMocks());

const commands = () => calls.map(([cmd]) => cmd);

describe('runDailyAutoFetch', () => {
  it.each([
    ['already fetched today', { lastAutoFetchDate: utcDate() }, utcDate()],
    ['no API key', { apiKey: '' }, '2000-01-01'],
    ['no account', { emailAccount: '' }, '2000-01-01'],
    ['no password', { emailPassword: '' }, '2000-01-01'],
    ['a blank account', { emailAccount: ' \t' }, '2000-01-01'],
  ])('does nothing with %s', async (_case, settings, dateAfter) => {
    useSettingsStore.setState(settings);
    await runDailyAutoFetch();
    expect(calls).toEqual([]);
    expect(useSettingsStore.getState().lastAutoFetchDate).toBe(dateAfter);
  });

  it('sets the date but fetches nothing for an unknown provider', async () => {
    useSettingsStore.setState({ emailType: 'nowhere' });
    await runDailyAutoFetch();
    expect(calls).toEqual([]);
    expect(useSettingsStore.getState().lastAutoFetchDate).toBe(utcDate());
  });

  it('recognises every new attachment one by one and saves the keys of the invoices now stored', async () => {
    await runDailyAutoFetch();
    expect(useSettingsStore.getState().lastAutoFetchDate).toBe(utcDate());
    expect(calls[0]).toEqual([
      'imap_fetch_emails',
      { host: 'imap.qq.com', port: 993, username: 'me@qq.com', password: 'pw', days: 30 },
    ]);
    const downloads = calls.filter(([cmd]) => cmd === 'imap_download_attachment').map(([, a]) => `${a.uid}-${a.attachmentIndex}`);
    expect(downloads).toEqual(['42-4', '43-0', '43-1', '44-2']);
    // The known duplicate and the failed download store nothing; no file rows are made.
    expect(inserted.map((i) => [i.invoiceNumber, i.source])).toEqual([['N4', 'email'], ['N5', 'email']]);
    expect(useInvoiceFileStore.getState().files).toEqual([]);
    const save = calls.find(([cmd]) => cmd === 'db_save_mailbox_processed');
    expect(save?.[1].mailbox).toBe('qq:me@qq.com');
    // The failed download stays a candidate for the next day.
    expect(JSON.parse(String(save?.[1].keys))).toEqual([
      { uid: 42, att_index: 4 }, { uid: 43, att_index: 1 }, { uid: 44, att_index: 2 },
    ]);
    expect(console.log).toHaveBeenCalledWith('[自动获取] 发现 4 个新附件');
    expect(console.error).toHaveBeenCalledWith('[自动获取] 识别失败 broken.png:', '下载失败: connection reset');
    expect(console.log).toHaveBeenCalledWith('[自动获取] 完成，处理了 3 个附件');
  });

  it.each([
    ['stored', 'N6', true, ['N6']],
    ['already in the database', 'IN-DB', true, []],
    ['a known number', 'KNOWN', true, []],
    ['none: the document is no invoice', null, true, []],
    ['dashes alone: no invoice', { reply: '{"invoice_number":"-","invoice_date":"—","amount":"/"}' }, true, []],
    ['refused for too many requests', new Error('[429] 请求过于频繁，已重试 6 次'), false, []],
    ['a failed model request', new Error('[500] oops'), false, []],
    ['unread: an empty reply', { reply: '' }, false, []],
    ['unread: a reply without a JSON object', { reply: '抱歉，我无法读取这张图片。' }, false, []],
    ['unread: a JSON list', { reply: '[{"invoice_number":"N8"}]' }, false, []],
    ['unread: a reply cut before its first value', { reply: '{"invoice_number":' }, false, []],
  ])('records an attachment whose invoice is %s', async (_case, number, recorded, stored) => {
    storedInDb = ['IN-DB'];
    mailbox = [{ uid: 50, subject: '', from: '', date: '', attachments: [att(1, 'x.png')] }];
    NUMBERS['50-1'] = number;
    await runDailyAutoFetch();
    expect(commands().includes('db_save_mailbox_processed')).toBe(recorded);
    expect(inserted.map((i) => i.invoiceNumber)).toEqual(stored);
  });

  it('skips numbers known in another form, and stores real invoices after a reply of 无法识别', async () => {
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation(async (cmd, args) =>
      cmd === 'db_get_invoice_numbers' ? JSON.stringify(['３３０１１００５']) : base(cmd, args));
    mailbox = [{ uid: 60, subject: '发票', from: '', date: '', attachments: [1, 2, 3, 4, 5].map((i) => att(i, `${i}.png`)) }];
    const none = '无法识别';
    Object.assign(NUMBERS, {
      '60-1': '33011005',
      '60-2': { reply: JSON.stringify({ invoice_number: none, invoice_date: none, amount: none, tax: none, total: none }) },
      '60-3': { reply: JSON.stringify({ invoice_number: none, amount: '100' }) },
      '60-4': { reply: JSON.stringify({ invoice_number: '３３０１ １００６', amount: '5' }) },
      '60-5': '33011006',
    });
    await runDailyAutoFetch();
    expect(inserted.map((i) => [i.invoiceNumber, i.amount])).toEqual([[null, '100'], ['33011006', '5']]);
  });

  it('tells on the console why a reply could not be read', async () => {
    mailbox = [{ uid: 50, subject: '', from: '', date: '', attachments: [att(1, 'x.png')] }];
    NUMBERS['50-1'] = { reply: '' };
    await runDailyAutoFetch();
    expect(console.error).toHaveBeenCalledWith('[自动获取] 识别失败 x.png:', '模型回复为空');
  });

  it('keeps an unreadable PDF a candidate', async () => {
    mailbox = [{ uid: 50, subject: '', from: '', date: '', attachments: [att(1, 'scan.pdf')] }];
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation(async (cmd, args) => {
      if (cmd === 'imap_download_attachment') return '/attachments/scan.pdf';
      return cmd === 'extract_pdf_text' ? '  扫描件  ' : base(cmd, args);
    });
    await runDailyAutoFetch();
    expect(commands()).not.toContain('db_save_mailbox_processed');
    expect(console.log).not.toHaveBeenCalledWith(expect.stringContaining('完成'));
  });

  it.each([
    ['the account as configured, logging in without its blanks', ' Me@QQ.com ', undefined],
    ['the user moving to another mailbox during the fetch', 'Me@QQ.com', { emailType: '163', emailAccount: 'you@163.com' }],
  ])('reads and saves the keys of the mailbox it searched, with %s', async (_case, account, changeTo) => {
    useSettingsStore.setState({ emailAccount: account });
    mailbox = [{ uid: 42, subject: '', from: '', date: '', attachments: [att(3, 'OLD.png'), att(4, 'N4.png')] }];
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation(async (cmd, args) => {
      if (cmd === 'imap_download_attachment' && changeTo) useSettingsStore.setState(changeTo);
      return base(cmd, args);
    });
    await runDailyAutoFetch();
    const logins = calls.filter(([cmd]) => cmd.startsWith('imap_')).map(([, args]) => args.username);
    expect(logins).toEqual(['Me@QQ.com', 'Me@QQ.com']);
    const keyCalls = calls.filter(([cmd]) => cmd.includes('processed'));
    expect(keyCalls).toEqual([
      ['db_get_mailbox_processed', { mailbox: 'qq:me@qq.com' }],
      ['db_save_mailbox_processed', { mailbox: 'qq:me@qq.com', keys: JSON.stringify([{ uid: 42, att_index: 4 }]) }],
    ]);
  });

  it('stops quietly when every attachment was processed', async () => {
    mailbox = [{ uid: 42, subject: '', from: '', date: '', attachments: [att(3, 'OLD.png')] }];
    await runDailyAutoFetch();
    expect(commands()).toEqual(['imap_fetch_emails', 'db_get_mailbox_processed']);
    expect(console.log).not.toHaveBeenCalled();
  });

  it('logs a failed search and keeps the date set', async () => {
    mailbox = new Error('登录失败: AUTHENTICATIONFAILED');
    await runDailyAutoFetch();
    expect(console.error).toHaveBeenCalledWith('[自动获取] 失败:', '登录失败: AUTHENTICATIONFAILED');
    expect(commands()).toEqual(['imap_fetch_emails']);
    expect(useSettingsStore.getState().lastAutoFetchDate).toBe(utcDate());
  });
});
