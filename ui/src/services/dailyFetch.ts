// Once per UTC day at start: new invoice attachments of the last 30 days are downloaded,
// recognised and stored without the user's help. Reports to the console only. An attachment
// counts as processed once its invoice is stored (or known already), or once its reply was
// read and says it is no invoice; one that failed otherwise, a reply that could not be read
// included, is tried again on a later day. The keys are read and saved under the mailbox the
// fetch searched, whatever mailbox the user has configured since.
import { invoke } from '../shell/core';
import { findEmailProvider } from '../constants';
import { useSettingsStore } from '../stores/settingsStore';
import { useInvoiceStore } from '../stores/invoiceStore';
import type { ProcessedEmailKey } from '../stores/records';
import { attachmentKey, mailboxLogin, mailboxName, type EmailWithAttachment } from '../utils/mailbox';
import { utcDate } from '../utils/utcDate';
import { clientAndPacer, recognizeMailAttachment } from './recognition';

const FETCH_DAYS = 30;

export async function autoFetchInvoices(): Promise<void> {
  const settings = useSettingsStore.getState();
  const today = utcDate();
  const login = mailboxLogin(settings.emailType, settings.emailAccount, settings.emailPassword);
  if (settings.lastAutoFetchDate === today || !settings.apiKey || !login.username || !login.password) return;
  // Set before anything can fail: one attempt per UTC day whatever its outcome.
  settings.setLastAutoFetchDate(today);

  if (!findEmailProvider(settings.emailType)) return;
  const mailbox = mailboxName(settings.emailType, settings.emailAccount);

  try {
    const emails = await invoke<EmailWithAttachment[]>('imap_fetch_emails', { ...login, days: FETCH_DAYS });
    if (!emails || emails.length === 0) return;

    const invoiceStore = useInvoiceStore.getState();
    const processed = await invoiceStore.getProcessedEmails(mailbox);
    const candidates = emails.flatMap((email) =>
      email.attachments
        .filter((att) => !processed.has(attachmentKey(email, att)))
        .map((att) => ({ email, att })),
    );
    if (candidates.length === 0) return;
    console.log(`[自动获取] 发现 ${candidates.length} 个新附件`);

    const known = await invoiceStore.getExistingNumbers();
    const run = { ...clientAndPacer(settings), known };
    const imported: ProcessedEmailKey[] = [];
    for (const { email, att } of candidates) {
      const attachment = { ...login, uid: email.uid, index: att.index, filename: att.filename };
      if (await recognizeMailAttachment(attachment, run)) imported.push(attachmentKey(email, att));
    }
    if (imported.length === 0) return;

    await invoiceStore.saveProcessedEmails(mailbox, imported);
    console.log(`[自动获取] 完成，处理了 ${imported.length} 个附件`);
  } catch (e) {
    console.error('[自动获取] 失败:', e);
  }
}

/** Started once by the application frame after the settings have loaded. */
export function runDailyAutoFetch(): Promise<void> {
  return autoFetchInvoices();
}
