import { useMemo, useState } from 'react';
import { Alert, Button, Card, Col, DatePicker, Progress, Row, Select, Space, Table, Tabs, Tag, Typography, message } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { DownloadOutlined } from '@ant-design/icons';
import { useInvoiceStore } from '../../stores/invoiceStore';
import { cutMoneyText, moneyText, type Money } from '../../utils/money';
import {
  DEFAULT_REFERENCE_RATE,
  RATING_COLOURS,
  REFERENCE_RATES,
  type MonthlyVatRow,
  type TaxRateRow,
  type VatPeriod,
  burdenGap,
  declarationFileName,
  declarationText,
  defaultPeriod,
  invoicesInPeriod,
  monthlyRows,
  taxRateRows,
  uncountedInvoices,
  vatRateColour,
  vatRating,
  vatTotals,
} from '../../utils/vat';
import { exportFile } from '../../utils/exportFile';
import { PAGE_STYLE } from '../pageStyle';
import { FigureCard } from '../../components/FigureCard';
import { UncountedAlert } from '../../components/UncountedAlert';

const { Title, Text } = Typography;

const yuan = (n: Money) => `¥${moneyText(n)}`;
const payableColour = (n: Money) => (n.gte(0) ? '#52c41a' : '#ff4d4f');
const PROGRESS_STATUS = { healthy: 'success', warning: 'normal', danger: 'exception' } as const;
// Columns as wide as their figures, each on one line; sideways scrolling only when the
// figures do not fit the page. A long rate text (the model's) wraps instead.
const FIGURE_TABLE = { scroll: { x: 'max-content' }, style: { whiteSpace: 'nowrap' } } as const;
const RATE_STYLE = { display: 'inline-block', maxWidth: 120, whiteSpace: 'normal', overflowWrap: 'anywhere' } as const;

export default function VatPage() {
  const invoices = useInvoiceStore((s) => s.invoices);
  const [period, setPeriod] = useState<VatPeriod>(() => defaultPeriod());
  const [reference, setReference] = useState<number>(DEFAULT_REFERENCE_RATE);

  const selected = useMemo(() => invoicesInPeriod(invoices, period), [invoices, period]);
  const monthly = useMemo(() => monthlyRows(selected), [selected]);
  const rates = useMemo(() => taxRateRows(selected), [selected]);
  const totals = useMemo(() => vatTotals(monthly), [monthly]);
  const uncounted = useMemo(() => uncountedInvoices(invoices, period), [invoices, period]);
  // Without sales there is no burden to rate: no alert, no tag, no rating colours.
  const rating = vatRating(totals.totalPayable, totals.totalSales, reference);
  const ratingColour = rating ? RATING_COLOURS[rating.status] : undefined;
  const gap = burdenGap(totals.totalPayable, totals.totalSales, reference);

  const exportDeclaration = async () => {
    const outcome = await exportFile(declarationFileName(period), declarationText(period, totals, rates), (error) =>
      console.error('通过应用导出失败，尝试浏览器下载:', error),
    );
    if (outcome.kind === 'written') message.success(`已导出到 ${outcome.path}`);
    else if (outcome.kind === 'downloaded') message.success('CSV 导出成功');
    else message.error('导出失败');
  };

  const monthlyColumns: ColumnsType<MonthlyVatRow> = [
    { title: '期间', dataIndex: 'period' },
    { title: '销项金额', dataIndex: 'salesAmount', align: 'right', render: yuan },
    { title: '销项税额', dataIndex: 'salesTax', align: 'right', render: yuan },
    { title: '进项金额', dataIndex: 'purchaseAmount', align: 'right', render: yuan },
    { title: '进项税额', dataIndex: 'purchaseTax', align: 'right', render: yuan },
    {
      title: '应交增值税',
      dataIndex: 'payableVat',
      align: 'right',
      render: (n: Money) => <Text strong style={{ color: payableColour(n) }}>{yuan(n)}</Text>,
    },
    {
      title: '税负率',
      dataIndex: 'vatRate',
      align: 'right',
      // A month without sales has no burden to rate.
      render: (n: Money, row) =>
        row.salesAmount.gt(0) ? (
          <span style={{ color: vatRateColour(row.payableVat, row.salesAmount, reference) }}>{moneyText(n)}%</span>
        ) : (
          '-'
        ),
    },
  ];
  const rateColumns: ColumnsType<TaxRateRow> = [
    { title: '税率', dataIndex: 'rate', render: (rate: string) => <span style={RATE_STYLE}>{rate}</span> },
    { title: '销项金额', dataIndex: 'salesAmount', align: 'right', render: yuan },
    { title: '销项税额', dataIndex: 'salesTax', align: 'right', render: yuan },
    { title: '进项金额', dataIndex: 'purchaseAmount', align: 'right', render: yuan },
    { title: '进项税额', dataIndex: 'purchaseTax', align: 'right', render: yuan },
    { title: '应交税额', dataIndex: 'payableTax', align: 'right', render: yuan },
  ];

  const cards: [string, string, string][] = [
    ['销项金额', `¥${cutMoneyText(totals.totalSales)}`, '#1677ff'],
    ['销项税额', `¥${cutMoneyText(totals.totalSalesTax)}`, '#52c41a'],
    ['进项金额', `¥${cutMoneyText(totals.totalPurchase)}`, '#ff7a45'],
    ['进项税额', `¥${cutMoneyText(totals.totalPurchaseTax)}`, '#ff4d4f'],
    ['应交增值税', `¥${cutMoneyText(totals.totalPayable)}`, payableColour(totals.totalPayable)],
  ];

  const summary = () => (
    <Table.Summary.Row>
      <Table.Summary.Cell index={0}>
        <Text strong>合计</Text>
      </Table.Summary.Cell>
      {[totals.totalSales, totals.totalSalesTax, totals.totalPurchase, totals.totalPurchaseTax].map((n, i) => (
        <Table.Summary.Cell index={i + 1} key={i} align="right">
          <Text strong>{yuan(n)}</Text>
        </Table.Summary.Cell>
      ))}
      <Table.Summary.Cell index={5} align="right">
        <Text strong style={{ color: payableColour(totals.totalPayable) }}>
          {yuan(totals.totalPayable)}
        </Text>
      </Table.Summary.Cell>
      <Table.Summary.Cell index={6} align="right">
        <Text strong>{moneyText(totals.avgVatRate)}%</Text>
      </Table.Summary.Cell>
    </Table.Summary.Row>
  );

  return (
    <div style={PAGE_STYLE}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 16 }}>
        <Title level={3} style={{ margin: 0 }}>
          增值税管理
        </Title>
        <Space>
          <DatePicker.RangePicker
            picker="month"
            format="YYYY-MM"
            value={[period.first, period.last]}
            // Cleared, the picker goes back to the default period, so that it always shows the
            // period that the figures use.
            onChange={(range) =>
              setPeriod(
                range?.[0] && range[1]
                  ? { first: range[0].startOf('month'), last: range[1].startOf('month') }
                  : defaultPeriod(),
              )
            }
          />
          {/* Wide enough for every choice whole in any usual desktop font (DejaVu Sans is the widest). */}
          <Select
            style={{ width: 170 }}
            value={reference}
            onChange={setReference}
            options={REFERENCE_RATES.map((r) => ({ value: r, label: `行业税负率 ${r}%` }))}
          />
          <Button icon={<DownloadOutlined />} onClick={() => void exportDeclaration()}>
            导出申报表
          </Button>
        </Space>
      </div>

      <UncountedAlert count={uncounted} />

      {rating && rating.status !== 'healthy' && (
        <Alert
          showIcon
          type={rating.status === 'danger' ? 'error' : 'warning'}
          title="税负率异常提醒"
          style={{ marginBottom: 16 }}
          description={
            <span>
              当前税负率为 <Text strong>{moneyText(totals.avgVatRate)}%</Text>， 行业参考值为{' '}
              <Text strong>{reference}%</Text>， 偏离{' '}
              <Text strong style={{ color: ratingColour }}>
                {moneyText(gap)}%
              </Text>
              。 建议检查进销项发票是否完整，如有异常请及时处理。
            </span>
          }
        />
      )}

      {/* Two rows of three below the widest windows, so that every figure keeps its size. */}
      <Row gutter={[16, 16]} style={{ marginBottom: 16 }}>
        {cards.map(([label, text, colour]) => (
          <Col span={8} xxl={4} key={label}>
            <FigureCard title={label} text={text} colour={colour} />
          </Col>
        ))}
        <Col span={8} xxl={4}>
          <FigureCard title="平均税负率" text={`${cutMoneyText(totals.avgVatRate)}%`} colour={ratingColour}>
            {rating && <Tag color={rating.color}>{rating.text}</Tag>}
            <Text type="secondary" style={{ fontSize: 12, whiteSpace: 'nowrap' }}>
              行业参考 {reference}%
            </Text>
          </FigureCard>
        </Col>
      </Row>

      <Card size="small" title="税负率分析" style={{ marginBottom: 16 }}>
        <div>
          当前税负率 <Text strong>{moneyText(totals.avgVatRate)}%</Text>， 行业参考 <Text strong>{reference}%</Text>
        </div>
        <Progress
          percent={Math.max(0, Math.min(100, (totals.avgVatRate.toNumber() / reference) * 100))}
          format={(percent) => `${(percent ?? 0).toFixed(1)}%`}
          strokeColor={ratingColour}
          status={rating ? PROGRESS_STATUS[rating.status] : 'normal'}
        />
      </Card>

      <Tabs
        defaultActiveKey="monthly"
        items={[
          {
            key: 'monthly',
            label: `月度统计 (${monthly.length}月)`,
            children: (
              <Table<MonthlyVatRow>
                rowKey="period"
                size="middle"
                columns={monthlyColumns}
                dataSource={monthly}
                pagination={false}
                summary={summary}
                {...FIGURE_TABLE}
              />
            ),
          },
          {
            key: 'taxRate',
            label: `按税率统计 (${rates.length}档)`,
            children: (
              <Table<TaxRateRow>
                rowKey="rate"
                size="middle"
                columns={rateColumns}
                dataSource={rates}
                pagination={false}
                {...FIGURE_TABLE}
              />
            ),
          },
        ]}
      />
    </div>
  );
}
