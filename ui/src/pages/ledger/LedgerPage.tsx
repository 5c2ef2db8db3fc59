import { useEffect, useMemo, useRef, useState } from 'react';
import { Button, Card, Col, Popconfirm, Row, Space, Statistic, Table, Tag, Tooltip, Typography, message } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { DeleteOutlined, ExclamationCircleOutlined, FileExcelOutlined } from '@ant-design/icons';
import { useInvoiceStore } from '../../stores/invoiceStore';
import type { Invoice } from '../../stores/records';
import { UNREADABLE, groupedMoneyText, moneyText, type Money } from '../../utils/money';
import { readInvoice } from '../../utils/invoiceReading';
import {
  LEDGER_TITLES,
  type CounterpartyRow,
  type LedgerType,
  type MonthRow,
  invoiceItems,
  isBlank,
  itemValue,
  ledgerCsv,
  ledgerFileName,
  ledgerInvoices,
  ledgerSums,
  monthRows,
  sourceLabel,
  topCounterparties,
  uncountedInvoices,
} from '../../utils/ledger';
import { exportFile } from '../../utils/exportFile';
import { errorText } from '../../utils/errorText';
import { PAGE_STYLE } from '../pageStyle';
import { FigureCard } from '../../components/FigureCard';
import { UncountedAlert } from '../../components/UncountedAlert';

const { Title, Text } = Typography;

const yuan = (n: Money) => `¥${moneyText(n)}`;
const itemCell = (v: unknown) => itemValue(v) || '-';

/** A stored text the figures could not read, marked so that the user finds what the warning line means. */
function Unreadable({ text, strong }: { text: string; strong?: boolean }) {
  return (
    <Tooltip title="无法识别，未计入统计">
      <Text type="warning" strong={strong} className="unreadable-text">
        <ExclamationCircleOutlined /> {text}
      </Text>
    </Tooltip>
  );
}

/** A money cell: the stored text, marked when it shows no number whole. */
const moneyCell = (field: 'amount' | 'tax') => (value: string | null, invoice: Invoice) =>
  readInvoice(invoice)[field] === UNREADABLE ? <Unreadable text={String(value)} /> : value;

/** The date cell: the stored text, marked (or "-" when empty) when it names no month. */
const dateCell = (value: string | null | undefined, invoice: Invoice) =>
  readInvoice(invoice).month === null ? <Unreadable text={isBlank(value) ? '-' : String(value)} /> : value;

/** The total in bold, "-" when empty, marked when it shows no number whole. */
function totalCell(total: unknown, invoice: Invoice) {
  const text = isBlank(total) ? '-' : String(total);
  return readInvoice(invoice).total === UNREADABLE ? <Unreadable text={text} strong /> : <Text strong>{text}</Text>;
}

function ItemsDetail({ invoice }: { invoice: Invoice }) {
  const items = invoiceItems(invoice);
  const cell = { padding: '4px 8px', borderBottom: '1px solid #f0f0f0' } as const;
  return (
    <div>
      <Text strong>商品明细：</Text>
      {items.length > 0 ? (
        <table style={{ width: '100%', fontSize: 12, borderCollapse: 'collapse', marginTop: 4 }}>
          <thead>
            <tr style={{ background: '#fafafa' }}>
              <th style={{ ...cell, textAlign: 'left' }}>名称</th>
              <th style={cell}>数量</th>
              <th style={cell}>单价</th>
              <th style={cell}>金额</th>
              <th style={cell}>税率</th>
            </tr>
          </thead>
          <tbody>
            {items.map((it, i) => (
              <tr key={i}>
                <td style={{ ...cell, textAlign: 'left' }}>{itemCell(it.name)}</td>
                <td style={{ ...cell, textAlign: 'center' }}>{itemCell(it.quantity)}</td>
                <td style={{ ...cell, textAlign: 'right' }}>{itemCell(it.unit_price)}</td>
                <td style={{ ...cell, textAlign: 'right' }}>{itemCell(it.amount)}</td>
                <td style={{ ...cell, textAlign: 'center' }}>{itemCell(it.tax_rate)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        <Text type="secondary">无商品明细</Text>
      )}
      {!isBlank(invoice.remarks) && (
        <div style={{ marginTop: 8 }}>
          <Text strong>备注：</Text>
          {invoice.remarks}
        </div>
      )}
    </div>
  );
}

export default function LedgerPage({ invoiceType }: { invoiceType: 'purchase' | 'sale' }) {
  const invoices = useInvoiceStore((s) => s.invoices);
  const removeInvoice = useInvoiceStore((s) => s.removeInvoice);
  const clearAll = useInvoiceStore((s) => s.clearAll);
  const type: LedgerType = invoiceType;
  const title = LEDGER_TITLES[type];
  const purchase = type === 'purchase';

  const list = useMemo(() => ledgerInvoices(invoices, type), [invoices, type]);
  const sums = useMemo(() => ledgerSums(list), [list]);
  const parties = useMemo(() => topCounterparties(list, type), [list, type]);
  const months = useMemo(() => monthRows(list), [list]);
  const uncounted = useMemo(() => uncountedInvoices(list), [list]);
  const empty = list.length === 0;
  // The invoice table shows only those the warning line counts, until there are none left.
  const [onlyUncounted, setOnlyUncounted] = useState(false);
  const filtered = onlyUncounted && uncounted.length > 0;
  if (onlyUncounted && !filtered) setOnlyUncounted(false);
  // Filtered, the table comes into view: it lies below the cards and tables of the figures.
  const invoiceTable = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (filtered) invoiceTable.current?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }, [filtered]);
  const filterButton = (
    <Button size="small" onClick={() => setOnlyUncounted(!filtered)}>
      {filtered ? '显示全部' : '只看这些'}
    </Button>
  );

  const exportCsv = async () => {
    const outcome = await exportFile(ledgerFileName(type), ledgerCsv(list));
    if (outcome.kind === 'written') message.success(`已导出到 ${outcome.path}`);
    else if (outcome.kind === 'downloaded') message.success('CSV 导出成功');
    else message.error('导出失败');
  };

  // Both ledgers are cleared, whichever page asks.
  const clearBoth = async () => {
    try {
      await clearAll();
      message.success('已清空全部发票');
    } catch (e) {
      message.error(`清空失败: ${errorText(e)}`);
    }
  };
  const remove = (id: string) => removeInvoice(id).catch((e: unknown) => message.error(`删除失败: ${errorText(e)}`));

  const partyColumns: ColumnsType<CounterpartyRow> = [
    { title: purchase ? '销方名称' : '购方名称', dataIndex: 'name', ellipsis: true },
    { title: '发票数', dataIndex: 'count', width: 80, align: 'center' },
    { title: '金额合计', dataIndex: 'total', width: 120, align: 'right', render: yuan },
  ];
  const monthColumns: ColumnsType<MonthRow> = [
    { title: '月份', dataIndex: 'month', width: 120 },
    { title: '发票数', dataIndex: 'count', width: 80, align: 'center' },
    { title: '金额合计', dataIndex: 'total', width: 120, align: 'right', render: yuan },
  ];
  const invoiceColumns: ColumnsType<Invoice> = [
    { title: '发票号码', dataIndex: 'invoiceNumber', width: 160 },
    { title: '开票日期', dataIndex: 'invoiceDate', width: 110, render: dateCell },
    { title: '金额', dataIndex: 'amount', width: 90, align: 'right', render: moneyCell('amount') },
    { title: '税额', dataIndex: 'tax', width: 80, align: 'right', render: moneyCell('tax') },
    { title: '价税合计', dataIndex: 'total', width: 100, align: 'right', render: totalCell },
    { title: '销方名称', dataIndex: 'sellerName', width: 180, ellipsis: true },
    { title: '购方名称', dataIndex: 'buyerName', width: 180, ellipsis: true },
    {
      title: '来源',
      dataIndex: 'source',
      width: 80,
      render: (source: unknown) => <Tag color={source === 'email' ? 'blue' : 'green'}>{sourceLabel(source)}</Tag>,
    },
    {
      key: 'delete',
      width: 40,
      fixed: 'right',
      render: (_: unknown, invoice) => (
        <a onClick={() => void remove(invoice.id)} aria-label="删除">
          <DeleteOutlined />
        </a>
      ),
    },
  ];

  const cards: [string, string, string?][] = [
    ['金额合计', groupedMoneyText(sums.amount)],
    ['税额合计', groupedMoneyText(sums.tax)],
    ['价税合计', groupedMoneyText(sums.total), '#1677ff'],
  ];

  return (
    <div style={PAGE_STYLE}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 16 }}>
        <Title level={3} style={{ margin: 0 }}>
          {title}
        </Title>
        <Space>
          <Text type="secondary">共 {list.length} 条</Text>
          <Button icon={<FileExcelOutlined />} disabled={empty} onClick={() => void exportCsv()}>
            导出 CSV
          </Button>
          <Popconfirm
            title="确认清空全部发票？采购和销售发票都将被删除"
            okText="确认"
            cancelText="取消"
            onConfirm={clearBoth}
            disabled={empty}
          >
            <Button danger icon={<DeleteOutlined />} disabled={empty}>
              清空
            </Button>
          </Popconfirm>
        </Space>
      </div>
      <UncountedAlert count={uncounted.length} action={filterButton} />
      {!empty && (
        <Row gutter={16} style={{ marginBottom: 16 }}>
          <Col span={6}>
            <Card size="small">
              <Statistic title="发票总数" value={sums.count} suffix="张" />
            </Card>
          </Col>
          {cards.map(([label, text, colour]) => (
            <Col span={6} key={label}>
              <FigureCard title={label} text={`¥${text}`} colour={colour} />
            </Col>
          ))}
        </Row>
      )}
      {parties.length > 0 && (
        <Card size="small" title={purchase ? '销方统计' : '购方统计'} style={{ marginBottom: 16 }}>
          <Table<CounterpartyRow> rowKey="name" size="small" columns={partyColumns} dataSource={parties} pagination={false} />
        </Card>
      )}
      {!empty && (
        <Card size="small" title="月度统计" style={{ marginBottom: 16 }}>
          <Table<MonthRow> rowKey="month" size="small" columns={monthColumns} dataSource={months} pagination={false} />
        </Card>
      )}
      <div ref={invoiceTable}>
        <Table<Invoice>
          key={filtered ? 'uncounted' : 'all'}
          rowKey="id"
          size="middle"
          columns={invoiceColumns}
          dataSource={filtered ? uncounted : list}
          scroll={{ x: 1000 }}
          expandable={{ expandedRowRender: (invoice) => <ItemsDetail invoice={invoice} />, rowExpandable: () => true }}
          locale={{ emptyText: `暂无${purchase ? '采购' : '销售'}发票数据，请先在「发票识别」页面上传发票` }}
        />
      </div>
    </div>
  );
}
