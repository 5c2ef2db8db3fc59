import { create } from 'zustand';
import { invoke } from '../shell/core';
import type { Invoice, ProcessedEmailKey } from './records';
import { processedKey } from './records';
import { invoiceNumberKey } from '../utils/invoiceNumber';

export interface InvoiceState {
  invoices: Invoice[];
  initialized: boolean;
  load: () => Promise<void>;
  addInvoice: (invoice: Invoice) => Promise<boolean>;
  /** Deletes the invoice; memory follows once the database has; fails with the command's error. */
  removeInvoice: (id: string) => Promise<void>;
  /** Deletes every invoice of both types; memory follows once the database has; fails with the command's error. */
  clearAll: () => Promise<void>;
  getExistingNumbers: () => Promise<Set<string>>;
  /** The keys recorded for the mailbox (see mailboxName); the empty set when they cannot be read. */
  getProcessedEmails: (mailbox: string) => Promise<Set<ProcessedEmailKey>>;
  /** Records the keys under the mailbox; fails when the command fails. */
  saveProcessedEmails: (mailbox: string, keys: ProcessedEmailKey[]) => Promise<void>;
}

/** A stored row's items text as a list; other values stay as they are. */
function itemsFromStored(items: unknown): Invoice['items'] {
  if (items === undefined || items === null) return [];
  return typeof items === 'string' ? JSON.parse(items) : (items as Invoice['items']);
}

/** The stored form: items as JSON text ("[]" for an empty list), null without a list. */
function storedForm(invoice: Invoice): Record<string, unknown> {
  return { ...invoice, items: Array.isArray(invoice.items) ? JSON.stringify(invoice.items) : null };
}

export const useInvoiceStore = create<InvoiceState>()((set, get) => ({
  invoices: [],
  initialized: false,

  load: async () => {
    try {
      const rows = JSON.parse(await invoke<string>('db_get_invoices')) as Invoice[];
      const invoices = rows.map((row) => ({ ...row, items: itemsFromStored(row.items) }));
      set({ invoices, initialized: true });
    } catch {
      set({ initialized: true });
    }
  },

  addInvoice: async (invoice) => {
    const number = invoiceNumberKey(invoice.invoiceNumber);
    if (number && get().invoices.some((i) => invoiceNumberKey(i.invoiceNumber) === number)) return false;
    const inserted = await invoke<boolean>('db_insert_invoice', { invoice: JSON.stringify(storedForm(invoice)) });
    if (inserted) set((s) => ({ invoices: [...s.invoices, invoice] }));
    return inserted;
  },

  removeInvoice: async (id) => {
    await invoke('db_delete_invoice', { id });
    set((s) => ({ invoices: s.invoices.filter((i) => i.id !== id) }));
  },

  // The commands answer in the order they were sent: an invoice whose insert was answered
  // after the clear was stored after it, and is added to the emptied list.
  clearAll: async () => {
    await invoke('db_clear_invoices');
    set({ invoices: [] });
  },

  getExistingNumbers: async () => {
    let numbers: (string | null | undefined)[];
    try {
      numbers = JSON.parse(await invoke<string>('db_get_invoice_numbers')) as string[];
    } catch {
      numbers = get().invoices.map((i) => i.invoiceNumber);
    }
    return new Set(numbers.flatMap((n) => invoiceNumberKey(n) ?? []));
  },

  getProcessedEmails: async (mailbox) => {
    try {
      const pairs = JSON.parse(await invoke<string>('db_get_mailbox_processed', { mailbox })) as [number, number][];
      return new Set(pairs.map(([uid, attIndex]) => processedKey(uid, attIndex)));
    } catch {
      return new Set();
    }
  },

  saveProcessedEmails: async (mailbox, keys) => {
    if (keys.length === 0) return;
    const records = keys.map((key) => {
      const [uid, attIndex] = key.split('-');
      return { uid: Number(uid), att_index: Number(attIndex) };
    });
    await invoke('db_save_mailbox_processed', { mailbox, keys: JSON.stringify(records) });
  },
}));
