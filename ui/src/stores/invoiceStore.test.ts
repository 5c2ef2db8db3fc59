import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/core';
import { useInvoiceStore } from './invoiceStore';
import type { Invoice } from './records';

vi.mock('../shell/core', () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

const invoice = (id: string, invoiceNumber: string | null, extra: Partial<Invoice> = {}): Invoice => ({
  id,
  invoiceNumber,
  source: 'upload',
  amount: '100',
  tax: '13',
  total: '113',
  ...extra,
});

/** Answers commands from a table; a function value computes the answer, an Error rejects. */
function backend(answers: Record<string, unknown>) {
  invokeMock.mockImplementation(async (cmd: string, args?: Record<string, unknown>) => {
    const answer = answers[cmd];
    if (answer instanceof Error) throw answer.message;
    return typeof answer === 'function' ? answer(args) : answer;
  });
}

beforeEach(() => {
  invokeMock.mockReset();
  useInvoiceStore.setState({ invoices: [], initialized: false });
});

describe('useInvoiceStore.load', () => {
  it('parses the rows and turns items text into lists', async () => {
    const rows = [
      invoice('a', '1', { items: '[{"name":"纸","amount":"10"}]' } as unknown as Partial<Invoice>),
      invoice('b', '2', { items: null }),
    ];
    backend({ db_get_invoices: JSON.stringify(rows) });
    await useInvoiceStore.getState().load();
    const { invoices, initialized } = useInvoiceStore.getState();
    expect(initialized).toBe(true);
    expect(invoices.map((i) => i.items)).toEqual([[{ name: '纸', amount: '10' }], []]);
  });

  it.each([
    ['the command fails', new Error('db locked')],
    ['the list is not JSON', 'not json'],
    ['one items text is not JSON', JSON.stringify([invoice('a', '1', { items: '[{' } as unknown as Partial<Invoice>)])],
  ])('keeps the list when %s', async (_name, answer) => {
    useInvoiceStore.setState({ invoices: [invoice('kept', '9')] });
    backend({ db_get_invoices: answer });
    await useInvoiceStore.getState().load();
    expect(useInvoiceStore.getState()).toMatchObject({ initialized: true, invoices: [{ id: 'kept' }] });
  });
});

describe('useInvoiceStore.addInvoice', () => {
  it.each([
    ['the same text', 'N1', 'N1'],
    ['its full-width form', '３３０１１００５', '33011005'],
    ['its form with blanks', '33011005', '3301 1005'],
  ])('sends no command for a number already in memory as %s', async (_case, inMemory, added) => {
    useInvoiceStore.setState({ invoices: [invoice('a', inMemory)] });
    expect(await useInvoiceStore.getState().addInvoice(invoice('b', added))).toBe(false);
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('stores items as JSON text, keeps the list in memory and appends on insert', async () => {
    backend({ db_insert_invoice: true });
    useInvoiceStore.setState({ invoices: [invoice('a', null)] });
    const record = invoice('b', null, { items: [{ name: '纸' }], fileName: 'x.pdf' });
    expect(await useInvoiceStore.getState().addInvoice(record)).toBe(true);
    const sent = JSON.parse(invokeMock.mock.calls[0][1]!.invoice as string);
    expect(sent).toMatchObject({ id: 'b', items: '[{"name":"纸"}]', fileName: 'x.pdf' });
    expect(useInvoiceStore.getState().invoices.map((i) => i.id)).toEqual(['a', 'b']);
    expect(useInvoiceStore.getState().invoices[1]).toBe(record);
  });

  it.each([
    ['an empty list', [], '[]'],
    ['no list', undefined, null],
  ])('sends items for %s', async (_name, items, sentItems) => {
    backend({ db_insert_invoice: true });
    await useInvoiceStore.getState().addInvoice(invoice('a', 'N', { items }));
    expect(JSON.parse(invokeMock.mock.calls[0][1]!.invoice as string).items).toBe(sentItems);
  });

  it('leaves memory alone when the database skips the row, and passes failures on', async () => {
    backend({ db_insert_invoice: false });
    expect(await useInvoiceStore.getState().addInvoice(invoice('a', 'N1'))).toBe(false);
    expect(useInvoiceStore.getState().invoices).toEqual([]);
    backend({ db_insert_invoice: new Error('disk full') });
    await expect(useInvoiceStore.getState().addInvoice(invoice('a', 'N1'))).rejects.toBe('disk full');
  });
});

describe('useInvoiceStore removal', () => {
  const both = () => [invoice('a', '1', { invoiceType: 'purchase' }), invoice('b', '2', { invoiceType: 'sale' })];
  const ids = () => useInvoiceStore.getState().invoices.map((i) => i.id);

  it('keeps what the database keeps: a failing command fails the action and leaves memory as it was', async () => {
    backend({ db_delete_invoice: new Error('database is locked'), db_clear_invoices: new Error('disk I/O error') });
    useInvoiceStore.setState({ invoices: both() });
    await expect(useInvoiceStore.getState().removeInvoice('a')).rejects.toBe('database is locked');
    await expect(useInvoiceStore.getState().clearAll()).rejects.toBe('disk I/O error');
    expect(ids()).toEqual(['a', 'b']);
  });

  it('takes the invoice out once deleted, and empties both ledgers once cleared', async () => {
    let answer!: () => void;
    invokeMock.mockImplementation((cmd) => (cmd === 'db_delete_invoice' ? new Promise((r) => (answer = () => r(null))) : Promise.resolve(null)));
    useInvoiceStore.setState({ invoices: both() });
    const removing = useInvoiceStore.getState().removeInvoice('a');
    expect(ids()).toEqual(['a', 'b']);
    answer();
    await removing;
    expect(ids()).toEqual(['b']);
    await useInvoiceStore.getState().clearAll();
    expect(ids()).toEqual([]);
    expect(invokeMock.mock.calls).toEqual([['db_delete_invoice', { id: 'a' }], ['db_clear_invoices']]);
  });
});

describe('useInvoiceStore numbers and processed keys', () => {
  it('reads the stored numbers in their compared form, falling back to the numbers in memory', async () => {
    // Full-width forms as ASCII and blanks removed; a text without a digit is no number.
    backend({ db_get_invoice_numbers: JSON.stringify(['A1', '３３０１ １００５', '无法识别']) });
    expect(await useInvoiceStore.getState().getExistingNumbers()).toEqual(new Set(['A1', '33011005']));
    useInvoiceStore.setState({ invoices: [invoice('a', 'Ｍ１'), invoice('b', ''), invoice('c', null), invoice('d', '未识别')] });
    backend({ db_get_invoice_numbers: new Error('db') });
    expect(await useInvoiceStore.getState().getExistingNumbers()).toEqual(new Set(['M1']));
  });

  it('turns stored pairs into keys, and the empty set on failure', async () => {
    backend({ db_get_mailbox_processed: '[[42,3],[42,4]]' });
    expect(await useInvoiceStore.getState().getProcessedEmails('qq:a@qq.com')).toEqual(new Set(['42-3', '42-4']));
    expect(invokeMock.mock.calls).toEqual([['db_get_mailbox_processed', { mailbox: 'qq:a@qq.com' }]]);
    backend({ db_get_mailbox_processed: new Error('db') });
    expect(await useInvoiceStore.getState().getProcessedEmails('qq:a@qq.com')).toEqual(new Set());
  });

  it('saves keys as uid/att_index objects in order; nothing for an empty list; failures pass on', async () => {
    backend({ db_save_mailbox_processed: null });
    await useInvoiceStore.getState().saveProcessedEmails('qq:a@qq.com', []);
    expect(invokeMock).not.toHaveBeenCalled();
    await useInvoiceStore.getState().saveProcessedEmails('qq:a@qq.com', ['42-3', '7-0']);
    expect(invokeMock.mock.calls).toEqual([
      ['db_save_mailbox_processed', { mailbox: 'qq:a@qq.com', keys: '[{"uid":42,"att_index":3},{"uid":7,"att_index":0}]' }],
    ]);
    backend({ db_save_mailbox_processed: new Error('db') });
    await expect(useInvoiceStore.getState().saveProcessedEmails('qq:a@qq.com', ['1-1'])).rejects.toBe('db');
  });
});
