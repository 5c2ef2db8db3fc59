import { create } from 'zustand';
import type { ProcessedEmailKey } from './records';
import { configuredMailbox, useSettingsStore } from './settingsStore';
import { allAttachmentKeys, type EmailWithAttachment } from '../utils/mailbox';

export type FetchPhase = 'idle' | 'downloading';

/**
 * The mailbox page's list, selection, the keys imported before and the download progress;
 * outlives the page, so a run started there still reaches what the page shows. Never saved.
 * The list belongs to the mailbox whose search found it (see mailboxName) and is shown only
 * while that mailbox is the one configured.
 */
export interface EmailFetchState {
  /** The mailbox that found `emails`; null while there is no list. */
  owner: string | null;
  emails: EmailWithAttachment[];
  /** Attachment keys in the order they were chosen. */
  selectedKeys: ProcessedEmailKey[];
  /** The owner's keys imported before, as last read by a search or a download run. */
  processed: ReadonlySet<ProcessedEmailKey>;
  /** A list was dropped because the mailbox changed after its search. */
  mailboxChanged: boolean;
  loading: boolean;
  recognizing: boolean;
  phase: FetchPhase;
  progressCurrent: number;
  progressTotal: number;
  progressLabel: string;
  /**
   * A search's answer from the mailbox searched: the list, shown with that mailbox's keys;
   * the selection is emptied. When another mailbox is configured by now, the answer is
   * dropped instead. Answers whether the list was taken.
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

const dropped = () => ({ owner: null, emails: [], selectedKeys: [], processed: new Set<string>(), mailboxChanged: true });

export const useEmailFetchStore = create<EmailFetchState>()((set, get) => ({
  owner: null,
  emails: [],
  selectedKeys: [],
  processed: new Set(),
  mailboxChanged: false,
  loading: false,
  recognizing: false,
  ...IDLE_PROGRESS,

  setEmails: (owner, emails, processed) => {
    const taken = owner === configuredMailbox();
    set(taken ? { owner, emails, processed, selectedKeys: [], mailboxChanged: false } : dropped());
    return taken;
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

// A change of provider or account drops the list of the mailbox configured before.
useSettingsStore.subscribe(() => {
  const { owner } = useEmailFetchStore.getState();
  if (owner !== null && owner !== configuredMailbox()) {
    useEmailFetchStore.setState(dropped());
  }
});
