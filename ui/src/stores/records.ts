/** One item of an invoice, as the model and the ledgers know it. */
export interface InvoiceItem {
  name?: unknown;
  quantity?: unknown;
  unit_price?: unknown;
  amount?: unknown;
  tax_rate?: unknown;
  [key: string]: unknown;
}

/** An invoice in memory: the database record with `items` held as a list. */
export interface Invoice {
  id: string;
  invoiceNumber?: string | null;
  source: string;
  invoiceType?: string | null;
  invoiceDate?: string | null;
  amount: string | null;
  tax: string | null;
  total: string | null;
  sellerName?: string | null;
  sellerTaxId?: string | null;
  buyerName?: string | null;
  buyerTaxId?: string | null;
  items?: InvoiceItem[] | null;
  remarks?: string | null;
  recognizedAt?: number | null;
  /** Only on records added in this page life; not stored. */
  fileName?: string;
}

export type FileStatus = 'pending' | 'processing' | 'success' | 'failed';

export interface InvoiceFile {
  id: string;
  filePath: string;
  fileName: string;
  fileSize: number;
  status: FileStatus;
  errorMessage: string | null;
  createdAt: number;
  updatedAt: number;
}

/** A processed mailbox attachment as one text: UID, hyphen, attachment index ("42-3"). */
export type ProcessedEmailKey = string;

export const processedKey = (uid: number, attIndex: number): ProcessedEmailKey => `${uid}-${attIndex}`;
