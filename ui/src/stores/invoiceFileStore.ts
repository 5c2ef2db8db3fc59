import { create } from 'zustand';
import { invoke } from '../shell/core';
import { useBusyFilesStore } from './busyFilesStore';
import type { FileStatus, InvoiceFile } from './records';

export interface InvoiceFileState {
  files: InvoiceFile[];
  loading: boolean;
  loadFiles: () => Promise<void>;
  /** Shows and stores the records; answers those taken (a record whose path a run holds is not). */
  addFiles: (files: InvoiceFile[]) => Promise<InvoiceFile[]>;
  updateStatus: (id: string, status: FileStatus, errorMessage?: string | null) => Promise<void>;
  /** Deletes the row (the file on disk stays); memory follows once the database has; fails with the command's error. */
  deleteFile: (id: string) => Promise<void>;
}

/** A new file record as the import pages build it: pending, timed now. */
export function newInvoiceFile(filePath: string, fileName: string, fileSize: number | null | undefined): InvoiceFile {
  const now = Date.now();
  return {
    id: crypto.randomUUID(),
    filePath,
    fileName,
    fileSize: fileSize ?? 0,
    status: 'pending',
    errorMessage: null,
    createdAt: now,
    updatedAt: now,
  };
}

// Additions and status changes show at once; the database follows and its failures are only
// logged. A deletion shows once the database has made it, and its failure reaches the caller.
export const useInvoiceFileStore = create<InvoiceFileState>()((set) => ({
  files: [],
  loading: false,

  loadFiles: async () => {
    set({ loading: true });
    try {
      const files = JSON.parse(await invoke<string>('db_get_invoice_files')) as InvoiceFile[];
      set({ files, loading: false });
    } catch {
      set({ loading: false });
    }
  },

  addFiles: async (files) => {
    // The database keeps one row per path: a record saved for a path replaces the one shown,
    // unless a run holds that row. Then the row keeps its run's outcome and the record is
    // left out, in memory and in the database.
    const { busy } = useBusyFilesStore.getState();
    const taken: InvoiceFile[] = [];
    set((s) => {
      let shown = s.files;
      for (const file of files) {
        if (shown.some((f) => f.filePath === file.filePath && f.id !== file.id && busy.has(f.id))) continue;
        shown = [...shown.filter((f) => f.filePath !== file.filePath), file];
        taken.push(file);
      }
      return { files: shown };
    });
    try {
      for (const file of taken) await invoke('db_save_invoice_file', { file: JSON.stringify(file) });
    } catch (e) {
      console.error('保存发票文件失败:', e);
    }
    return taken;
  },

  updateStatus: async (id, status, errorMessage) => {
    const message = errorMessage || null;
    const updatedAt = Date.now();
    set((s) => ({
      files: s.files.map((f) => (f.id === id ? { ...f, status, errorMessage: message, updatedAt } : f)),
    }));
    try {
      await invoke('db_update_invoice_file_status', { id, status, errorMessage: message });
    } catch (e) {
      console.error('更新发票文件状态失败:', e);
    }
  },

  deleteFile: async (id) => {
    await invoke('db_delete_invoice_file', { id });
    set((s) => ({ files: s.files.filter((f) => f.id !== id) }));
  },
}));
