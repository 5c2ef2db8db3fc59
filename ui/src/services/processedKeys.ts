// The processed attachment keys (uid, index) name attachments of one mailbox. Each mailbox
// keeps its own keys, so a mailbox configured again finds them as it left them.
import { effectiveEmailType } from '../constants';

/**
 * The name under which a mailbox's keys are kept: its provider and its account, trimmed and
 * in lower case (a change of letter case or a blank is not another mailbox).
 */
export const mailboxName = (emailType: string, account: string): string =>
  `${effectiveEmailType(emailType)}:${account.trim().toLowerCase()}`;
