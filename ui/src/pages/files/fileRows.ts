// The file list's rules for rows that a recognition run holds, on this page or another:
// such a row is left out of ticking, batches and clearing, and every other row stays usable.
import type { InvoiceFile } from '../../stores/records';
import { errorText } from '../../utils/errorText';

type Busy = ReadonlySet<string>;

export const recognisable = (f: InvoiceFile): boolean => f.status === 'pending' || f.status === 'failed';

/** The rows "全选待处理" ticks: pending or failed ones that no run holds. */
export const openRows = (files: readonly InvoiceFile[], busy: Busy): InvoiceFile[] =>
  files.filter((f) => recognisable(f) && !busy.has(f.id));

export type Notice = { kind: 'warning' | 'info' | 'success' | 'error'; text: string };

/** A batch over the ticked rows (in list order): the rows to recognise, or the notice why there are none. */
export function planBatch(ticked: readonly InvoiceFile[], busy: Busy): { rows: InvoiceFile[] } | Notice {
  if (ticked.length === 0) return { kind: 'warning', text: '请选择要识别的文件' };
  const open = ticked.filter(recognisable);
  if (open.length === 0) return { kind: 'info', text: '所选文件都已成功识别' };
  const rows = open.filter((f) => !busy.has(f.id));
  if (rows.length === 0) return { kind: 'info', text: '所选文件正在识别中' };
  return { rows };
}

/**
 * "清空全部": deletes every row that no run holds, side by side, and says what became of
 * them once all have answered. A row whose deletion failed stays listed.
 */
export async function clearRows(
  files: readonly InvoiceFile[],
  busy: Busy,
  deleteFile: (id: string) => Promise<void>,
): Promise<Notice> {
  const rows = files.filter((f) => !busy.has(f.id));
  const kept = files.length - rows.length;
  if (rows.length === 0) return { kind: 'info', text: '所有文件都在识别中，未删除任何文件' };
  const outcomes = await Promise.allSettled(rows.map((f) => deleteFile(f.id)));
  const failures = outcomes.flatMap((o) => (o.status === 'rejected' ? [errorText(o.reason)] : []));
  if (failures.length > 0) return { kind: 'error', text: `${failures.length} 个文件删除失败: ${failures[0]}` };
  const text = kept === 0 ? '已清空所有文件' : `已清空 ${rows.length} 个文件，${kept} 个正在识别的文件已保留`;
  return { kind: 'success', text };
}
