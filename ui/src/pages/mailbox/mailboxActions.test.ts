import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../shell/core';
import { useSettingsStore } from '../../stores/settingsStore';
import { useInvoiceFileStore } from '../../stores/invoiceFileStore';
import { isListShown, useEmailFetchStore } from '../../stores/mailboxStore';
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

/** The two key commands over keys kept per mailbox, as the database keeps them. */
function keptKeys() {
  const kept: Record<string, string[]> = {};
  return {
    byMailbox: () => kept,
    commands: {
      db_get_mailbox_processed: ({ mailbox }: Record<string, unknown>) =>
        JSON.stringify((kept[String(mailbox)] ?? []).map((key) => key.split('-').map(Number))),
      db_save_mailbox_processed: ({ mailbox, keys }: Record<string, unknown>) => {
        const list = (kept[String(mailbox)] ??= []);
        for (const { uid, att_index } of JSON.parse(String(keys))) {
          if (!list.includes(`${uid}-${att_index}`)) list.push(`${uid}-${att_index}`);
        }
        return null;
      },
    },
  };
}
const downloads = {
  imap_download_attachment: ({ uid, attachmentIndex }: Record<string, unknown>) => `/data/attachments/${uid}_${attachmentIndex}`,
  get_file_metadata: () => ({ size: 1 }),
  db_save_invoice_file: () => null,
};

beforeEach(() => {
  invokeMock.mockReset();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  useSettingsStore.setState({
    emailType: 'qq', emailAccount: LOGIN.username, emailPassword: LOGIN.password,
  });
  useInvoiceFileStore.setState({ files: [] });
  useEmailFetchStore.setState({ emails: [], selectedKeys: [], processed: new Set(), loading: false, recognizing: false });
  useEmailFetchStore.getState().clearProgress();
});
afterEach(() => vi.restoreAllMocks());

describe('searchMailbox', () => {
  it('asks for nothing without account or password', async () => {
    for (const missing of [{ emailAccount: '' }, { emailAccount: ' \t ' }, { emailPassword: '' }]) {
      useSettingsStore.setState(missing);
      const n = notices();
      await searchMailbox(30, null, n);
      expect(n.error).toHaveBeenCalledWith('请填写邮箱账号和密码');
      useSettingsStore.setState({ emailAccount: LOGIN.username, emailPassword: LOGIN.password });
    }
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('replaces the list, empties the selection and counts the new attachments', async () => {
    useSettingsStore.setState({ emailAccount: ` ${LOGIN.username} ` });
    useEmailFetchStore.setState({ selectedKeys: ['1-1'] });
    commands({ imap_fetch_emails: () => EMAILS, db_get_mailbox_processed: () => JSON.stringify([[5, 2]]) });
    const n = notices();
    await searchMailbox(7, ['foo'], n);
    expect(calls('imap_fetch_emails')).toEqual([{ ...LOGIN, days: 7, extraKeywords: ['foo'] }]);
    expect(useEmailFetchStore.getState()).toMatchObject({ emails: EMAILS, selectedKeys: [], loading: false });
    expect([...useEmailFetchStore.getState().processed]).toEqual(['5-2']);
    expect(calls('db_get_mailbox_processed')).toEqual([{ mailbox: 'qq:me@qq.com' }]);
    expect(n.success).toHaveBeenCalledWith('找到 2 封邮件，2 个新附件');
  });

  it('brings back the keys of each mailbox configured again, and changes list and keys together', async () => {
    const kept = keptKeys();
    // Mailbox A holds both messages, B only the first.
    const fetch = ({ username }: Record<string, unknown>) =>
      String(username).trim().toLowerCase() === 'me@qq.com' ? EMAILS : EMAILS.slice(0, 1);
    commands({ imap_fetch_emails: fetch, ...kept.commands, ...downloads });
    const lists: string[] = [];
    const unsubscribe = useEmailFetchStore.subscribe((s) => {
      lists.push(`${s.owner}|${s.emails.length}:${[...s.processed].join(',')}`);
    });
    const steps: [string, string, string | null, string][] = [
      // account configured, attachment downloaded, notice of the search after it
      ['me@qq.com', 'qq', '5-1', '找到 2 封邮件，2 个新附件'],
      ['you@qq.com', 'qq', null, '找到 1 封邮件，2 个新附件'],
      ['  ME@qq.com ', 'qq', null, '找到 2 封邮件，2 个新附件'],
      ['me@qq.com', '163', null, '找到 2 封邮件，3 个新附件'],
      ['me@qq.com', '', null, '找到 2 封邮件，2 个新附件'],
    ];
    for (const [account, emailType, download, notice] of steps) {
      useSettingsStore.setState({ emailAccount: account, emailType });
      if (download) {
        useEmailFetchStore.setState({ owner: 'qq:me@qq.com', emails: EMAILS, selectedKeys: [download] });
        await downloadSelected(notices());
      }
      const n = notices();
      await searchMailbox(30, null, n);
      expect(n.success).toHaveBeenCalledWith(notice);
    }
    unsubscribe();
    expect(kept.byMailbox()).toEqual({ 'qq:me@qq.com': ['5-1'] });
    expect(calls('imap_download_attachment')).toHaveLength(1);
    // A list never goes with the keys of another mailbox: owner, list and keys change together.
    expect(lists.filter((s, i) => s !== lists[i - 1])).toEqual([
      'qq:me@qq.com|2:', 'qq:me@qq.com|2:5-1', 'qq:you@qq.com|1:', 'qq:me@qq.com|2:5-1', '163:me@qq.com|2:', 'qq:me@qq.com|2:5-1',
    ]);
  });

  it('hides the answer of a search during which the account changed, and downloads nothing from it', async () => {
    commands({
      imap_fetch_emails: () => {
        useSettingsStore.setState({ emailAccount: 'you@qq.com' });
        return EMAILS;
      },
      db_get_mailbox_processed: () => '[]',
    });
    const n = notices();
    await searchMailbox(30, null, n);
    expect(n.success).not.toHaveBeenCalled();
    expect(useEmailFetchStore.getState()).toMatchObject({ owner: 'qq:me@qq.com', emails: EMAILS, loading: false });
    expect(isListShown()).toBe(false);

    useEmailFetchStore.getState().selectAll();
    await downloadSelected(n);
    expect(n.error).toHaveBeenCalledWith('请选择要下载的附件');
    expect(calls('imap_download_attachment')).toEqual([]);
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
  beforeEach(() => useEmailFetchStore.setState({ owner: 'qq:me@qq.com', emails: EMAILS }));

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
    const kept = keptKeys();
    commands({
      imap_download_attachment: ({ uid, attachmentIndex }) => {
        if (attachmentIndex === 1) throw 'gone';
        return `/data/attachments/${uid}_${attachmentIndex}`;
      },
      // a size query without a size counts 0
      get_file_metadata: ({ path }) => (String(path).endsWith('_3') ? { size: 99 } : {}),
      db_save_invoice_file: () => null,
      ...kept.commands,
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
    expect(kept.byMailbox()).toEqual({ 'qq:me@qq.com': ['6-3', '5-2'] });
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
    commands({ db_get_mailbox_processed: () => '[]' });
    const n = notices();
    await downloadSelected(n);
    expect(n.error.mock.calls).toEqual([['下载失败 a.pdf'], ['下载失败 c.png']]);
    expect(n.success).toHaveBeenCalledWith('成功下载 0 个附件');
    expect(calls('db_save_mailbox_processed')).toEqual([]);
  });

  it('finishes a run under the mailbox it began with when the account changes meanwhile', async () => {
    useEmailFetchStore.setState({ selectedKeys: ['5-1', '5-2', '6-3'] });
    const kept = keptKeys();
    commands({
      ...downloads,
      ...kept.commands,
      imap_download_attachment: ({ uid, attachmentIndex }) => {
        if (attachmentIndex === 1) useSettingsStore.setState({ emailAccount: 'You@qq.com', emailPassword: 'other' });
        return `/data/attachments/${uid}_${attachmentIndex}`;
      },
    });
    const n = notices();
    await downloadSelected(n);
    expect(calls('imap_download_attachment')).toEqual([
      { ...LOGIN, uid: 5, attachmentIndex: 1 },
      { ...LOGIN, uid: 5, attachmentIndex: 2 },
      { ...LOGIN, uid: 6, attachmentIndex: 3 },
    ]);
    expect(kept.byMailbox()).toEqual({ 'qq:me@qq.com': ['5-1', '5-2', '6-3'] });
    expect(n.success).toHaveBeenCalledWith('成功下载 3 个附件');
    // The list of the mailbox before is hidden, with what the run did to it.
    expect(isListShown()).toBe(false);
    expect(useEmailFetchStore.getState()).toMatchObject({ owner: 'qq:me@qq.com', emails: EMAILS, selectedKeys: [], recognizing: false });
    expect([...useEmailFetchStore.getState().processed]).toEqual(['5-1', '5-2', '6-3']);
  });

  it('ends without the closing notice but idle when the keys cannot be recorded', async () => {
    useEmailFetchStore.setState({ selectedKeys: ['5-2'] });
    commands({
      imap_download_attachment: () => '/p',
      get_file_metadata: () => ({ size: 1 }),
      db_save_invoice_file: () => null,
      db_save_mailbox_processed: () => {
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
