import type { ReactNode } from 'react';
import { Space, Typography } from 'antd';

/** Fields of a form card, one below the other, 16 px apart, each as wide as the card. */
export function FieldStack({ children }: { children: ReactNode }) {
  return (
    <Space orientation="vertical" size={16} style={{ width: '100%' }}>
      {children}
    </Space>
  );
}

/** One field under its bold label, with an optional secondary note beside the label. */
export function Field({ label, note, children }: { label: string; note?: string; children: ReactNode }) {
  return (
    <div>
      <div style={{ marginBottom: 8 }}>
        <Typography.Text strong>{label}</Typography.Text>
        {note && (
          <Typography.Text type="secondary" style={{ fontSize: 12, marginLeft: 8 }}>
            {note}
          </Typography.Text>
        )}
      </div>
      {children}
    </div>
  );
}
