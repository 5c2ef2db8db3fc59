import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/core';
import { getGlobalLimiter } from './rateLimiter';
import { buildInvoice, failureNotice, recognizeFileRows, runUpload, sourceOfPath, type Notice } from './recognition';
import { parseInvoiceJson, determineInvoiceType } from '../utils/invoiceParser';
import { useSettingsStore } from '../stores/settingsStore';
import { useInvoiceStore } from '../stores/invoiceStore';
import { useInvoiceFileStore, newInvoiceFile } from '../stores/invoiceFileStore';
import { useBusyFilesStore } from '../stores/busyFilesStore';

vi.mock('../shell/core', () => ({ invoke: vi.fn() }));
vi.mock('./rateLimiter', () => ({ getGlobalLimiter: vi.fn() }));

// The model answers by document: a PDF's text and an image's Base64 both carry its path after "@".
const replies: Record<string, string | Error> = {};
const modelCalls: string[] = [];
vi.mock('./zhipuClient', () => ({
  ZhipuClient: class {
    constructor(
      readonly apiKey: string,
      readonly textModel: string,
      readonly visionModel: string,
    ) {}
    private answer(kind: string, carrier: string) {
      const path = carrier.slice(carrier.indexOf('@') + 1);
      modelCalls.push(`${kind} ${path}`);
      const reply = replies[path];
      return reply instanceof Error ? Promise.reject(reply) : Promise.resolve(reply ?? '');
    }
    chatText(_prompt: string, text: string) {
      return this.answer('text', text);
    }
    analyzeImage(url: string) {
      return this.answer('image', url);
    }
  },
}));

const invokeMock = vi.mocked(invoke);
const reply = (fields: Record<string, unknown> | unknown[]) => JSON.stringify(fields);

let inserted: Record<string, unknown>[];
let storedNumbers: string[];
let pdfTexts: Record<string, string>;
let badMetadata: Set<string>;

function notices() {
  const log: string[] = [];
  const notice: Notice = {
    success: (t) => log.push(`success ${t}`),
    info: (t) => log.push(`info ${t}`),
    warning: (t) => log.push(`warning ${t}`),
    error: (t) => log.push(`error ${t}`),
  };
  return { log, notice };
}

const grant = { acquire: vi.fn(async () => {}), waitTime: 2400 };

beforeEach(() => {
  inserted = [];
  storedNumbers = ['OLD-1'];
  pdfTexts = {};
  badMetadata = new Set();
  modelCalls.length = 0;
  for (const key of Object.keys(replies)) delete replies[key];
  vi.mocked(getGlobalLimiter).mockReturnValue(grant as never);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  useSettingsStore.setState({ apiKey: 'key', buyerName: '我司', buyerTaxId: 'T-OURS' });
  useInvoiceStore.setState({ invoices: [] });
  useInvoiceFileStore.setState({ files: [] });
  useBusyFilesStore.setState({ busy: new Set() });
  invokeMock.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) => {
    const path = String(args.path);
    switch (cmd) {
      case 'get_file_metadata':
        if (badMetadata.has(path)) throw 'No such file or directory (os error 2)';
        return { size: 321 };
      case 'extract_pdf_text':
        return pdfTexts[path] ?? `发票文本足够长 @${path}`;
      case 'read_file_base64':
        return `QUJD@${path}`;
      case 'plugin:path|app_data_dir':
        return '/home/u/.local/share/app';
      case 'db_get_invoice_numbers':
        return JSON.stringify(storedNumbers);
      case 'db_insert_invoice': {
        const row = JSON.parse(String(args.invoice));
        if (row.invoiceNumber && storedNumbers.includes(row.invoiceNumber)) return false;
        inserted.push(row);
        if (row.invoiceNumber) storedNumbers.push(row.invoiceNumber);
        return true;
      }
      default:
        return null;
    }
  });
});

afterEach(() => vi.restoreAllMocks());

const calls = (cmd: string) => invokeMock.mock.calls.filter(([c]) => c === cmd);
const statusOf = (path: string) => {
  const f = useInvoiceFileStore.getState().files.find((x) => x.filePath === path);
  return f && [f.status, f.errorMessage];
};

describe('runUpload', () => {
  it('ends every document in its status with its notice, and reports the run', async () => {
    replies['/in/a.pdf'] = reply({ invoice_number: 'A1', amount: 100, seller_name: '供应商', buyer_name: '我司有限公司' });
    replies['/in/b.JPG'] = reply({ invoice_number: 'OLD-1' });
    pdfTexts['/in/c.PDF'] = '\u0085 123456789\u3000\u0085';
    replies['/in/d.png'] = new Error('[400] image too large');
    replies['/in/e.webp'] = new Error('[429] 请求过于频繁，已重试 6 次');
    replies['/in/f.png'] = new Error('[500] Internal Server Error');
    badMetadata.add('/in/gone.pdf');
    const { log, notice } = notices();

    const paths = ['/in/a.pdf', '/in/gone.pdf', '/in/b.JPG', '/in/c.PDF', '/in/d.png', '/in/e.webp', '/in/f.png'];
    const result = await runUpload(paths, notice);

    expect(result?.stored.map((i) => i.invoiceNumber)).toEqual(['A1']);
    expect(result?.duplicates).toBe(1);
    expect(statusOf('/in/gone.pdf')).toBeUndefined();
    expect(statusOf('/in/a.pdf')).toEqual(['success', null]);
    expect(statusOf('/in/b.JPG')).toEqual(['success', null]);
    expect(statusOf('/in/c.PDF')).toEqual(['failed', '文件无法提取文本（可能是扫描件）']);
    expect(statusOf('/in/d.png')).toEqual(['failed', '[400] image too large']);
    expect(statusOf('/in/f.png')).toEqual(['failed', '[500] Internal Server Error']);
    expect([...log].sort()).toEqual(
      [
        'error 获取文件信息失败 gone.pdf',
        'success a.pdf 识别成功',
        'info OLD-1 已存在，跳过',
        'warning c.PDF 无法提取文本',
        'error d.png: 图片太大或格式不支持',
        'error e.webp: 请求过于频繁，已多次重试仍失败，请稍后在文件列表中重新识别',
        'error f.png 识别失败: [500] Internal Server Error',
        'success 成功识别 1 张，跳过重复 1 张',
      ].sort(),
    );
    expect(log.at(-1)).toBe('success 成功识别 1 张，跳过重复 1 张');
    // A scan costs no model request; the PDF goes to the text model, the rest as images.
    expect(modelCalls.sort()).toEqual(
      ['text /in/a.pdf', 'image /in/b.JPG', 'image /in/d.png', 'image /in/e.webp', 'image /in/f.png'].sort(),
    );
    expect(inserted).toEqual([
      expect.objectContaining({ source: 'upload', invoiceType: 'purchase', fileName: 'a.pdf', amount: '100', buyerName: '我司', buyerTaxId: 'T-OURS' }),
    ]);
    expect(console.error).toHaveBeenCalledWith('[发票识别] f.png failed:', '[500] Internal Server Error');
  });

  it('skips a number stored in another form, and stores real invoices after a reply of 无法识别', async () => {
    storedNumbers = ['３３０１１００５'];
    const unreadable = '无法识别';
    replies['/in/a.png'] = reply({ invoice_number: '3301 1005', amount: '100' });
    replies['/in/b.png'] = reply(Object.fromEntries(['invoice_number', 'invoice_date', 'amount', 'tax', 'total', 'seller_name'].map((f) => [f, unreadable])));
    replies['/in/c.png'] = reply({ invoice_number: unreadable, amount: '200', seller_name: '甲' });
    replies['/in/d.png'] = reply({ invoice_number: unreadable, amount: '300', seller_name: '乙' });
    const { log, notice } = notices();
    const result = await runUpload(['/in/a.png', '/in/b.png', '/in/c.png', '/in/d.png'], notice);
    expect(result?.duplicates).toBe(1);
    expect(inserted.map((i) => [i.invoiceNumber, i.amount])).toEqual([[null, '200'], [null, '300']]);
    expect(statusOf('/in/b.png')).toEqual(['failed', '未识别到发票信息']);
    expect(log.filter((l) => l.startsWith('info'))).toEqual(['info 33011005 已存在，跳过']);
  });

  it('keeps the digits of bare 20-digit numbers, and takes a labelled number for its digits', async () => {
    storedNumbers = ['发票号码：12345678'];
    replies['/in/a.pdf'] = '{"invoice_number": 26332000000012345701, "amount": 100}';
    replies['/in/b.pdf'] = '{"invoice_number": 26332000000012345702, "amount": 200}';
    replies['/in/c.pdf'] = '{"invoice_number": "No.26332000000012345702", "amount": 200}';
    replies['/in/d.pdf'] = '{"invoice_number": "12345678号", "amount": 300}';
    const { log, notice } = notices();
    const first = await runUpload(['/in/a.pdf', '/in/b.pdf', '/in/d.pdf'], notice);
    const second = await runUpload(['/in/c.pdf'], notice);
    expect(inserted.map((i) => i.invoiceNumber)).toEqual(['26332000000012345701', '26332000000012345702']);
    expect([first?.duplicates, second?.duplicates]).toEqual([1, 1]);
    expect(log.filter((l) => l.startsWith('info'))).toEqual(['info 12345678 已存在，跳过', 'info 26332000000012345702 已存在，跳过']);
  });

  it('keeps the selection (null) when no document could be recorded', async () => {
    badMetadata.add('/x.pdf');
    const { log, notice } = notices();
    expect(await runUpload(['/x.pdf'], notice)).toBeNull();
    expect(log).toEqual(['error 获取文件信息失败 x.pdf']);
    expect(grant.acquire).not.toHaveBeenCalled();
  });

  it('treats a number already in the database but not in memory as already stored', async () => {
    storedNumbers = [];
    replies['/in/a.png'] = reply({ invoice_number: 'DB-1' });
    const insert = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation(async (cmd, args) => (cmd === 'db_insert_invoice' ? false : insert(cmd, args)));
    const { log, notice } = notices();
    const result = await runUpload(['/in/a.png'], notice);
    expect(result).toEqual({ stored: [], duplicates: 0 });
    expect(modelCalls).toEqual(['image /in/a.png']);
    expect(log).toEqual(['info a.png 已存在于明细表中']);
    expect(statusOf('/in/a.png')).toEqual(['success', null]);
  });

  it('makes a later document with a number just stored a known duplicate while the first status is still written', async () => {
    replies['/in/a.png'] = reply({ invoice_number: 'N1' });
    replies['/in/b.png'] = reply({ invoice_number: 'N1' });
    // b is read only once a is stored; a's final status write hangs until b has ended.
    let aStored!: () => void;
    let bEnded!: () => void;
    const aStoredP = new Promise<void>((resolve) => (aStored = resolve));
    const bEndedP = new Promise<void>((resolve) => (bEnded = resolve));
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation(async (cmd, args: Record<string, unknown> = {}) => {
      const path = useInvoiceFileStore.getState().files.find((f) => f.id === args.id)?.filePath;
      const finalStatus = cmd === 'db_update_invoice_file_status' && args.status !== 'processing';
      if (cmd === 'read_file_base64' && args.path === '/in/b.png') await aStoredP;
      if (finalStatus && path === '/in/a.png') await bEndedP;
      if (finalStatus && path === '/in/b.png') bEnded();
      const answer = await base(cmd, args);
      if (cmd === 'db_insert_invoice') aStored();
      return answer;
    });
    const { log, notice } = notices();
    const result = await runUpload(['/in/a.png', '/in/b.png'], notice);
    expect(result?.duplicates).toBe(1);
    expect(log).toEqual(['success a.png 识别成功', 'info N1 已存在，跳过', 'success 成功识别 1 张，跳过重复 1 张']);
  });

  it('asks the pacer for every document in selection order and marks each processing only at its grant', async () => {
    const waiting: (() => void)[] = [];
    vi.mocked(getGlobalLimiter).mockReturnValue({
      acquire: () => new Promise<void>((resolve) => waiting.push(resolve)),
      waitTime: 0,
    } as never);
    const paths = ['/in/1.png', '/in/2.png', '/in/3.png'];
    for (const path of paths) replies[path] = reply({ invoice_number: path });
    // Every row is busy for all pages from the moment it is shown until its own end.
    const shownIdle: string[] = [];
    const unsubscribe = useInvoiceFileStore.subscribe(({ files }) => {
      const busy = useBusyFilesStore.getState().busy;
      shownIdle.push(...files.filter((f) => f.status === 'pending' && !busy.has(f.id)).map((f) => f.filePath));
    });
    const busyPaths = () => {
      const busy = useBusyFilesStore.getState().busy;
      return useInvoiceFileStore.getState().files.filter((f) => busy.has(f.id)).map((f) => f.filePath);
    };
    const run = runUpload(paths, notices().notice);
    await vi.waitFor(() => expect(waiting).toHaveLength(3));
    expect(paths.map((p) => statusOf(p)?.[0])).toEqual(['pending', 'pending', 'pending']);
    expect(busyPaths()).toEqual(paths);
    waiting[0]();
    await vi.waitFor(() => expect(statusOf('/in/1.png')?.[0]).toBe('success'));
    expect(statusOf('/in/2.png')?.[0]).toBe('pending');
    await vi.waitFor(() => expect(busyPaths()).toEqual(['/in/2.png', '/in/3.png']));
    waiting[1]();
    waiting[2]();
    await run;
    unsubscribe();
    expect(modelCalls).toEqual(['image /in/1.png', 'image /in/2.png', 'image /in/3.png']);
    expect(useBusyFilesStore.getState().busy.size).toBe(0);
    expect(shownIdle).toEqual([]);
  });
});

describe('buildInvoice parties', () => {
  const parsed = (fields: Record<string, string>) => parseInvoiceJson(JSON.stringify(fields));
  it.each([
    ['a purchase takes the company as buyer', { seller_name: '供应商', buyer_name: '我司北京分公司', buyer_tax_id: 'X' }, '我司', 'T1', 'purchase', '我司', 'T1'],
    ['a sale keeps the customer', { seller_name: '我司', buyer_name: '客户', buyer_tax_id: 'C1' }, '我司', 'T1', 'sale', '客户', 'C1'],
    ['no company: parsed buyer', { seller_name: 'S', buyer_name: 'B', buyer_tax_id: 'BT' }, '', '', 'purchase', 'B', 'BT'],
    ['only the company name set', { seller_name: 'S', buyer_name: '我司', buyer_tax_id: 'BT' }, '我司', '', 'purchase', '我司', 'BT'],
  ])('%s', (_case, fields, name, taxId, type, buyerName, buyerTaxId) => {
    const p = parsed(fields);
    const t = determineInvoiceType(p, name, taxId);
    expect(t).toBe(type);
    const invoice = buildInvoice(p, t, 'f.pdf', 'upload', { buyerName: name, buyerTaxId: taxId });
    expect(invoice).toMatchObject({ buyerName, buyerTaxId, sellerName: fields.seller_name, items: [], fileName: 'f.pdf' });
  });
});

describe('buildInvoice date', () => {
  it('stores a date the model copied from the invoice as YYYY-MM-DD', () => {
    const p = parseInvoiceJson(reply({ invoice_date: '2025年3月5日' }));
    expect(buildInvoice(p, 'purchase', 'f.pdf', 'upload', { buyerName: '', buyerTaxId: '' }).invoiceDate).toBe('2025-03-05');
  });
});

describe('failureNotice', () => {
  it.each([
    ['[400] image too large', 'a.png: 图片太大或格式不支持'],
    ['[429] 请求过于频繁，已重试 6 次', 'a.png: 请求过于频繁，已多次重试仍失败，请稍后在文件列表中重新识别'],
    ['[500] 400 and 429 in one text', 'a.png: 图片太大或格式不支持'],
    ['[500] oops', 'a.png 识别失败: [500] oops'],
  ])('%s', (error, text) => expect(failureNotice('a.png', error)).toBe(text));
});

describe('sourceOfPath', () => {
  it.each([
    ['/data/app/attachments/42_1_a.pdf', '/data/app', 'email'],
    ['/data/app/attachments/42_1_a.pdf', '/data/app/', 'email'],
    ['/data/app/attachments-old/a.pdf', '/data/app', 'upload'],
    ['/data/app/a.pdf', '/data/app', 'upload'],
    ['/home/u/attachments/a.pdf', '/data/app', 'upload'],
  ])('%s under %s came by %s', (path, dataDir, source) => expect(sourceOfPath(path, dataDir)).toBe(source));
});

describe('recognizeFileRows', () => {
  const rows = (...paths: string[]) => {
    const files = paths.map((path) => ({ ...newInvoiceFile(path, path.slice(path.lastIndexOf('/') + 1), 10), status: 'failed' as const }));
    useInvoiceFileStore.setState({ files });
    return files;
  };

  it('only warns, once a row, without an API key, and leaves no row busy', async () => {
    useSettingsStore.setState({ apiKey: '' });
    const files = rows('/a.pdf', '/b.pdf');
    const { log, notice } = notices();
    await recognizeFileRows(files, notice);
    expect(log).toEqual(['error 请先配置 API Key', 'error 请先配置 API Key']);
    expect(statusOf('/a.pdf')).toEqual(['failed', null]);
    expect(useBusyFilesStore.getState().busy.size).toBe(0);
  });

  it.each([
    ['stores an uploaded file as uploaded', '/home/u/a.pdf', { invoice_number: 'N9' }, undefined, ['success', null], ['success a.pdf 识别成功'], ['upload']],
    ['stores a mailbox attachment as from the mailbox', '/home/u/.local/share/app/attachments/a.pdf', { invoice_number: 'N9' }, undefined, ['success', null], ['success a.pdf 识别成功'], ['email']],
    ['skips a number stored meanwhile', '/home/u/a.pdf', { invoice_number: 'OLD-1' }, undefined, ['success', null], ['info OLD-1 已存在于明细表中'], []],
    ['skips the full-width form of a stored number', '/home/u/a.pdf', { invoice_number: 'ＯＬＤ－１' }, undefined, ['success', null], ['info OLD-1 已存在于明细表中'], []],
    ['stores an invoice whose number reads 无法识别', '/home/u/a.pdf', { invoice_number: '无法识别', amount: '1' }, undefined, ['success', null], ['success a.pdf 识别成功'], ['upload']],
    ['fails a scan quietly', '/home/u/a.pdf', {}, 'short', ['failed', '文件无法提取文本'], [], []],
    ['fails a document that is no invoice', '/home/u/会议纪要.pdf', { invoice_number: null, seller_name: '项目组', remarks: '会议纪要' }, undefined,
      ['failed', '未识别到发票信息'], ['error 会议纪要.pdf 识别失败: 未识别到发票信息'], []],
    ['fails a reply that holds no invoice object with the reason', '/home/u/a.pdf', [{ invoice_number: 'N9' }], undefined,
      ['failed', '模型回复不是 JSON 对象'], ['error a.pdf 识别失败: 模型回复不是 JSON 对象'], []],
  ])('%s', async (_case, path, fields, pdfText, status, expected, sources) => {
    replies[path] = reply(fields);
    if (pdfText) pdfTexts[path] = pdfText;
    const { log, notice } = notices();
    await recognizeFileRows(rows(path), notice);
    expect(statusOf(path)).toEqual(status);
    expect(log).toEqual(expected);
    expect(inserted.map((i) => i.source)).toEqual(sources);
  });

  it('holds the queued rows busy, one after another, and leaves out a row busy elsewhere', async () => {
    const [a, b, c] = rows('/a.png', '/b.png', '/c.png');
    useBusyFilesStore.getState().claim([b.id]);
    const busyWhenAsked: string[][] = [];
    vi.mocked(getGlobalLimiter).mockReturnValue({
      acquire: async () => {
        const busy = useBusyFilesStore.getState().busy;
        busyWhenAsked.push([a, b, c].filter((f) => busy.has(f.id)).map((f) => f.filePath));
      },
      waitTime: 0,
    } as never);
    await recognizeFileRows([a, b, c], notices().notice);
    expect(modelCalls).toEqual(['image /a.png', 'image /c.png']);
    expect(busyWhenAsked).toEqual([['/a.png', '/b.png', '/c.png'], ['/b.png', '/c.png']]);
    expect([...useBusyFilesStore.getState().busy]).toEqual([b.id]);
  });
});

describe('a row held by a run', () => {
  const held = () => {
    const waiting: (() => void)[] = [];
    vi.mocked(getGlobalLimiter).mockReturnValue({
      acquire: () => new Promise<void>((resolve) => waiting.push(resolve)),
      waitTime: 0,
    } as never);
    return waiting;
  };

  it('keeps its run\'s outcome when the same path is downloaded again meanwhile', async () => {
    const row = { ...newInvoiceFile('/data/attachments/a.png', 'a.png', 10), status: 'failed' as const };
    useInvoiceFileStore.setState({ files: [row] });
    replies['/data/attachments/a.png'] = reply({ invoice_number: 'N7' });
    const waiting = held();
    const run = recognizeFileRows([row], notices().notice);
    await vi.waitFor(() => expect(waiting).toHaveLength(1));
    const again = await useInvoiceFileStore.getState().addFiles([newInvoiceFile(row.filePath, 'a.png', 10)]);
    expect(again).toEqual([]);
    waiting[0]();
    await run;
    expect(useInvoiceFileStore.getState().files).toMatchObject([{ id: row.id, status: 'success' }]);
    expect(calls('db_save_invoice_file')).toEqual([]);
  });

  it('is left out of an upload run of the same path, which goes on with the others', async () => {
    const row = { ...newInvoiceFile('/in/a.png', 'a.png', 10), status: 'failed' as const };
    useInvoiceFileStore.setState({ files: [row] });
    replies['/in/a.png'] = reply({ invoice_number: 'N7' });
    replies['/in/b.png'] = reply({ invoice_number: 'N8' });
    const waiting = held();
    const fileListRun = recognizeFileRows([row], notices().notice);
    await vi.waitFor(() => expect(waiting).toHaveLength(1));
    const { log, notice } = notices();
    const upload = runUpload(['/in/a.png', '/in/b.png'], notice);
    await vi.waitFor(() => expect(waiting).toHaveLength(2));
    waiting.forEach((go) => go());
    const result = await upload;
    await fileListRun;
    expect(result?.stored.map((i) => i.fileName)).toEqual(['b.png']);
    expect(log).toEqual(['info a.png 正在识别中，已跳过', 'success b.png 识别成功', 'success 成功识别 1 张，跳过重复 0 张']);
    expect(modelCalls.sort()).toEqual(['image /in/a.png', 'image /in/b.png']);
    expect(useInvoiceFileStore.getState().files.map((f) => [f.id === row.id, f.status])).toEqual([[true, 'success'], [false, 'success']]);
    expect(useBusyFilesStore.getState().busy.size).toBe(0);
  });
});

describe('file-list recognition looks up the attachments folder first', () => {
  it.each([
    ['found', null, ['plugin:path|app_data_dir', 'acquire', 'read_file_base64'], ['success', null]],
    ['failing', 'no data directory', ['plugin:path|app_data_dir'], ['failed', 'no data directory']],
  ])('with the folder %s', async (_case, failure, steps, status) => {
    const [row] = [{ ...newInvoiceFile('/in/a.png', 'a.png', 10), status: 'failed' as const }];
    useInvoiceFileStore.setState({ files: [row] });
    replies['/in/a.png'] = reply({ invoice_number: 'N1' });
    const order: string[] = [];
    vi.mocked(getGlobalLimiter).mockReturnValue({ acquire: async () => void order.push('acquire'), waitTime: 0 } as never);
    const base = invokeMock.getMockImplementation()!;
    invokeMock.mockImplementation(async (cmd, args) => {
      if (cmd === 'plugin:path|app_data_dir' || cmd === 'read_file_base64') order.push(cmd);
      if (cmd === 'plugin:path|app_data_dir' && failure) throw failure;
      return base(cmd, args);
    });
    await recognizeFileRows([row], notices().notice);
    expect(order).toEqual(steps);
    expect(modelCalls).toHaveLength(failure ? 0 : 1);
    expect(statusOf('/in/a.png')).toEqual(status);
  });
});
