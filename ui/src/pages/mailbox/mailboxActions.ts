import { invoke } from '../../shell/core';
import { useSettingsStore } from '../../stores/settingsStore';
import { useInvoiceStore } from '../../stores/invoiceStore';
import { newInvoiceFile, useInvoiceFileStore } from '../../stores/invoiceFileStore';
import { useEmailFetchStore } from '../../stores/mailboxStore';
import type { ProcessedEmailKey } from '../../stores/records';
import { errorText } from '../../utils/errorText';
import {
  buildWorkList,
  countNewAttachments,
  mailboxLogin,
  type EmailWithAttachment,
  type MailboxLogin,
} from '../../utils/mailbox';

/** The short notices a page shows at the top of the window. */
export interface Notices {
  success: (text: string) => void;
  error: (text: string) => void;
}

/** The mailbox settings of this moment as the login of a mailbox command. */
export function currentLogin(): MailboxLogin {
  const { emailType, emailAccount, emailPassword } = useSettingsStore.getState();
  return mailboxLogin(emailType, emailAccount, emailPassword);
}

/**
 * Searches the mailbox and puts the answer into the store. Answers the processed set read
 * after the search, or undefined when nothing was searched or the search failed.
 */
export async function searchMailbox(
  days: number,
  extraKeywords: string[] | null,
  notices: Notices,
): Promise<Set<ProcessedEmailKey> | undefined> {
  const login = currentLogin();
  if (!login.username || !login.password) {
    notices.error('请填写邮箱账号和密码');
    return undefined;
  }
  const mailbox = useEmailFetchStore.getState();
  mailbox.setLoading(true);
  try {
    const emails = await invoke<EmailWithAttachment[]>('imap_fetch_emails', { ...login, days, extraKeywords });
    mailbox.setEmails(emails);
    const processed = await useInvoiceStore.getState().getProcessedEmails();
    notices.success(`找到 ${emails.length} 封邮件，${countNewAttachments(emails, processed)} 个新附件`);
    return processed;
  } catch (e) {
    notices.error(`获取失败: ${errorText(e)}`);
    return undefined;
  } finally {
    mailbox.setLoading(false);
  }
}

/**
 * Downloads the selected attachments one at a time, each becoming a pending file, then
 * records the downloaded ones as processed. Answers the processed set read at the end, or
 * undefined when nothing ran or recording the keys failed.
 */
export async function downloadSelected(notices: Notices): Promise<Set<ProcessedEmailKey> | undefined> {
  const mailbox = useEmailFetchStore.getState();
  const work = buildWorkList(mailbox.selectedKeys, mailbox.emails);
  if (work.length === 0) {
    notices.error('请选择要下载的附件');
    return undefined;
  }
  const total = work.length;
  mailbox.setRecognizing(true);
  mailbox.setProgress('downloading', 0, total, '');
  try {
    const done: ProcessedEmailKey[] = [];
    for (const [i, { key, email, attachment }] of work.entries()) {
      const { filename } = attachment;
      mailbox.setProgress('downloading', i + 1, total, filename);
      try {
        const path = await invoke<string>('imap_download_attachment', {
          ...currentLogin(),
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
    await invoices.saveProcessedEmails(done);
    const processed = await invoices.getProcessedEmails();
    notices.success(`成功下载 ${done.length} 个附件`);
    return processed;
  } catch (e) {
    // The keys were not recorded: the files stay pending and show as new at the next search.
    console.error(e);
    return undefined;
  } finally {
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
