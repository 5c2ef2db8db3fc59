import { useEffect, useState, type DragEvent } from 'react';
import { Button, Card, Descriptions, Space, Tag, Typography, message } from 'antd';
import { DeleteOutlined, PlayCircleOutlined } from '@ant-design/icons';
import { listen } from '../../shell/event';
import { isImageFile, isPdfFile } from '../../utils/fileUtils';
import { invoiceItems } from '../../utils/ledger';
import { nameOfPath, runUpload } from '../../services/recognition';
import { useSettingsStore } from '../../stores/settingsStore';
import type { Invoice } from '../../stores/records';
import { PAGE_STYLE } from '../pageStyle';
import { selectPaths, withoutRun, type SelectedFile } from './selection';

const { Title, Text } = Typography;

const isDocument = (path: unknown): path is string =>
  typeof path === 'string' && path !== '' && (isImageFile(path) || isPdfFile(path));

const shown = (v: unknown) => (v === undefined || v === null || v === '' ? '-' : String(v));

function ResultCard({ invoice }: { invoice: Invoice }) {
  const names = invoiceItems(invoice)
    .map((it) => it.name)
    .filter((n) => n !== undefined && n !== null && n !== '')
    .map(String);
  return (
    <Card size="small">
      <Descriptions size="small" column={2}>
        <Descriptions.Item label="发票号码">{shown(invoice.invoiceNumber)}</Descriptions.Item>
        <Descriptions.Item label="开票日期">{shown(invoice.invoiceDate)}</Descriptions.Item>
        <Descriptions.Item label="金额">{shown(invoice.amount)}</Descriptions.Item>
        <Descriptions.Item label="税额">{shown(invoice.tax)}</Descriptions.Item>
        <Descriptions.Item label="价税合计">
          <Text strong>{shown(invoice.total)}</Text>
        </Descriptions.Item>
        <Descriptions.Item label="销方">{shown(invoice.sellerName)}</Descriptions.Item>
        <Descriptions.Item label="购方">{shown(invoice.buyerName)}</Descriptions.Item>
        <Descriptions.Item label="文件">{invoice.fileName}</Descriptions.Item>
      </Descriptions>
      {invoiceItems(invoice).length > 0 && <Text type="secondary">商品明细: {names.join(', ')}</Text>}
    </Card>
  );
}

export default function UploadPage() {
  const apiKey = useSettingsStore((s) => s.apiKey);
  const [selection, setSelection] = useState<SelectedFile[]>([]);
  const [running, setRunning] = useState(false);
  const [results, setResults] = useState<Invoice[]>([]);

  // The shell reports dropped files with their full paths.
  useEffect(
    () =>
      listen<{ paths?: unknown }>('drag-drop', (payload) => {
        const paths = Array.isArray(payload?.paths) ? payload.paths.filter(isDocument) : [];
        if (paths.length > 0) setSelection((s) => [...s, ...selectPaths(paths)]);
      }),
    [],
  );

  const choose = async () => {
    try {
      // The dialogs' page module is a chunk of its own, loaded the first time it is needed.
      const { open } = await import('../../shell/dialog');
      const chosen = await open({
        multiple: true,
        filters: [{ name: '发票文件', extensions: ['jpg', 'jpeg', 'png', 'pdf'] }],
      });
      if (chosen === null || chosen === undefined) return;
      const paths = Array.isArray(chosen) ? chosen : [chosen];
      setSelection((s) => [...s, ...selectPaths(paths)]);
    } catch {
      // A dialog that cannot open leaves the selection as it was.
    }
  };

  const start = async () => {
    if (!apiKey) {
      message.error('请先在设置中配置 API Key');
      return;
    }
    if (selection.length === 0) {
      message.error('请先选择发票文件');
      return;
    }
    setRunning(true);
    setResults([]);
    const run = selection;
    try {
      const result = await runUpload(run.map((entry) => entry.path), message);
      if (result) {
        setResults(result.stored);
        setSelection((s) => withoutRun(s, run));
      }
    } finally {
      setRunning(false);
    }
  };

  const cancelDefault = (e: DragEvent) => e.preventDefault();

  return (
    <div style={PAGE_STYLE}>
      <Title level={3}>发票识别</Title>
      <Tag color="blue" style={{ marginBottom: 16 }}>
        上传发票图片或PDF，AI自动提取发票信息
      </Tag>
      <div
        className="upload-drop-zone"
        onClick={() => void choose()}
        onDragOver={cancelDefault}
        onDrop={cancelDefault}
        style={{
          border: '2px dashed #d9d9d9',
          borderRadius: 8,
          padding: '40px 24px',
          textAlign: 'center',
          cursor: 'pointer',
          background: '#fafafa',
          marginBottom: 16,
        }}
      >
        <PlayCircleOutlined style={{ fontSize: 48, color: '#1677ff' }} />
        <div style={{ marginTop: 12, fontSize: 16 }}>拖入发票文件到这里，或点击选择</div>
        <Text type="secondary" style={{ fontSize: 12 }}>
          支持: .jpg .jpeg .png .pdf
        </Text>
      </div>
      {selection.length > 0 && (
        <Space wrap size={[8, 8]} style={{ marginBottom: 16 }}>
          {selection.map(({ path }, index) => (
            <span
              key={`${index}:${path}`}
              style={{ display: 'inline-flex', alignItems: 'center', gap: 6, padding: '2px 8px', background: '#f5f5f5', borderRadius: 4, fontSize: 12 }}
            >
              <Text ellipsis style={{ maxWidth: 160, fontSize: 12 }} title={path}>
                {nameOfPath(path)}
              </Text>
              <a onClick={() => setSelection((s) => s.filter((_, i) => i !== index))}>
                <DeleteOutlined />
              </a>
            </span>
          ))}
        </Space>
      )}
      <div>
        <Button
          type="primary"
          size="large"
          icon={<PlayCircleOutlined />}
          loading={running}
          disabled={selection.length === 0 || !apiKey || running}
          onClick={() => void start()}
        >
          {running ? '识别中...' : `开始识别 (${selection.length} 个文件)`}
        </Button>
      </div>
      {results.length > 0 && (
        <div style={{ marginTop: 24 }}>
          <Title level={4}>识别结果</Title>
          <Space orientation="vertical" style={{ width: '100%' }}>
            {results.map((invoice) => (
              <ResultCard key={invoice.id} invoice={invoice} />
            ))}
          </Space>
        </div>
      )}
    </div>
  );
}
