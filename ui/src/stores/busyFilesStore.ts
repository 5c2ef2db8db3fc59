import { create } from 'zustand';

/**
 * The file rows that a recognition run holds, from the moment they are queued until their
 * recognition has ended, whichever page started the run. A busy row is never started again
 * and never deleted; every other row stays free.
 */
export interface BusyFilesState {
  busy: ReadonlySet<string>;
  /** The file list's own batch run is under way (its toolbar button shows it). */
  batchRunning: boolean;
  /** Marks the rows busy; answers those that were not busy already, in the order given. */
  claim: (ids: readonly string[]) => string[];
  release: (id: string) => void;
  setBatchRunning: (running: boolean) => void;
}

export const useBusyFilesStore = create<BusyFilesState>()((set, get) => ({
  busy: new Set(),
  batchRunning: false,

  claim: (ids) => {
    const busy = new Set(get().busy);
    const claimed: string[] = [];
    for (const id of ids) {
      if (busy.has(id)) continue;
      busy.add(id);
      claimed.push(id);
    }
    if (claimed.length > 0) set({ busy });
    return claimed;
  },

  release: (id) => {
    if (!get().busy.has(id)) return;
    const busy = new Set(get().busy);
    busy.delete(id);
    set({ busy });
  },

  setBatchRunning: (batchRunning) => set({ batchRunning }),
}));
