import { useState } from 'react';
import { Alert, App, Button, Card, Checkbox, DatePicker, Input, Progress, Select, Space, Tag, Typography } from 'antd';
import { CheckSquareOutlined, DownloadOutlined, MailOutlined } from '@ant-design/icons';
import dayjs, { type Dayjs } from 'dayjs';
import { effectiveEmailType, findEmailProvider } from '../../constants';
import { useSettingsStore } from '../../stores/settingsStore';
import { useEmailFetchStore, useListShown } from '../../stores/mailboxStore';
import { Field, FieldStack } from '../../components/Field';
import { PAGE_STYLE } from '../pageStyle';
import {
  attachmentKey,
  countNewAttachments,
  daysBack,
  PROVIDER_OPTIONS,
  progressPercent,
  sizeInKb,
  splitKeywords,
  type EmailWithAttachment,
} from '../../utils/mailbox';
import { downloadSelected, searchMailbox } from './mailboxActions';

const { Title, Text } = Typography;

type DateRange = [Dayjs | null, Dayjs | null] | null;

function ProgressCard() {
  const { phase, progressCurrent, progressTotal, progressLabel } = useEmailFetchStore();
  if (phase === 'idle') return null;
  return (
    // Sticky, so that a run's progress stays in sight while the page is scrolled down to its list.
    <Card
      size="small"
      style={{ background: '#e6f4ff', border: '1px solid #91caff', marginBottom: 16, position: 'sticky', top: 0, zIndex: 1 }}
    >
      <Space size={12}>
        <Text strong>{`下载附件 (${progressCurrent}/${progressTotal})`}</Text>
        {progressLabel && (
          <Text type="secondary" style={{ fontSize: 12, maxWidth: 200 }} ellipsis>
            {progressLabel}
          </Text>
        )}
      </Space>
      <Progress
        style={{ marginTop: 8, marginBottom: 0 }}
        percent={progressPercent(progressCurrent, progressTotal)}
        size="small"
        strokeColor="#1677ff"
        showInfo={false}
      />
    </Card>
  );
}

function SearchCard() {
  const { message } = App.useApp();
  const emailType = useSettingsStore((s) => s.emailType);
  const emailAccount = useSettingsStore((s) => s.emailAccount);
  const emailPassword = useSettingsStore((s) => s.emailPassword);
  const { setEmailType, setEmailAccount, setEmailPassword } = useSettingsStore.getState();
  const loading = useEmailFetchStore((s) => s.loading);
  const provider = findEmailProvider(emailType);

  const [range, setRange] = useState<DateRange>(() => [dayjs().subtract(30, 'day'), dayjs()]);
  const [keywords, setKeywords] = useState('');

  const search = async () => {
    const days = daysBack(range?.[0]?.toDate() ?? null, new Date());
    await searchMailbox(days, splitKeywords(keywords), message);
  };

  return (
    <Card style={{ marginTop: 16 }}>
      <FieldStack>
        <Field label="邮箱类型">
          <Select style={{ width: '100%' }} value={effectiveEmailType(emailType)} options={PROVIDER_OPTIONS} onChange={setEmailType} />
          {provider && (
            <Text type="secondary" style={{ fontSize: 12, display: 'block', marginTop: 4 }}>
              IMAP: {provider.host}:{provider.port}
            </Text>
          )}
        </Field>
        <Field label="账号">
          <Input
            prefix={<MailOutlined />}
            placeholder="邮箱地址"
            value={emailAccount}
            onChange={(e) => setEmailAccount(e.target.value)}
          />
        </Field>
        <Field label="密码 / 授权码">
          <Input.Password
            placeholder="QQ邮箱请使用授权码"
            value={emailPassword}
            onChange={(e) => setEmailPassword(e.target.value)}
          />
        </Field>
        <Field label="时间范围">
          <DatePicker.RangePicker
            style={{ width: '100%' }}
            placeholder={['开始日期', '结束日期']}
            value={range}
            onChange={(value) => setRange(value)}
            allowClear
          />
        </Field>
        <Field label="额外关键词" note="默认已包含：发票、invoice、电子发票、增值税、票据">
          <Input
            placeholder="输入额外关键词，逗号或空格分隔"
            value={keywords}
            onChange={(e) => setKeywords(e.target.value)}
          />
        </Field>
        <Button type="primary" loading={loading} onClick={() => void search()}>
          获取邮件
        </Button>
      </FieldStack>
    </Card>
  );
}

function AttachmentTags({ email }: { email: EmailWithAttachment }) {
  const processed = useEmailFetchStore((s) => s.processed);
  const selectedKeys = useEmailFetchStore((s) => s.selectedKeys);
  const toggleSelect = useEmailFetchStore((s) => s.toggleSelect);
  return (
    <div style={{ marginTop: 4, display: 'flex', flexWrap: 'wrap' }}>
      {email.attachments.map((a) => {
        const key = attachmentKey(email, a);
        const text = `${a.filename} (${sizeInKb(a.size)}KB)`;
        if (processed.has(key)) {
          return (
            <Tag key={a.index} color="success" style={{ marginTop: 4, opacity: 0.6, cursor: 'default' }}>
              ✓ {text}
              <span style={{ marginLeft: 4, fontSize: 11 }}>已识别</span>
            </Tag>
          );
        }
        const selected = selectedKeys.includes(key);
        return (
          <Tag
            key={a.index}
            color={selected ? 'blue' : undefined}
            style={{ marginTop: 4, cursor: 'pointer' }}
            onClick={() => toggleSelect(key)}
          >
            {/* The tag takes the click; the box only shows the choice. */}
            <Checkbox checked={selected} style={{ marginRight: 4, pointerEvents: 'none' }} />
            {text}
          </Tag>
        );
      })}
    </div>
  );
}

function ResultBlock() {
  const { message } = App.useApp();
  const emails = useEmailFetchStore((s) => s.emails);
  const processed = useEmailFetchStore((s) => s.processed);
  const selectedCount = useEmailFetchStore((s) => s.selectedKeys.length);
  const recognizing = useEmailFetchStore((s) => s.recognizing);
  const selectAll = useEmailFetchStore((s) => s.selectAll);
  const hasList = useEmailFetchStore((s) => s.owner !== null);
  const shown = useListShown();
  if (!shown) {
    return hasList ? <Alert style={{ marginTop: 16 }} type="info" showIcon title="邮箱账号已更改，请重新获取邮件" /> : null;
  }
  if (emails.length === 0) return null;

  return (
    <div style={{ marginTop: 16 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
        <Space>
          <Text strong>{`${emails.length} 封邮件`}</Text>
          <Text type="secondary">
            {processed.size > 0 ? `${countNewAttachments(emails, processed)} 个新附件` : `${selectedCount} 个已选`}
          </Text>
        </Space>
        <Space>
          <Button size="small" icon={<CheckSquareOutlined />} disabled={recognizing} onClick={selectAll}>
            全选
          </Button>
          <Button
            type="primary"
            icon={<DownloadOutlined />}
            disabled={selectedCount === 0 || recognizing}
            loading={recognizing}
            onClick={() => void downloadSelected(message)}
          >
            {`下载附件 (${selectedCount})`}
          </Button>
        </Space>
      </div>
      <Card size="small" styles={{ body: { padding: 0 } }}>
        {emails.map((email, i) => (
          <div
            key={`${email.uid}-${i}`}
            style={{ padding: '12px 16px', borderTop: i > 0 ? '1px solid #f0f0f0' : undefined }}
          >
            <div style={{ display: 'flex', justifyContent: 'space-between', gap: 12 }}>
              <Text strong style={{ maxWidth: 300 }} ellipsis>
                {email.subject}
              </Text>
              <Text type="secondary" style={{ fontSize: 12 }}>
                {email.from}
              </Text>
            </div>
            <AttachmentTags email={email} />
          </div>
        ))}
      </Card>
    </div>
  );
}

export default function MailboxPage() {
  return (
    <div style={PAGE_STYLE}>
      <ProgressCard />
      <Title level={4} style={{ margin: 0 }}>
        邮箱获取发票
      </Title>
      <Text type="secondary" style={{ display: 'block', marginTop: 4 }}>
        从邮箱获取含发票附件的邮件，下载到文件列表
      </Text>
      <SearchCard />
      <ResultBlock />
    </div>
  );
}
