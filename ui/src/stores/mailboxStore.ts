import { create } from 'zustand';
import type { ProcessedEmailKey } from './records';
import { allAttachmentKeys, type EmailWithAttachment } from '../utils/mailbox';

export type FetchPhase = 'idle' | 'downloading';

/**
 * The mailbox page's list, selection, the keys imported before and the download progress;
 * outlives the page, so a run started there still reaches what the page shows. Never saved.
 */
export interface EmailFetchState {
  emails: EmailWithAttachment[];
  /** Attachment keys in the order they were chosen. */
  selectedKeys: ProcessedEmailKey[];
  /** The keys imported before, as last read by a search or a download run. */
  processed: ReadonlySet<ProcessedEmailKey>;
  loading: boolean;
  recognizing: boolean;
  phase: FetchPhase;
  progressCurrent: number;
  progressTotal: number;
  progressLabel: string;
  /** A search's answer: the list, shown with its mailbox's keys; the selection is emptied. */
  setEmails: (emails: EmailWithAttachment[], processed: ReadonlySet<ProcessedEmailKey>) => void;
  toggleSelect: (key: ProcessedEmailKey) => void;
  selectAll: () => void;
  /** Takes the keys out of the selection. */
  unselect: (keys: readonly ProcessedEmailKey[]) => void;
  setProcessed: (processed: ReadonlySet<ProcessedEmailKey>) => void;
  setLoading: (loading: boolean) => void;
  setRecognizing: (recognizing: boolean) => void;
  setProgress: (phase: FetchPhase, current: number, total: number, label: string) => void;
  clearProgress: () => void;
}

const IDLE_PROGRESS = { phase: 'idle', progressCurrent: 0, progressTotal: 0, progressLabel: '' } as const;

export const useEmailFetchStore = create<EmailFetchState>()((set) => ({
  emails: [],
  selectedKeys: [],
  processed: new Set(),
  loading: false,
  recognizing: false,
  ...IDLE_PROGRESS,

  setEmails: (emails, processed) => set({ emails, processed, selectedKeys: [] }),
  toggleSelect: (key) =>
    set((s) => ({
      selectedKeys: s.selectedKeys.includes(key)
        ? s.selectedKeys.filter((k) => k !== key)
        : [...s.selectedKeys, key],
    })),
  // A set: a key that two messages share (UID 0 when the server gave none) is held once.
  selectAll: () => set((s) => ({ selectedKeys: [...new Set(allAttachmentKeys(s.emails))] })),
  unselect: (keys) => set((s) => ({ selectedKeys: s.selectedKeys.filter((k) => !keys.includes(k)) })),
  setProcessed: (processed) => set({ processed }),
  setLoading: (loading) => set({ loading }),
  setRecognizing: (recognizing) => set({ recognizing }),
  setProgress: (phase, progressCurrent, progressTotal, progressLabel) =>
    set({ phase, progressCurrent, progressTotal, progressLabel }),
  clearProgress: () => set(IDLE_PROGRESS),
}));
