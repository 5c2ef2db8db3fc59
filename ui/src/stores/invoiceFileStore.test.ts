import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/core';
import { newInvoiceFile, useInvoiceFileStore } from './invoiceFileStore';
import { useBusyFilesStore } from './busyFilesStore';
import type { InvoiceFile } from './records';

vi.mock('../shell/core', () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

const file = (id: string, filePath = `/home/u/${id}.pdf`): InvoiceFile => ({
  id,
  filePath,
  fileName: `${id}.pdf`,
  fileSize: 10,
  status: 'pending',
  errorMessage: null,
  createdAt: 1,
  updatedAt: 1,
});

let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  invokeMock.mockReset();
  useInvoiceFileStore.setState({ files: [], loading: false });
  useBusyFilesStore.setState({ busy: new Set() });
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => error.mockRestore());

describe('useInvoiceFileStore', () => {
  it('loads the stored rows and keeps the list when loading fails', async () => {
    invokeMock.mockResolvedValueOnce(JSON.stringify([file('a')]));
    const loading = useInvoiceFileStore.getState().loadFiles();
    expect(useInvoiceFileStore.getState().loading).toBe(true);
    await loading;
    expect(useInvoiceFileStore.getState()).toMatchObject({ loading: false, files: [{ id: 'a' }] });

    invokeMock.mockRejectedValueOnce('db');
    await useInvoiceFileStore.getState().loadFiles();
    expect(useInvoiceFileStore.getState()).toMatchObject({ loading: false, files: [{ id: 'a' }] });
  });

  it('appends at once, a record replacing the row of its path, saves one by one and stops at the first failure', async () => {
    useInvoiceFileStore.setState({ files: [file('old', '/p/x.pdf'), file('keep')] });
    invokeMock.mockResolvedValueOnce(null).mockRejectedValueOnce('disk full');
    const records = [file('a', '/p/x.pdf'), file('b'), file('c'), file('b2', '/home/u/b.pdf')];
    const adding = useInvoiceFileStore.getState().addFiles(records);
    expect(useInvoiceFileStore.getState().files.map((f) => f.id)).toEqual(['keep', 'a', 'c', 'b2']);
    await adding;
    expect(invokeMock.mock.calls).toEqual([
      ['db_save_invoice_file', { file: JSON.stringify(records[0]) }],
      ['db_save_invoice_file', { file: JSON.stringify(records[1]) }],
    ]);
    expect(error).toHaveBeenCalledWith('保存发票文件失败:', 'disk full');
    expect(useInvoiceFileStore.getState().files).toHaveLength(4);
  });

  it.each([
    ['replaces a row no run holds', [], ['keep', 'new'], ['new']],
    ['leaves a row a run holds, with its outcome to come', ['old'], ['old', 'keep'], []],
    // a record held by its own run (an upload claims its rows before it shows them) is shown
    ['shows a record its own run holds', ['new'], ['keep', 'new'], ['new']],
  ])('a second copy of a path %s', async (_case, busy, shown, saved) => {
    useInvoiceFileStore.setState({ files: [file('old', '/p/x.pdf'), file('keep')] });
    useBusyFilesStore.setState({ busy: new Set(busy) });
    invokeMock.mockResolvedValue(null);
    const taken = await useInvoiceFileStore.getState().addFiles([file('new', '/p/x.pdf')]);
    expect(useInvoiceFileStore.getState().files.map((f) => f.id)).toEqual(shown);
    expect(taken.map((f) => f.id)).toEqual(saved);
    expect(invokeMock.mock.calls.map(([, args]) => JSON.parse(String((args as { file: string }).file)).id)).toEqual(saved);
  });

  it.each([
    ['an error text', 'bad pdf', 'bad pdf'],
    ['an empty error text', '', null],
    ['no error text', undefined, null],
  ])('updates status with %s', async (_name, message, stored) => {
    useInvoiceFileStore.setState({ files: [file('a'), file('b')] });
    invokeMock.mockResolvedValueOnce(null);
    await useInvoiceFileStore.getState().updateStatus('a', 'failed', message);
    const [a, b] = useInvoiceFileStore.getState().files;
    expect(a).toMatchObject({ status: 'failed', errorMessage: stored });
    expect(a.updatedAt).toBeGreaterThan(1);
    expect(b).toEqual(file('b'));
    expect(invokeMock).toHaveBeenCalledWith('db_update_invoice_file_status', { id: 'a', status: 'failed', errorMessage: stored });
  });

  it('keeps a status change when the database fails, and a row whose deletion failed', async () => {
    useInvoiceFileStore.setState({ files: [file('a'), file('b')] });
    invokeMock.mockRejectedValue('db');
    await useInvoiceFileStore.getState().updateStatus('a', 'success');
    await expect(useInvoiceFileStore.getState().deleteFile('b')).rejects.toBe('db');
    expect(useInvoiceFileStore.getState().files).toMatchObject([{ id: 'a', status: 'success' }, { id: 'b' }]);
    expect(invokeMock).toHaveBeenLastCalledWith('db_delete_invoice_file', { id: 'b' });
    expect(error).toHaveBeenCalledWith('更新发票文件状态失败:', 'db');

    invokeMock.mockResolvedValue(null);
    await useInvoiceFileStore.getState().deleteFile('b');
    expect(useInvoiceFileStore.getState().files.map((f) => f.id)).toEqual(['a']);
  });

  it('interleaved updates do not lose each other', async () => {
    useInvoiceFileStore.setState({ files: [file('a'), file('b')] });
    let release!: () => void;
    invokeMock.mockImplementationOnce(() => new Promise((r) => (release = () => r(null)))).mockResolvedValue(null);
    const first = useInvoiceFileStore.getState().updateStatus('a', 'processing');
    await useInvoiceFileStore.getState().updateStatus('b', 'success');
    release();
    await first;
    expect(useInvoiceFileStore.getState().files.map((f) => f.status)).toEqual(['processing', 'success']);
  });
});

describe('newInvoiceFile', () => {
  it('builds a pending record timed now, size 0 when unknown', () => {
    const record = newInvoiceFile('/home/u/a.pdf', 'a.pdf', undefined);
    expect(record).toMatchObject({ filePath: '/home/u/a.pdf', fileName: 'a.pdf', fileSize: 0, status: 'pending', errorMessage: null });
    expect(record.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(record.createdAt).toBe(record.updatedAt);
  });
});
