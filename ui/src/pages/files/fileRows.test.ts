import { describe, expect, it } from 'vitest';
import type { FileStatus, InvoiceFile } from '../../stores/records';
import { clearRows, openRows, planBatch } from './fileRows';

const row = (id: string, status: FileStatus): InvoiceFile => ({
  id, filePath: `/f/${id}.pdf`, fileName: `${id}.pdf`, fileSize: 1, status, errorMessage: null, createdAt: 1, updatedAt: 1,
});
// p: pending, f: failed, s: success, x: processing; an upper-case id is held by a run.
const ROWS = [row('p', 'pending'), row('P', 'pending'), row('f', 'failed'), row('F', 'failed'), row('s', 'success'), row('x', 'processing'), row('X', 'processing')];
const BUSY = new Set(['P', 'F', 'X']);
const pick = (ids: string) => ROWS.filter((r) => ids.includes(r.id));
const ids = (rows: InvoiceFile[]) => rows.map((r) => r.id).join('');

describe('rows held by a run lock only themselves', () => {
  it('"全选待处理" ticks the pending and failed rows no run holds', () => {
    expect(ids(openRows(ROWS, BUSY))).toBe('pf');
    expect(ids(openRows(ROWS, new Set()))).toBe('pPfF');
  });

  it.each([
    ['nothing ticked', '', { kind: 'warning', text: '请选择要识别的文件' }],
    ['only finished or stuck rows', 'sxX', { kind: 'info', text: '所选文件都已成功识别' }],
    ['only rows held by a run', 'PFs', { kind: 'info', text: '所选文件正在识别中' }],
    ['free and held rows', 'pPfFsx', { rows: 'pf' }],
  ])('a batch over %s', (_case, ticked, expected) => {
    const plan = planBatch(pick(ticked), BUSY);
    expect('rows' in plan ? { rows: ids(plan.rows) } : plan).toEqual(expected);
  });

  it.each([
    ['no row held', new Set<string>(), '', 'pPfFsxX', { kind: 'success', text: '已清空所有文件' }],
    ['three rows held', BUSY, '', 'pfsx', { kind: 'success', text: '已清空 4 个文件，3 个正在识别的文件已保留' }],
    ['every row held', new Set(ROWS.map((r) => r.id)), '', '', { kind: 'info', text: '所有文件都在识别中，未删除任何文件' }],
    ['two deletions failing', BUSY, 'fs', 'pfsx', { kind: 'error', text: '2 个文件删除失败: database is locked' }],
  ])('"清空全部" with %s', async (_case, busy, failing, asked, notice) => {
    const deleted: string[] = [];
    const deleteFile = async (id: string) => {
      deleted.push(id);
      if (failing.includes(id)) throw 'database is locked';
    };
    expect(await clearRows(ROWS, busy, deleteFile)).toEqual(notice);
    expect(deleted.join('')).toBe(asked);
  });
});
