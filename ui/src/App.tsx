import { useEffect, useState } from 'react';
import { Typography } from 'antd';
import { invoke } from './shell/core';
import { useSettingsStore } from './stores/settingsStore';
import { useInvoiceStore } from './stores/invoiceStore';
import { useInvoiceFileStore } from './stores/invoiceFileStore';

// Placeholder frame until the pages arrive: starts the three loads and proves the
// command bridge with one call.
export default function App() {
  const [bridge, setBridge] = useState('…');

  useEffect(() => {
    void useSettingsStore.getState().loadSettings();
    void useInvoiceStore.getState().load();
    void useInvoiceFileStore.getState().loadFiles();
    invoke('get_file_metadata', { path: '/' })
      .then((meta) => setBridge(JSON.stringify(meta)))
      .catch((e: unknown) => setBridge(`error: ${String(e)}`));
  }, []);

  return (
    <div style={{ padding: 24 }}>
      <Typography.Title level={2} style={{ color: '#1677ff' }}>
        Tavli增值税
      </Typography.Title>
      <Typography.Text type="secondary" data-testid="bridge">
        {bridge}
      </Typography.Text>
    </div>
  );
}
