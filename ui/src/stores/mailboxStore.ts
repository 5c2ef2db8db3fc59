import { create } from 'zustand';
import type { ProcessedEmailKey } from './records';
import { allAttachmentKeys, type EmailWithAttachment } from '../utils/mailbox';

export type FetchPhase = 'idle' | 'downloading';

/** The mailbox page's list, selection and download progress; outlives the page, never saved. */
export interface EmailFetchState {
  emails: EmailWithAttachment[];
  /** Attachment keys in the order they were chosen. */
  selectedKeys: ProcessedEmailKey[];
  loading: boolean;
  recognizing: boolean;
  phase: FetchPhase;
  progressCurrent: number;
  progressTotal: number;
  progressLabel: string;
  setEmails: (emails: EmailWithAttachment[]) => void;
  toggleSelect: (key: ProcessedEmailKey) => void;
  selectAll: () => void;
  setLoading: (loading: boolean) => void;
  setRecognizing: (recognizing: boolean) => void;
  setProgress: (phase: FetchPhase, current: number, total: number, label: string) => void;
  clearProgress: () => void;
}

const IDLE_PROGRESS = { phase: 'idle', progressCurrent: 0, progressTotal: 0, progressLabel: '' } as const;

export const useEmailFetchStore = create<EmailFetchState>()((set) => ({
  emails: [],
  selectedKeys: [],
  loading: false,
  recognizing: false,
  ...IDLE_PROGRESS,

  setEmails: (emails) => set({ emails, selectedKeys: [] }),
  toggleSelect: (key) =>
    set((s) => ({
      selectedKeys: s.selectedKeys.includes(key)
        ? s.selectedKeys.filter((k) => k !== key)
        : [...s.selectedKeys, key],
    })),
  // A set: a key that two messages share (UID 0 when the server gave none) is held once.
  selectAll: () => set((s) => ({ selectedKeys: [...new Set(allAttachmentKeys(s.emails))] })),
  setLoading: (loading) => set({ loading }),
  setRecognizing: (recognizing) => set({ recognizing }),
  setProgress: (phase, progressCurrent, progressTotal, progressLabel) =>
    set({ phase, progressCurrent, progressTotal, progressLabel }),
  clearProgress: () => set(IDLE_PROGRESS),
}));
