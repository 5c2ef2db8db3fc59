import { create } from 'zustand';
import type { ProcessedEmailKey } from './records';
import { configuredMailbox, mailboxOf, useSettingsStore } from './settingsStore';
import { allAttachmentKeys, type EmailWithAttachment } from '../utils/mailbox';

export type FetchPhase = 'idle' | 'downloading';

/**
 * The mailbox page's list, selection, the keys imported before and the download progress;
 * outlives the page, so a run started there still reaches what the page shows. Never saved.
 * The list belongs to the mailbox whose search found it (see mailboxName): while the settings
 * name another mailbox it is kept but hidden and not downloaded from, and when they name its
 * mailbox again it is shown again with its selection (see useListShown).
 */
export interface EmailFetchState {
  /** The mailbox that found `emails`; null while there is no list. */
  owner: string | null;
  emails: EmailWithAttachment[];
  /** Attachment keys in the order they were chosen. */
  selectedKeys: ProcessedEmailKey[];
  /** The owner's keys imported before, as last read by a search or a download run. */
  processed: ReadonlySet<ProcessedEmailKey>;
  loading: boolean;
  recognizing: boolean;
  phase: FetchPhase;
  progressCurrent: number;
  progressTotal: number;
  progressLabel: string;
  /**
   * A search's answer from the mailbox searched: the list, with that mailbox's keys; the
   * selection is emptied. Answers whether the list is shown, that is whether that mailbox is
   * still the one configured.
   */
  setEmails: (owner: string, emails: EmailWithAttachment[], processed: ReadonlySet<ProcessedEmailKey>) => boolean;
  toggleSelect: (key: ProcessedEmailKey) => void;
  selectAll: () => void;
  /** Takes the keys of the mailbox out of the selection, if the list is still its own. */
  unselect: (owner: string, keys: readonly ProcessedEmailKey[]) => void;
  /** The mailbox's keys read anew, if the list is still its own. */
  setProcessed: (owner: string, processed: ReadonlySet<ProcessedEmailKey>) => void;
  setLoading: (loading: boolean) => void;
  setRecognizing: (recognizing: boolean) => void;
  setProgress: (phase: FetchPhase, current: number, total: number, label: string) => void;
  clearProgress: () => void;
}

const IDLE_PROGRESS = { phase: 'idle', progressCurrent: 0, progressTotal: 0, progressLabel: '' } as const;

export const useEmailFetchStore = create<EmailFetchState>()((set, get) => ({
  owner: null,
  emails: [],
  selectedKeys: [],
  processed: new Set(),
  loading: false,
  recognizing: false,
  ...IDLE_PROGRESS,

  setEmails: (owner, emails, processed) => {
    set({ owner, emails, processed, selectedKeys: [] });
    return isListShown();
  },
  toggleSelect: (key) =>
    set((s) => ({
      selectedKeys: s.selectedKeys.includes(key)
        ? s.selectedKeys.filter((k) => k !== key)
        : [...s.selectedKeys, key],
    })),
  // A set: a key that two messages share (UID 0 when the server gave none) is held once.
  selectAll: () => set((s) => ({ selectedKeys: [...new Set(allAttachmentKeys(s.emails))] })),
  unselect: (owner, keys) => {
    if (get().owner === owner) set((s) => ({ selectedKeys: s.selectedKeys.filter((k) => !keys.includes(k)) }));
  },
  setProcessed: (owner, processed) => {
    if (get().owner === owner) set({ processed });
  },
  setLoading: (loading) => set({ loading }),
  setRecognizing: (recognizing) => set({ recognizing }),
  setProgress: (phase, progressCurrent, progressTotal, progressLabel) =>
    set({ phase, progressCurrent, progressTotal, progressLabel }),
  clearProgress: () => set(IDLE_PROGRESS),
}));

/** Whether the list belongs to the mailbox that the settings name now: only then is it shown or used. */
export const isListShown = (): boolean => useEmailFetchStore.getState().owner === configuredMailbox();

/** isListShown as a page sees it, following both the list and the settings. */
export function useListShown(): boolean {
  const configured = useSettingsStore(mailboxOf);
  return useEmailFetchStore((s) => s.owner === configured);
}
