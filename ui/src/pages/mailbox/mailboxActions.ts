import { invoke } from '../../shell/core';
import { configuredMailbox, useSettingsStore } from '../../stores/settingsStore';
import { useInvoiceStore } from '../../stores/invoiceStore';
import { newInvoiceFile, useInvoiceFileStore } from '../../stores/invoiceFileStore';
import { isListShown, useEmailFetchStore } from '../../stores/mailboxStore';
import type { ProcessedEmailKey } from '../../stores/records';
import { errorText } from '../../utils/errorText';
import type { Notice } from '../../services/recognition';
import {
  buildWorkList,
  countNewAttachments,
  mailboxLogin,
  type EmailWithAttachment,
  type MailboxLogin,
} from '../../utils/mailbox';

/** The two kinds of short notice the mailbox actions show. */
export type Notices = Pick<Notice, 'success' | 'error'>;

/** The mailbox settings of this moment as the login of a mailbox command. */
export function currentLogin(): MailboxLogin {
  const { emailType, emailAccount, emailPassword } = useSettingsStore.getState();
  return mailboxLogin(emailType, emailAccount, emailPassword);
}

/**
 * Searches the mailbox and puts the answer and the processed keys into the store; the notice
 * only while that mailbox is still the one configured (else the page says it changed).
 */
export async function searchMailbox(days: number, extraKeywords: string[] | null, notices: Notices): Promise<void> {
  const login = currentLogin();
  if (!login.username || !login.password) {
    notices.error('请填写邮箱账号和密码');
    return;
  }
  const searched = configuredMailbox();
  const mailbox = useEmailFetchStore.getState();
  mailbox.setLoading(true);
  try {
    const emails = await invoke<EmailWithAttachment[]>('imap_fetch_emails', { ...login, days, extraKeywords });
    const processed = await useInvoiceStore.getState().getProcessedEmails(searched);
    // The list and its keys change together, once both are in hand.
    if (!mailbox.setEmails(searched, emails, processed)) return;
    notices.success(`找到 ${emails.length} 封邮件，${countNewAttachments(emails, processed)} 个新附件`);
  } catch (e) {
    notices.error(`获取失败: ${errorText(e)}`);
  } finally {
    mailbox.setLoading(false);
  }
}

/**
 * Downloads the selected attachments one at a time, each becoming a pending file, then
 * records the downloaded ones as processed and takes them out of the selection. Only a list
 * that is shown is downloaded from, so the settings of this moment log in to the mailbox that
 * found it. A change of mailbox meanwhile hides the list; the run goes on logged in as it
 * began, recording its keys under its own mailbox.
 */
export async function downloadSelected(notices: Notices): Promise<void> {
  const mailbox = useEmailFetchStore.getState();
  const work = isListShown() ? buildWorkList(mailbox.selectedKeys, mailbox.emails) : [];
  if (work.length === 0) {
    notices.error('请选择要下载的附件');
    return;
  }
  const login = currentLogin();
  const from = configuredMailbox();
  const total = work.length;
  mailbox.setRecognizing(true);
  mailbox.setProgress('downloading', 0, total, '');
  const done: ProcessedEmailKey[] = [];
  try {
    for (const [i, { key, email, attachment }] of work.entries()) {
      const { filename } = attachment;
      mailbox.setProgress('downloading', i + 1, total, filename);
      try {
        const path = await invoke<string>('imap_download_attachment', {
          ...login,
          uid: email.uid,
          attachmentIndex: attachment.index,
        });
        const meta = await invoke<{ size?: number | null }>('get_file_metadata', { path });
        await useInvoiceFileStore.getState().addFiles([newInvoiceFile(path, filename, meta?.size)]);
        done.push(key);
      } catch (e) {
        console.error(`下载失败 ${filename}:`, e);
        notices.error(`下载失败 ${filename}`);
      }
    }
    const invoices = useInvoiceStore.getState();
    await invoices.saveProcessedEmails(from, done);
    mailbox.setProcessed(from, await invoices.getProcessedEmails(from));
    notices.success(`成功下载 ${done.length} 个附件`);
  } catch (e) {
    // The keys were not recorded: the files stay pending and show as new at the next search.
    console.error(e);
  } finally {
    mailbox.unselect(from, done);
    mailbox.setRecognizing(false);
    mailbox.clearProgress();
  }
}

/** The settings page's mailbox test: a one-day search whose messages are not kept. */
export async function testMailboxConnection(notices: Notices): Promise<void> {
  const login = currentLogin();
  if (!login.username || !login.password) {
    notices.error('请填写邮箱账号和密码');
    return;
  }
  try {
    await invoke('imap_fetch_emails', { ...login, days: 1 });
    notices.success('邮箱连接成功！');
  } catch (e) {
    notices.error(`连接失败: ${errorText(e)}`);
  }
}
