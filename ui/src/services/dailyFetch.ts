// Once per UTC day at start: new invoice attachments of the last 30 days are downloaded,
// recognised and stored without the user's help. Reports to the console only.
import { invoke } from '../shell/core';
import { findEmailProvider } from '../constants';
import { useSettingsStore } from '../stores/settingsStore';
import { useInvoiceStore } from '../stores/invoiceStore';
import { processedKey, type ProcessedEmailKey } from '../stores/records';
import { utcDate } from '../utils/utcDate';
import { clientAndPacer, recognizeMailAttachment } from './recognition';

interface EmailAttachment {
  index: number;
  filename: string;
  content_type: string;
  size: number;
}

interface EmailWithAttachment {
  uid: number;
  subject: string;
  from: string;
  date: string;
  attachments: EmailAttachment[];
}

const FETCH_DAYS = 30;

export async function autoFetchInvoices(): Promise<void> {
  const settings = useSettingsStore.getState();
  const today = utcDate();
  const { apiKey, emailAccount, emailPassword } = settings;
  if (settings.lastAutoFetchDate === today || !apiKey || !emailAccount || !emailPassword) return;
  // Set before anything can fail: one attempt per UTC day whatever its outcome.
  settings.setLastAutoFetchDate(today);

  const provider = findEmailProvider(settings.emailType);
  if (!provider) return;
  const account = { host: provider.host, port: provider.port, username: emailAccount, password: emailPassword };

  try {
    const emails = await invoke<EmailWithAttachment[]>('imap_fetch_emails', { ...account, days: FETCH_DAYS });
    if (!emails || emails.length === 0) return;

    const invoiceStore = useInvoiceStore.getState();
    const processed = await invoiceStore.getProcessedEmails();
    const candidates = emails.flatMap((email) =>
      email.attachments
        .filter((att) => !processed.has(processedKey(email.uid, att.index)))
        .map((att) => ({ uid: email.uid, att })),
    );
    if (candidates.length === 0) return;
    console.log(`[自动获取] 发现 ${candidates.length} 个新附件`);

    const known = await invoiceStore.getExistingNumbers();
    const run = { ...clientAndPacer(settings), known };
    const tried: ProcessedEmailKey[] = [];
    for (const { uid, att } of candidates) {
      await recognizeMailAttachment({ ...account, uid, index: att.index, filename: att.filename }, run);
      tried.push(processedKey(uid, att.index));
    }

    await invoiceStore.saveProcessedEmails(tried);
    console.log(`[自动获取] 完成，处理了 ${tried.length} 个附件`);
  } catch (e) {
    console.error('[自动获取] 失败:', e);
  }
}

/** Started once by the application frame after the settings have loaded. */
export function runDailyAutoFetch(): Promise<void> {
  return autoFetchInvoices();
}
