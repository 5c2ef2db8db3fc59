import { EMAIL_PROVIDERS, effectiveEmailType, findEmailProvider } from '../constants';
import { processedKey, type ProcessedEmailKey } from '../stores/records';

/** One invoice-like attachment of a message, as the mailbox search answers it. */
export interface EmailAttachment {
  index: number;
  filename: string;
  content_type: string;
  size: number;
}

/** One message kept by the mailbox search. */
export interface EmailWithAttachment {
  uid: number;
  subject: string;
  from: string;
  date: string;
  attachments: EmailAttachment[];
}

/** The provider chooser's options, in table order. */
export const PROVIDER_OPTIONS = EMAIL_PROVIDERS.map(({ label, value }) => ({ label, value }));

/** The login part of both mailbox commands' arguments. */
export interface MailboxLogin {
  host: string;
  port: number;
  username: string;
  password: string;
}

/**
 * Server and credentials for the mailbox commands; an unknown provider gets no host and port
 * 993. The account goes out without blanks around it; the password exactly as typed.
 */
export function mailboxLogin(emailType: string, account: string, password: string): MailboxLogin {
  const provider = findEmailProvider(emailType);
  return { host: provider?.host ?? '', port: provider?.port ?? 993, username: account.trim(), password };
}

/**
 * The name of a mailbox: its provider and its account, trimmed and in lower case (a change
 * of letter case or a blank is not another mailbox). Each mailbox keeps its own processed
 * attachment keys under it, and the mailbox page's list belongs to the one that found it.
 */
export const mailboxName = (emailType: string, account: string): string =>
  `${effectiveEmailType(emailType)}:${account.trim().toLowerCase()}`;

const DAY_MS = 86_400_000;
const DEFAULT_DAYS = 30;

/**
 * Whole local days from `start` to `now`, at least 1; 30 without a start. The UTC offsets
 * are added so that a change to or from summer time does not cost or gain a day.
 */
export function daysBack(start: Date | null | undefined, now: Date): number {
  if (!start) return DEFAULT_DAYS;
  // getTimezoneOffset() is UTC minus local time, in minutes.
  const offsetShift = (start.getTimezoneOffset() - now.getTimezoneOffset()) * 60_000;
  const days = Math.trunc((now.getTime() - start.getTime() + offsetShift) / DAY_MS);
  return Math.max(1, days);
}

/** The user's extra search words: split at commas and white space, lower-cased; null when none. */
export function splitKeywords(text: string): string[] | null {
  const words = text
    .split(/[,，\s]+/)
    .map((w) => w.trim().toLowerCase())
    .filter((w) => w !== '');
  return words.length > 0 ? words : null;
}

/** An attachment's size in whole KB, halves rounded up. */
export const sizeInKb = (bytes: number): number => Math.round(bytes / 1024);

/** Whole per cent of a run done; 0 before a run has a length. */
export const progressPercent = (current: number, total: number): number =>
  total > 0 ? Math.round((current / total) * 100) : 0;

export const attachmentKey = (email: EmailWithAttachment, attachment: EmailAttachment): ProcessedEmailKey =>
  processedKey(email.uid, attachment.index);

/** The keys of all attachments of all messages, in list order. */
export const allAttachmentKeys = (emails: readonly EmailWithAttachment[]): ProcessedEmailKey[] =>
  emails.flatMap((e) => e.attachments.map((a) => attachmentKey(e, a)));

/** How many attachments of the list have not been imported before. */
export const countNewAttachments = (
  emails: readonly EmailWithAttachment[],
  processed: ReadonlySet<ProcessedEmailKey>,
): number => allAttachmentKeys(emails).filter((k) => !processed.has(k)).length;

export interface DownloadEntry {
  key: ProcessedEmailKey;
  email: EmailWithAttachment;
  attachment: EmailAttachment;
}

/** The selected attachments that the list still holds, in the order they were selected. */
export function buildWorkList(
  selectedKeys: Iterable<ProcessedEmailKey>,
  emails: readonly EmailWithAttachment[],
): DownloadEntry[] {
  const entries: DownloadEntry[] = [];
  for (const key of selectedKeys) {
    const [uid, index] = key.split('-');
    const email = emails.find((e) => String(e.uid) === uid);
    const attachment = email?.attachments.find((a) => String(a.index) === index);
    if (email && attachment) entries.push({ key, email, attachment });
  }
  return entries;
}
