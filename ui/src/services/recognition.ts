// One document in, at most one stored invoice out: pacer grant, PDF text or image, model
// request, parsing, purchase or sale, duplicate test, addInvoice. The upload page, the file
// list and the daily fetch run the same core and differ in statuses, notices and logging.
import { invoke } from '../shell/core';
import { appDataDir } from '../shell/path';
import { pacerRate } from '../constants';
import { ZhipuClient } from './zhipuClient';
import { getGlobalLimiter, type RateLimiter } from './rateLimiter';
import { INVOICE_PROMPT } from '../utils/invoicePrompt';
import { determineInvoiceType, readInvoiceReply, trimText, type InvoiceType, type ParsedInvoice } from '../utils/invoiceParser';
import { isPdfFile, readImageAsBase64, readTextFile } from '../utils/fileUtils';
import { errorText } from '../utils/errorText';
import { normaliseInvoiceDate } from '../utils/invoiceDate';
import type { MailboxLogin } from '../utils/mailbox';
import { useSettingsStore } from '../stores/settingsStore';
import { useInvoiceStore } from '../stores/invoiceStore';
import { newInvoiceFile, useInvoiceFileStore } from '../stores/invoiceFileStore';
import { useBusyFilesStore } from '../stores/busyFilesStore';
import type { Invoice, InvoiceFile, InvoiceItem } from '../stores/records';

/** The short notices at the top of the window (antd's `message` in the pages). */
export interface Notice {
  success(text: string): unknown;
  info(text: string): unknown;
  warning(text: string): unknown;
  error(text: string): unknown;
}

export interface DocumentRef {
  path: string;
  name: string;
}

export type Outcome =
  | { kind: 'stored'; invoice: Invoice }
  | { kind: 'alreadyStored' }
  | { kind: 'duplicate'; invoiceNumber: string }
  | { kind: 'unreadable' }
  | { kind: 'failed'; error: string };

type Source = 'upload' | 'email';

interface Company {
  buyerName: string;
  buyerTaxId: string;
}

interface CoreOptions {
  client: ZhipuClient;
  limiter: RateLimiter;
  company: Company;
  /** Where the document came from; asked first, so that a failure there costs no request. */
  source: Source | (() => Promise<Source>);
  /** Console tag of the line before the model request; no line without one. */
  logTag?: string;
  /** Runs once the pacer has granted the slot; may name the document to read instead. */
  afterGrant?: () => Promise<DocumentRef | void>;
  knownNumbers: () => Set<string> | Promise<Set<string>>;
}

/** The failure of a reply, read whole, that names no invoice number, date or amount: the document is no invoice. */
export const NOT_AN_INVOICE = '未识别到发票信息';

/** A PDF text shorter than this (trimmed) has no usable text layer, e.g. a scan. */
const MIN_PDF_TEXT = 10;

/** The model's reply, or undefined for a PDF without usable text (no request is made). */
async function askModel(doc: DocumentRef, client: ZhipuClient, logTag?: string): Promise<string | undefined> {
  if (isPdfFile(doc.path)) {
    const text = await readTextFile(doc.path);
    if (text === undefined || text === null || [...trimText(text)].length < MIN_PDF_TEXT) return undefined;
    if (logTag) console.log(`${logTag} ${doc.name} → PDF文本 → ${client.textModel}`);
    return client.chatText(INVOICE_PROMPT, text);
  }
  const dataUrl = await readImageAsBase64(doc.path);
  if (logTag) console.log(`${logTag} ${doc.name} → 图片 → ${client.visionModel}`);
  return client.analyzeImage(dataUrl, INVOICE_PROMPT);
}

/** A purchase names the company as buyer where the settings have it; a sale keeps the customer. */
export function buildInvoice(
  parsed: ParsedInvoice,
  type: InvoiceType,
  fileName: string,
  source: Source,
  company: Company,
): Invoice {
  const purchase = type === 'purchase';
  return {
    id: crypto.randomUUID(),
    source,
    invoiceType: type,
    fileName,
    invoiceNumber: parsed.invoice_number,
    invoiceDate: normaliseInvoiceDate(parsed.invoice_date),
    amount: parsed.amount,
    tax: parsed.tax,
    total: parsed.total,
    sellerName: parsed.seller_name,
    sellerTaxId: parsed.seller_tax_id,
    buyerName: purchase && company.buyerName ? company.buyerName : parsed.buyer_name,
    buyerTaxId: purchase && company.buyerTaxId ? company.buyerTaxId : parsed.buyer_tax_id,
    items: parsed.items as InvoiceItem[],
    remarks: parsed.remarks,
    recognizedAt: Date.now(),
  };
}

export async function recognizeDocument(doc: DocumentRef, o: CoreOptions): Promise<Outcome> {
  try {
    const source = typeof o.source === 'function' ? await o.source() : o.source;
    await o.limiter.acquire();
    const target = (await o.afterGrant?.()) ?? doc;
    const reply = await askModel(target, o.client, o.logTag);
    if (reply === undefined) return { kind: 'unreadable' };
    const reading = readInvoiceReply(reply);
    if (reading.kind === 'notInvoice') return { kind: 'failed', error: NOT_AN_INVOICE };
    if (reading.kind === 'unread') return { kind: 'failed', error: reading.reason };
    const parsed = reading.invoice;
    const type = determineInvoiceType(parsed, o.company.buyerName, o.company.buyerTaxId);
    const invoice = buildInvoice(parsed, type, target.name, source, o.company);
    const known = await o.knownNumbers();
    const number = invoice.invoiceNumber;
    if (number && known.has(number)) return { kind: 'duplicate', invoiceNumber: number };
    const stored = await useInvoiceStore.getState().addInvoice(invoice);
    return stored ? { kind: 'stored', invoice } : { kind: 'alreadyStored' };
  } catch (e) {
    return { kind: 'failed', error: errorText(e) };
  }
}

type ClientSettings = Company & { apiKey: string; textModel: string; visionModel: string };

/** A client and the company from the settings. */
function settingsClient(s: ClientSettings): { client: ZhipuClient; company: Company } {
  return {
    client: new ZhipuClient(s.apiKey, s.textModel, s.visionModel),
    company: { buyerName: s.buyerName, buyerTaxId: s.buyerTaxId },
  };
}

/** The one shared pacer, at the rate of the chosen models. */
const sharedPacer = (s: ClientSettings): RateLimiter => getGlobalLimiter(pacerRate(s.textModel, s.visionModel));

/** A client from the settings (the current ones by default) and the shared pacer at their rate. */
export function clientAndPacer(s: ClientSettings = useSettingsStore.getState()): {
  client: ZhipuClient;
  limiter: RateLimiter;
  company: Company;
} {
  return { ...settingsClient(s), limiter: sharedPacer(s) };
}

/**
 * The notice of a failed recognition, chosen by the error text. A 429 reaches here only once
 * the client has used up its retries, and nothing tries the document again by itself.
 */
export function failureNotice(name: string, error: string): string {
  if (error.includes('400')) return `${name}: 图片太大或格式不支持`;
  if (error.includes('429')) return `${name}: 请求过于频繁，已多次重试仍失败，请稍后在文件列表中重新识别`;
  return `${name} 识别失败: ${error}`;
}

/** A file under the application's `attachments` folder came from the mailbox; any other was uploaded. */
export function sourceOfPath(path: string, appDataPath: string): Source {
  const folder = `${appDataPath.replace(/\/+$/, '')}/attachments/`;
  return path.startsWith(folder) ? 'email' : 'upload';
}

/** The name to show for a path: after the last "/", or the whole path when that is empty. */
export function nameOfPath(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1) || path;
}

export interface UploadResult {
  stored: Invoice[];
  duplicates: number;
}

/**
 * One upload run over the chosen paths: records the files as pending, then recognises
 * them all side by side (the pacer grants them in order). A path whose row a run holds
 * already is left out. Null when no file could be recorded, so the caller keeps its selection.
 */
export async function runUpload(paths: readonly string[], notice: Notice): Promise<UploadResult | null> {
  const files: InvoiceFile[] = [];
  for (const path of paths) {
    const name = nameOfPath(path);
    try {
      const meta = await invoke<{ size?: number } | null>('get_file_metadata', { path });
      files.push(newInvoiceFile(path, name, meta?.size));
    } catch (e) {
      console.error(`获取文件元数据失败 ${name}:`, e);
      notice.error(`获取文件信息失败 ${name}`);
    }
  }
  if (files.length === 0) return null;

  const fileStore = useInvoiceFileStore.getState();
  const busy = useBusyFilesStore.getState();
  busy.claim(files.map((f) => f.id));
  const taken = await fileStore.addFiles(files);
  for (const file of files.filter((f) => !taken.includes(f))) {
    busy.release(file.id);
    notice.info(`${file.fileName} 正在识别中，已跳过`);
  }
  const known = await useInvoiceStore.getState().getExistingNumbers();
  const settings = useSettingsStore.getState();
  const { client, company } = settingsClient(settings);
  console.log(`[发票识别] 开始识别，文本模型: ${client.textModel}，视觉模型: ${client.visionModel}`);
  const limiter = sharedPacer(settings);

  const result: UploadResult = { stored: [], duplicates: 0 };
  const recognizeOne = async (file: InvoiceFile) => {
    const name = file.fileName;
    const outcome = await recognizeDocument(
      { path: file.filePath, name },
      {
        client, limiter, company, source: 'upload', logTag: '[发票识别]',
        afterGrant: () => fileStore.updateStatus(file.id, 'processing'),
        knownNumbers: () => known,
      },
    );
    switch (outcome.kind) {
      case 'unreadable':
        await fileStore.updateStatus(file.id, 'failed', '文件无法提取文本（可能是扫描件）');
        notice.warning(`${name} 无法提取文本`);
        break;
      case 'duplicate':
        await fileStore.updateStatus(file.id, 'success');
        notice.info(`${outcome.invoiceNumber} 已存在，跳过`);
        result.duplicates += 1;
        break;
      case 'stored': {
        // The number is known and the result kept at once, before the status write is awaited.
        const written = fileStore.updateStatus(file.id, 'success');
        if (outcome.invoice.invoiceNumber) known.add(outcome.invoice.invoiceNumber);
        result.stored.push(outcome.invoice);
        notice.success(`${name} 识别成功`);
        await written;
        break;
      }
      case 'alreadyStored':
        await fileStore.updateStatus(file.id, 'success');
        notice.info(`${name} 已存在于明细表中`);
        break;
      case 'failed':
        console.error(`[发票识别] ${name} failed:`, outcome.error);
        await fileStore.updateStatus(file.id, 'failed', outcome.error);
        notice.error(failureNotice(name, outcome.error));
        break;
    }
  };
  await Promise.all(taken.map((file) => recognizeOne(file).finally(() => busy.release(file.id))));

  if (result.stored.length + result.duplicates > 0) {
    notice.success(`成功识别 ${result.stored.length} 张，跳过重复 ${result.duplicates} 张`);
  }
  return result;
}

/**
 * Recognises rows of the file list one after another. Every row is busy from the start
 * until its own turn has ended; a row already busy elsewhere is left out.
 */
export async function recognizeFileRows(files: readonly InvoiceFile[], notice: Notice): Promise<void> {
  const busy = useBusyFilesStore.getState();
  const claimed = new Set(busy.claim(files.map((f) => f.id)));
  for (const file of files.filter((f) => claimed.has(f.id))) {
    try {
      await recognizeFileRow(file, notice);
    } finally {
      busy.release(file.id);
    }
  }
}

/** One row of the file list again; without an API key only the notice is shown. */
async function recognizeFileRow(file: InvoiceFile, notice: Notice): Promise<void> {
  if (!useSettingsStore.getState().apiKey) {
    notice.error('请先配置 API Key');
    return;
  }
  const fileStore = useInvoiceFileStore.getState();
  await fileStore.updateStatus(file.id, 'processing');
  const { client, limiter, company } = clientAndPacer();
  const name = file.fileName;
  const outcome = await recognizeDocument(
    { path: file.filePath, name },
    {
      client, limiter, company, logTag: '[重试识别]',
      source: async () => sourceOfPath(file.filePath, await appDataDir()),
      knownNumbers: () => useInvoiceStore.getState().getExistingNumbers(),
    },
  );
  switch (outcome.kind) {
    case 'unreadable':
      await fileStore.updateStatus(file.id, 'failed', '文件无法提取文本');
      break;
    case 'duplicate':
      await fileStore.updateStatus(file.id, 'success');
      notice.info(`${outcome.invoiceNumber} 已存在于明细表中`);
      break;
    case 'stored':
      await fileStore.updateStatus(file.id, 'success');
      notice.success(`${name} 识别成功`);
      break;
    case 'alreadyStored':
      await fileStore.updateStatus(file.id, 'success');
      notice.info(`${name} 已存在于明细表中`);
      break;
    case 'failed':
      await fileStore.updateStatus(file.id, 'failed', outcome.error);
      notice.error(failureNotice(name, outcome.error));
      break;
  }
}

/** What the daily fetch needs to fetch a mailbox attachment. */
export interface MailAttachment extends MailboxLogin {
  uid: number;
  index: number;
  filename: string;
}

/**
 * The daily fetch's variant: downloads the attachment after the pacer grant, stores the
 * invoice silently; only a failure writes a console line. A stored number joins `known`.
 * True when the attachment is dealt with: its invoice is now stored, by this run or before,
 * or its reply was read and says it is no invoice (asking again would only spend a request).
 * A reply that could not be read is a failure like any other: tried again another day.
 */
export async function recognizeMailAttachment(
  att: MailAttachment,
  run: { client: ZhipuClient; limiter: RateLimiter; company: Company; known: Set<string> },
): Promise<boolean> {
  const outcome = await recognizeDocument(
    { path: '', name: att.filename },
    {
      ...run,
      source: 'email',
      afterGrant: async () => {
        const path = await invoke<string>('imap_download_attachment', {
          host: att.host, port: att.port, username: att.username, password: att.password,
          uid: att.uid, attachmentIndex: att.index,
        });
        return { path, name: att.filename };
      },
      knownNumbers: () => run.known,
    },
  );
  if (outcome.kind === 'stored' && outcome.invoice.invoiceNumber) run.known.add(outcome.invoice.invoiceNumber);
  if (outcome.kind === 'failed') {
    console.error(`[自动获取] 识别失败 ${att.filename}:`, outcome.error);
    return outcome.error === NOT_AN_INVOICE;
  }
  return outcome.kind === 'stored' || outcome.kind === 'duplicate' || outcome.kind === 'alreadyStored';
}
