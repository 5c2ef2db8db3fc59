import type { ReactNode } from 'react';
import { Alert } from 'antd';

/**
 * The warning line over a page's figures when some invoices could not be counted in full,
 * with an action of the page at its end (the ledgers' filter).
 */
export function UncountedAlert({ count, action }: { count: number; action?: ReactNode }) {
  if (count === 0) return null;
  return (
    <Alert
      type="warning"
      showIcon
      title={`有 ${count} 张发票的日期或金额无法识别，无法识别的部分未计入统计`}
      action={action}
      style={{ marginBottom: 16 }}
    />
  );
}
