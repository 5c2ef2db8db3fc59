import { useEffect, useState, type ReactNode } from 'react';
import { App as AntApp, ConfigProvider, Menu } from 'antd';
import {
  DollarOutlined,
  FileImageOutlined,
  FileTextOutlined,
  MailOutlined,
  SettingOutlined,
  ShoppingOutlined,
  TransactionOutlined,
} from '@ant-design/icons';
import { useSettingsStore } from './stores/settingsStore';
import { useInvoiceStore } from './stores/invoiceStore';
import { useInvoiceFileStore } from './stores/invoiceFileStore';
import { runDailyAutoFetch } from './services/dailyFetch';
import WelcomeGuide from './components/WelcomeGuide';
import VatPage from './pages/vat/VatPage';
import UploadPage from './pages/upload/UploadPage';
import MailboxPage from './pages/mailbox/MailboxPage';
import FileListPage from './pages/files/FileListPage';
import LedgerPage from './pages/ledger/LedgerPage';
import SettingsPage from './pages/settings/SettingsPage';

type PageKey = 'vat' | 'invoice' | 'email' | 'files' | 'purchase' | 'sale' | 'settings';

const PAGES: { key: PageKey; label: string; icon: ReactNode; page: () => ReactNode }[] = [
  { key: 'vat', label: '增值税管理', icon: <DollarOutlined />, page: () => <VatPage /> },
  { key: 'invoice', label: '上传发票', icon: <FileImageOutlined />, page: () => <UploadPage /> },
  { key: 'email', label: '邮箱采集', icon: <MailOutlined />, page: () => <MailboxPage /> },
  { key: 'files', label: '发票文件列表', icon: <FileTextOutlined />, page: () => <FileListPage /> },
  { key: 'purchase', label: '采购发票明细表', icon: <ShoppingOutlined />, page: () => <LedgerPage key="purchase" invoiceType="purchase" /> },
  { key: 'sale', label: '销售发票明细表', icon: <TransactionOutlined />, page: () => <LedgerPage key="sale" invoiceType="sale" /> },
  { key: 'settings', label: '设置', icon: <SettingOutlined />, page: () => <SettingsPage /> },
];

const MENU_ITEMS = PAGES.map(({ key, label, icon }) => ({ key, label, icon }));

// Narrow item padding, so that the longest label fits the 160 px side bar whole.
const MENU_THEME = { components: { Menu: { itemMarginInline: 4, itemPaddingInline: 12 } } };

// The daily fetch starts once per window, however often the root mounts.
let dailyFetchStarted = false;

export default function App() {
  const [current, setCurrent] = useState<PageKey>('invoice');
  const settingsLoaded = useSettingsStore((s) => s.initialized);

  useEffect(() => {
    void useSettingsStore.getState().loadSettings();
    void useInvoiceStore.getState().load();
    void useInvoiceFileStore.getState().loadFiles();
  }, []);

  useEffect(() => {
    if (!settingsLoaded || dailyFetchStarted) return;
    dailyFetchStarted = true;
    runDailyAutoFetch().catch((e: unknown) => console.error(e));
  }, [settingsLoaded]);

  const page = PAGES.find((p) => p.key === current)!;

  return (
    <AntApp component={false}>
      <div className="app-frame">
        <aside className="app-sider">
          <div className="app-title">Tavli增值税</div>
          <ConfigProvider theme={MENU_THEME}>
            <Menu
              mode="inline"
              inlineIndent={12}
              selectedKeys={[current]}
              items={MENU_ITEMS}
              onClick={({ key }) => setCurrent(key as PageKey)}
              style={{ borderInlineEnd: 'none' }}
            />
          </ConfigProvider>
        </aside>
        {/* Keyed by page: a page that is left is discarded with all it holds. */}
        <main className="app-content" key={page.key}>
          {page.page()}
        </main>
      </div>
      <WelcomeGuide />
    </AntApp>
  );
}
