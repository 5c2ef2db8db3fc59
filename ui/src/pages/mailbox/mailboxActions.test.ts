import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../shell/core';
import { useSettingsStore } from '../../stores/settingsStore';
import { useInvoiceFileStore } from '../../stores/invoiceFileStore';
import { useEmailFetchStore } from '../../stores/mailboxStore';
import type { EmailWithAttachment } from '../../utils/mailbox';
import { downloadSelected, searchMailbox, testMailboxConnection } from './mailboxActions';

vi.mock('../../shell/core', () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

const LOGIN = { host: 'imap.qq.com', port: 993, username: 'me@qq.com', password: 'code' };
const att = (index: number, filename: string) => ({ index, filename, content_type: 'application/pdf', size: 2048 });
const EMAILS: EmailWithAttachment[] = [
  { uid: 5, subject: '发票', from: 'x@y.z', date: '', attachments: [att(1, 'a.pdf'), att(2, 'b.pdf')] },
  { uid: 6, subject: 'invoice', from: 'x@y.z', date: '', attachments: [att(3, 'c.png')] },
];

/** Answers the mocked commands from a table; a function value may throw to fail the call. */
function commands(table: Record<string, (args: Record<string, unknown>) => unknown>) {
  invokeMock.mockImplementation(async (cmd, args = {}) => {
    const answer = table[cmd];
    if (!answer) throw `Command ${cmd} not found`;
    return answer(args);
  });
}
const calls = (cmd: string) => invokeMock.mock.calls.filter(([c]) => c === cmd).map(([, a]) => a);
const notices = () => ({ success: vi.fn(), error: vi.fn() });

beforeEach(() => {
  invokeMock.mockReset();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  useSettingsStore.setState({
    emailType: 'qq', emailAccount: LOGIN.username, emailPassword: LOGIN.password, processedMailbox: 'qq:me@qq.com',
  });
  useInvoiceFileStore.setState({ files: [] });
  useEmailFetchStore.setState({ emails: [], selectedKeys: [], processed: new Set(), loading: false, recognizing: false });
  useEmailFetchStore.getState().clearProgress();
});
afterEach(() => vi.restoreAllMocks());

describe('searchMailbox', () => {
  it('asks for nothing without account or password', async () => {
    for (const missing of [{ emailAccount: '' }, { emailPassword: '' }]) {
      useSettingsStore.setState(missing);
      const n = notices();
      await searchMailbox(30, null, n);
      expect(n.error).toHaveBeenCalledWith('请填写邮箱账号和密码');
      useSettingsStore.setState({ emailAccount: LOGIN.username, emailPassword: LOGIN.password });
    }
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('replaces the list, empties the selection and counts the new attachments', async () => {
    useEmailFetchStore.setState({ selectedKeys: ['1-1'] });
    commands({ imap_fetch_emails: () => EMAILS, db_get_processed: () => JSON.stringify([[5, 2]]) });
    const n = notices();
    await searchMailbox(7, ['foo'], n);
    expect(calls('imap_fetch_emails')).toEqual([{ ...LOGIN, days: 7, extraKeywords: ['foo'] }]);
    expect(useEmailFetchStore.getState()).toMatchObject({ emails: EMAILS, selectedKeys: [], loading: false });
    expect([...useEmailFetchStore.getState().processed]).toEqual(['5-2']);
    expect(calls('db_clear_processed')).toEqual([]);
    expect(n.success).toHaveBeenCalledWith('找到 2 封邮件，2 个新附件');
  });

  it('clears the keys of the mailbox used before, then reads them', async () => {
    useSettingsStore.setState({ processedMailbox: 'qq:old@qq.com' });
    useEmailFetchStore.setState({ processed: new Set(['5-1']) });
    commands({ imap_fetch_emails: () => EMAILS, db_clear_processed: () => null, db_get_processed: () => '[]' });
    const n = notices();
    await searchMailbox(30, null, n);
    const commandsSent = invokeMock.mock.calls.map(([cmd]) => cmd).filter((cmd) => !cmd.startsWith('plugin:'));
    expect(commandsSent).toEqual(['imap_fetch_emails', 'db_clear_processed', 'db_get_processed']);
    expect(useEmailFetchStore.getState().processed.size).toBe(0);
    expect(n.success).toHaveBeenCalledWith('找到 2 封邮件，3 个新附件');
  });

  it('keeps list and selection when the search fails and sends an unknown provider to no host', async () => {
    useSettingsStore.setState({ emailType: 'nowhere' });
    useEmailFetchStore.setState({ emails: EMAILS, selectedKeys: ['5-1'] });
    commands({
      imap_fetch_emails: () => {
        throw '登录失败: bad';
      },
    });
    const n = notices();
    await searchMailbox(30, null, n);
    expect(calls('imap_fetch_emails')[0]).toMatchObject({ host: '', port: 993, extraKeywords: null });
    expect(n.error).toHaveBeenCalledWith('获取失败: 登录失败: bad');
    expect(useEmailFetchStore.getState()).toMatchObject({ emails: EMAILS, selectedKeys: ['5-1'], loading: false });
  });
});

describe('downloadSelected', () => {
  beforeEach(() => useEmailFetchStore.setState({ emails: EMAILS }));

  it('refuses an empty work list', async () => {
    useEmailFetchStore.setState({ selectedKeys: ['9-9'] });
    const n = notices();
    await downloadSelected(n);
    expect(n.error).toHaveBeenCalledWith('请选择要下载的附件');
    expect(invokeMock).not.toHaveBeenCalled();
    expect(useEmailFetchStore.getState().recognizing).toBe(false);
  });

  it('goes on after a failed entry and records only the successes', async () => {
    useEmailFetchStore.setState({ selectedKeys: ['6-3', '5-1', '5-2'] });
    const progress: unknown[] = [];
    const unsubscribe = useEmailFetchStore.subscribe((s) => {
      const shown = [s.phase, s.progressCurrent, s.progressTotal, s.progressLabel, s.recognizing];
      if (JSON.stringify(shown) !== JSON.stringify(progress.at(-1))) progress.push(shown);
    });
    commands({
      imap_download_attachment: ({ uid, attachmentIndex }) => {
        if (attachmentIndex === 1) throw 'gone';
        return `/data/attachments/${uid}_${attachmentIndex}`;
      },
      // a size query without a size counts 0
      get_file_metadata: ({ path }) => (String(path).endsWith('_3') ? { size: 99 } : {}),
      db_save_invoice_file: () => null,
      db_save_processed: () => null,
      db_get_processed: () => JSON.stringify([[6, 3], [5, 2]]),
    });
    const n = notices();
    await downloadSelected(n);
    unsubscribe();

    expect(calls('imap_download_attachment')).toEqual([
      { ...LOGIN, uid: 6, attachmentIndex: 3 },
      { ...LOGIN, uid: 5, attachmentIndex: 1 },
      { ...LOGIN, uid: 5, attachmentIndex: 2 },
    ]);
    expect(n.error).toHaveBeenCalledWith('下载失败 a.pdf');
    expect(n.success).toHaveBeenCalledWith('成功下载 2 个附件');
    expect(calls('db_save_processed')).toEqual([
      { keys: JSON.stringify([{ uid: 6, att_index: 3 }, { uid: 5, att_index: 2 }]) },
    ]);
    expect(useInvoiceFileStore.getState().files).toMatchObject([
      { filePath: '/data/attachments/6_3', fileName: 'c.png', fileSize: 99, status: 'pending', errorMessage: null },
      { filePath: '/data/attachments/5_2', fileName: 'b.pdf', fileSize: 0, status: 'pending' },
    ]);
    expect([...useEmailFetchStore.getState().processed]).toEqual(['6-3', '5-2']);
    expect(progress).toEqual([
      ['idle', 0, 0, '', true],
      ['downloading', 0, 3, '', true],
      ['downloading', 1, 3, 'c.png', true],
      ['downloading', 2, 3, 'a.pdf', true],
      ['downloading', 3, 3, 'b.pdf', true],
      ['downloading', 3, 3, 'b.pdf', false],
      ['idle', 0, 0, '', false],
    ]);
    // the downloaded attachments leave the selection; the failed one stays chosen
    expect(useEmailFetchStore.getState().selectedKeys).toEqual(['5-1']);
  });

  it('ends with the notice for 0 when every download fails, recording nothing', async () => {
    useEmailFetchStore.setState({ selectedKeys: ['5-1', '6-3'] });
    commands({ db_get_processed: () => '[]' });
    const n = notices();
    await downloadSelected(n);
    expect(n.error.mock.calls).toEqual([['下载失败 a.pdf'], ['下载失败 c.png']]);
    expect(n.success).toHaveBeenCalledWith('成功下载 0 个附件');
    expect(calls('db_save_processed')).toEqual([]);
  });

  it('ends without the closing notice but idle when the keys cannot be recorded', async () => {
    useEmailFetchStore.setState({ selectedKeys: ['5-2'] });
    commands({
      imap_download_attachment: () => '/p',
      get_file_metadata: () => ({ size: 1 }),
      db_save_invoice_file: () => null,
      db_save_processed: () => {
        throw 'database is locked';
      },
    });
    const n = notices();
    await downloadSelected(n);
    expect(n.success).not.toHaveBeenCalled();
    expect(useInvoiceFileStore.getState().files).toHaveLength(1);
    expect(useEmailFetchStore.getState()).toMatchObject({ recognizing: false, phase: 'idle', progressTotal: 0 });
  });
});

describe('testMailboxConnection', () => {
  it.each([
    ['an empty answer', () => [], 'success', '邮箱连接成功！'],
    [
      'a failure',
      () => {
        throw '连接失败: refused';
      },
      'error',
      '连接失败: 连接失败: refused',
    ],
  ] as const)('reports %s', async (_name, answer, kind, text) => {
    commands({ imap_fetch_emails: answer });
    const n = notices();
    await testMailboxConnection(n);
    expect(calls('imap_fetch_emails')).toEqual([{ ...LOGIN, days: 1 }]);
    expect(n[kind]).toHaveBeenCalledWith(text);
  });
});
