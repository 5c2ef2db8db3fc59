// The processed attachment keys (uid, index) carry no account: they belong to the one
// mailbox named in the settings, and are cleared when the user has moved to another.
import { invoke } from '../shell/core';
import { effectiveEmailType } from '../constants';
import { useSettingsStore } from '../stores/settingsStore';

/** The name of a mailbox: its provider and its account. */
export const mailboxName = (emailType: string, account: string): string => `${effectiveEmailType(emailType)}:${account}`;

/**
 * Makes the stored keys those of the given mailbox, before they are read or added to: keys
 * recorded for another mailbox are cleared. Keys recorded before any mailbox was named are
 * taken as this one's. Fails when the keys cannot be cleared.
 */
export async function adoptProcessedKeys(emailType: string, account: string): Promise<void> {
  const settings = useSettingsStore.getState();
  const name = mailboxName(emailType, account);
  if (settings.processedMailbox === name) return;
  if (settings.processedMailbox !== '') await invoke('db_clear_processed');
  settings.setProcessedMailbox(name);
}
