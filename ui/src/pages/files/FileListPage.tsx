import { useState, type Key } from 'react';
import { Button, Popconfirm, Space, Table, Tag, Typography, message } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { CheckSquareOutlined, DeleteOutlined, FileTextOutlined, ReloadOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useInvoiceFileStore } from '../../stores/invoiceFileStore';
import { useBusyFilesStore } from '../../stores/busyFilesStore';
import type { FileStatus, InvoiceFile } from '../../stores/records';
import { recognizeFileRows } from '../../services/recognition';
import { sizeText } from '../../utils/fileSize';
import { errorText } from '../../utils/errorText';
import { clearRows, openRows, planBatch, recognisable } from './fileRows';
import { PAGE_STYLE } from '../pageStyle';

const { Title, Text } = Typography;

const STATUS_TAGS: Record<FileStatus, { label: string; color: string }> = {
  pending: { label: '待处理', color: 'default' },
  processing: { label: '处理中', color: 'blue' },
  success: { label: '成功', color: 'success' },
  failed: { label: '失败', color: 'error' },
};

// The check boxes, the columns of fixed width and at least 108 px for the file name.
const MIN_TABLE_WIDTH = 740;

export default function FileListPage() {
  const files = useInvoiceFileStore((s) => s.files);
  const loading = useInvoiceFileStore((s) => s.loading);
  const deleteFile = useInvoiceFileStore((s) => s.deleteFile);
  // Rows queued or being recognised by any page: each locks only itself.
  const busy = useBusyFilesStore((s) => s.busy);
  const batchRunning = useBusyFilesStore((s) => s.batchRunning);
  const [ticked, setTicked] = useState<Key[]>([]);
  // Ticks of rows deleted since are not counted.
  const tickedRows = files.filter((f) => ticked.includes(f.id));

  const batch = async () => {
    const plan = planBatch(tickedRows, busy);
    if ('kind' in plan) {
      message[plan.kind](plan.text);
      return;
    }
    const { setBatchRunning } = useBusyFilesStore.getState();
    setBatchRunning(true);
    try {
      await recognizeFileRows(plan.rows, message);
    } finally {
      setBatchRunning(false);
    }
  };

  const remove = async (id: string) => {
    // A run may have taken the row while its confirmation was open.
    if (useBusyFilesStore.getState().busy.has(id)) {
      message.warning('文件正在识别中，未删除');
      return;
    }
    try {
      await deleteFile(id);
      message.success('文件已删除');
    } catch (e) {
      message.error(`删除失败: ${errorText(e)}`);
    }
  };

  const clearAll = async () => {
    const notice = await clearRows(files, useBusyFilesStore.getState().busy, deleteFile);
    message[notice.kind](notice.text);
    setTicked([]);
  };

  const columns: ColumnsType<InvoiceFile> = [
    { title: '文件名', dataIndex: 'fileName', ellipsis: true },
    { title: '大小', dataIndex: 'fileSize', width: 100, render: (size: number) => sizeText(size) },
    {
      title: '状态',
      dataIndex: 'status',
      width: 70,
      render: (status: FileStatus) => {
        const tag = STATUS_TAGS[status] ?? { label: String(status), color: 'default' };
        return <Tag color={tag.color}>{tag.label}</Tag>;
      },
    },
    {
      title: '错误信息',
      dataIndex: 'errorMessage',
      width: 120,
      render: (error: string | null) => (error ? <Text type="danger">{error}</Text> : '-'),
    },
    {
      title: '下载时间',
      dataIndex: 'createdAt',
      width: 150,
      render: (createdAt: number) => dayjs(createdAt).format('YYYY-MM-DD HH:mm'),
    },
    {
      title: '操作',
      key: 'actions',
      width: 160,
      fixed: 'right',
      render: (_: unknown, file) => (
        <Space size="small">
          {recognisable(file) && (
            <Button
              type="primary"
              size="small"
              icon={<ReloadOutlined />}
              loading={busy.has(file.id)}
              onClick={() => void recognizeFileRows([file], message)}
            >
              识别
            </Button>
          )}
          <Popconfirm title="确认删除？" okText="确认" cancelText="取消" onConfirm={() => remove(file.id)} disabled={busy.has(file.id)}>
            <Button danger size="small" icon={<DeleteOutlined />} disabled={busy.has(file.id)}>
              删除
            </Button>
          </Popconfirm>
        </Space>
      ),
    },
  ];

  const openCount = files.filter(recognisable).length;
  const done = files.filter((f) => f.status === 'success').length;

  return (
    <div style={PAGE_STYLE}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', marginBottom: 16 }}>
        <div>
          <Title level={3} style={{ marginBottom: 4 }}>
            发票文件列表
          </Title>
          <Text type="secondary">已下载的发票文件，可查看识别状态或重新识别失败的文件</Text>
        </div>
        <Space>
          <Tag>待处理/失败: {openCount}</Tag>
          <Tag color="green">已识别: {done}</Tag>
        </Space>
      </div>
      <Space style={{ marginBottom: 16 }}>
        <Button
          icon={<CheckSquareOutlined />}
          disabled={files.length === 0}
          onClick={() => setTicked(openRows(files, busy).map((f) => f.id))}
        >
          全选待处理
        </Button>
        <Button
          type="primary"
          icon={<ReloadOutlined />}
          loading={batchRunning}
          disabled={tickedRows.length === 0}
          onClick={() => void batch()}
        >
          批量识别 ({tickedRows.length})
        </Button>
        <Popconfirm
          title="确认清空所有文件？"
          okText="确认"
          cancelText="取消"
          onConfirm={clearAll}
          disabled={files.length === 0}
        >
          <Button danger disabled={files.length === 0}>
            清空全部
          </Button>
        </Popconfirm>
      </Space>
      <Table<InvoiceFile>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={files}
        loading={loading}
        // The columns fit the content area of the window at its own size; in a narrower one
        // the table scrolls inside itself, with "操作" fixed at its right.
        scroll={{ x: MIN_TABLE_WIDTH }}
        rowSelection={{
          selectedRowKeys: ticked,
          onChange: (keys) => setTicked(keys),
          getCheckboxProps: (file) => ({ disabled: file.status === 'processing' || busy.has(file.id) }),
        }}
        pagination={{ defaultPageSize: 20, showSizeChanger: true, showTotal: (total) => `共 ${total} 个文件` }}
        locale={{
          emptyText: (
            <div style={{ padding: '32px 0' }}>
              <FileTextOutlined style={{ fontSize: 48, color: '#d9d9d9' }} />
              <div style={{ marginTop: 8 }}>暂无文件</div>
              <Text type="secondary" style={{ fontSize: 12 }}>
                在邮箱获取页面下载发票后，文件会显示在这里
              </Text>
            </div>
          ),
        }}
      />
    </div>
  );
}
