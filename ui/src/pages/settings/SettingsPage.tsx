import { useEffect, useRef, useState, type ReactNode } from 'react';
import { App, Button, Card, Descriptions, Input, Select, Space, Tabs, Tag, Typography } from 'antd';
import {
  CheckCircleOutlined,
  CheckOutlined,
  CloseCircleOutlined,
  KeyOutlined,
  MailOutlined,
  SaveOutlined,
} from '@ant-design/icons';
import { API_KEY_URL, TEXT_MODELS, VISION_MODELS, effectiveEmailType, findEmailProvider, type ModelOption } from '../../constants';
import { useSettingsStore } from '../../stores/settingsStore';
import { open } from '../../shell/shell';
import { Field, FieldStack } from '../../components/Field';
import { PAGE_STYLE } from '../pageStyle';
import { PROVIDER_OPTIONS } from '../../utils/mailbox';
import { errorText } from '../../utils/errorText';
import { testMailboxConnection } from '../mailbox/mailboxActions';
import { testApiKey, type TestOutcome, type TestStatus } from './apiKeyTest';

const { Title, Paragraph, Text } = Typography;

const CONTACT_EMAIL = 'support@tavlivat.com';
const PANEL_STYLE = { maxWidth: 600 };

const modelOptions = (models: readonly ModelOption[]) =>
  models.map((m) => ({
    value: m.value,
    label: (
      <span>
        {m.label}{' '}
        <Tag color={m.free ? 'green' : 'blue'} style={{ fontSize: 10, marginLeft: 4 }}>
          {m.free ? '免费' : '付费'}
        </Tag>
      </span>
    ),
  }));

function PanelHead({ title, children }: { title: string; children: ReactNode }) {
  return (
    <>
      <Title level={5}>{title}</Title>
      <Paragraph type="secondary" style={{ marginBottom: 16 }}>
        {children}
      </Paragraph>
    </>
  );
}

function ApiKeyPanel() {
  const { message } = App.useApp();
  const apiKey = useSettingsStore((s) => s.apiKey);
  const textModel = useSettingsStore((s) => s.textModel);
  const visionModel = useSettingsStore((s) => s.visionModel);
  const { setTextModel, setVisionModel, saveSettings, loadSettings } = useSettingsStore.getState();

  const [keyField, setKeyField] = useState(apiKey);
  const [status, setStatus] = useState<TestStatus>('idle');
  const [outcome, setOutcome] = useState<TestOutcome | null>(null);

  // A stored key that arrives after the page opened fills an empty field, never a typed one.
  useEffect(() => setKeyField((typed) => (typed === '' ? apiKey : typed)), [apiKey]);

  const onType = (value: string) => {
    setKeyField(value);
    if (status !== 'idle') setStatus('idle');
  };

  const runTest = async () => {
    if (keyField.trim()) {
      setStatus('testing');
      setOutcome(null);
    }
    const result = await testApiKey(keyField);
    setStatus(result.status);
    setOutcome(result);
  };

  // Saves the key, then reads the settings back as they are stored, after a failure too.
  const save = async () => {
    const key = keyField.trim();
    try {
      if (key) await saveSettings({ apiKey: key });
    } catch (e) {
      message.error(`保存失败: ${errorText(e)}`);
    }
    await loadSettings();
  };

  return (
    <div style={PANEL_STYLE}>
      <PanelHead title="API Key 设置">
        前往{' '}
        <a href={API_KEY_URL} target="_blank" rel="noreferrer">
          智谱开放平台
        </a>{' '}
        获取 API Key。免费模型有 1 QPS 限制，付费模型可显著提升并发。
      </PanelHead>
      <Card>
        <FieldStack>
          <Field label="API Key">
            <Input.Password
              prefix={<KeyOutlined />}
              placeholder="请输入智谱 API Key"
              value={keyField}
              onChange={(e) => onType(e.target.value)}
              onPressEnter={() => void runTest()}
            />
          </Field>
          <Field label="文本模型" note="用于 PDF 发票识别">
            <Select style={{ width: '100%' }} value={textModel} options={modelOptions(TEXT_MODELS)} onChange={setTextModel} />
          </Field>
          <Field label="视觉模型" note="用于图片发票识别">
            <Select style={{ width: '100%' }} value={visionModel} options={modelOptions(VISION_MODELS)} onChange={setVisionModel} />
          </Field>
          <Space wrap>
            <Button type="primary" icon={<CheckCircleOutlined />} loading={status === 'testing'} onClick={() => void runTest()}>
              测试连接
            </Button>
            <Button icon={<SaveOutlined />} disabled={!keyField.trim()} onClick={() => void save()}>
              保存
            </Button>
            {status === 'success' && (
              <Tag color="success" icon={<CheckOutlined />}>
                连接成功
              </Tag>
            )}
            {status === 'error' && (
              <Tag color="error" icon={<CloseCircleOutlined />}>
                连接失败
              </Tag>
            )}
          </Space>
          {status === 'error' && outcome?.error && (
            <Card size="small" style={{ background: '#fff2f0', border: '1px solid #ffccc7' }}>
              <Text type="danger">{outcome.error}</Text>
            </Card>
          )}
          {status === 'success' && outcome?.model && (
            <Card size="small" style={{ background: '#f6ffed', border: '1px solid #b7eb8f' }}>
              <Descriptions
                column={1}
                size="small"
                items={[
                  { key: 'model', label: '模型', children: outcome.model },
                  { key: 'latency', label: '响应延迟', children: `${outcome.latencyMs}ms` },
                ]}
              />
            </Card>
          )}
        </FieldStack>
      </Card>
    </div>
  );
}

function MailboxPanel() {
  const { message } = App.useApp();
  const emailType = useSettingsStore((s) => s.emailType);
  const emailAccount = useSettingsStore((s) => s.emailAccount);
  const emailPassword = useSettingsStore((s) => s.emailPassword);
  const { setEmailType, setEmailAccount, setEmailPassword } = useSettingsStore.getState();
  const provider = findEmailProvider(emailType);
  const isQq = effectiveEmailType(emailType) === 'qq';

  return (
    <div style={PANEL_STYLE}>
      <PanelHead title="邮箱配置">配置邮箱后，可从邮箱自动获取发票附件。QQ邮箱需使用授权码（非登录密码）。</PanelHead>
      <Card>
        <FieldStack>
          <Field label="邮箱类型">
            <Select style={{ width: '100%' }} value={effectiveEmailType(emailType)} options={PROVIDER_OPTIONS} onChange={setEmailType} />
            {provider && (
              <Text type="secondary" style={{ fontSize: 12, display: 'block', marginTop: 4 }}>
                IMAP 服务器: {provider.host}:{provider.port}
              </Text>
            )}
          </Field>
          <Field label="邮箱账号">
            <Input
              prefix={<MailOutlined />}
              placeholder="example@qq.com"
              value={emailAccount}
              onChange={(e) => setEmailAccount(e.target.value)}
            />
          </Field>
          <Field label="密码 / 授权码">
            <Input.Password
              placeholder={isQq ? '请输入QQ邮箱授权码' : '请输入邮箱密码'}
              value={emailPassword}
              onChange={(e) => setEmailPassword(e.target.value)}
            />
          </Field>
          <div>
            <Button type="primary" onClick={() => void testMailboxConnection(message)}>
              测试连接
            </Button>
          </div>
          {isQq && (
            <Card size="small" style={{ background: '#fafafa' }}>
              <Text type="secondary" style={{ fontSize: 12 }}>
                QQ邮箱授权码获取：登录 mail.qq.com → 设置 → 账户 → POP3/IMAP/SMTP → 生成授权码
              </Text>
            </Card>
          )}
        </FieldStack>
      </Card>
    </div>
  );
}

function CompanyPanel() {
  const { message } = App.useApp();
  const buyerName = useSettingsStore((s) => s.buyerName);
  const buyerTaxId = useSettingsStore((s) => s.buyerTaxId);
  const { setBuyerName, setBuyerTaxId, saveSettings } = useSettingsStore.getState();
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const save = async () => {
    try {
      await saveSettings({ buyerName, buyerTaxId });
    } catch (e) {
      message.error(`保存失败: ${errorText(e)}`);
      return;
    }
    message.success('公司信息已保存');
    setSaved(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), 2000);
  };

  return (
    <div style={PANEL_STYLE}>
      <PanelHead title="公司信息">
        填写您的公司名称和税号，用于智能判断发票类型（采购/销售）和纠正 AI 识别错误。
      </PanelHead>
      <Card>
        <FieldStack>
          <Field label="公司名称">
            <Input placeholder="XX科技有限公司" value={buyerName} onChange={(e) => setBuyerName(e.target.value)} />
          </Field>
          <Field label="公司税号">
            <Input placeholder="纳税人识别号" value={buyerTaxId} onChange={(e) => setBuyerTaxId(e.target.value)} />
          </Field>
          <div>
            <Button type="primary" icon={<SaveOutlined />} onClick={() => void save()}>
              保存
            </Button>
            {saved && <div style={{ color: '#52c41a', marginTop: 8 }}>已保存</div>}
          </div>
        </FieldStack>
      </Card>
    </div>
  );
}

function AboutPanel() {
  return (
    <div style={{ ...PANEL_STYLE, margin: '0 auto' }}>
      <Card style={{ marginBottom: 24, textAlign: 'center' }}>
        <Title level={2} style={{ color: '#1677ff', margin: 0 }}>
          Tavli增值税
        </Title>
        <Text type="secondary" style={{ fontSize: 16 }}>
          一人公司智能税务助手
        </Text>
        <Paragraph type="secondary" style={{ marginTop: 16, marginBottom: 0, lineHeight: 1.8 }}>
          专为个体工商户、自由职业者设计的智能税务管理工具。
          <br />
          使用AI自动识别发票，智能计算增值税，实时监控税负率。
        </Paragraph>
      </Card>
      <Card title="版本信息" style={{ marginBottom: 24 }}>
        <div style={{ display: 'flex', justifyContent: 'space-between' }}>
          <Text>当前版本：</Text>
          <Text type="secondary">v0.1.0</Text>
        </div>
      </Card>
      <Card title="联系我们">
        <Button
          type="primary"
          block
          icon={<MailOutlined />}
          onClick={() => open(`mailto:${CONTACT_EMAIL}`).catch((e: unknown) => console.error(e))}
        >
          {CONTACT_EMAIL}
        </Button>
        <div style={{ textAlign: 'center', marginTop: 8 }}>
          <Text type="secondary" style={{ fontSize: 12 }}>
            如有问题或建议，欢迎联系
          </Text>
        </div>
      </Card>
      <Card style={{ marginTop: 24, textAlign: 'center' }}>
        <Text type="secondary" style={{ fontSize: 12 }}>
          Tavli增值税 · 让一人公司的税务更简单
        </Text>
      </Card>
    </div>
  );
}

const TABS = [
  { key: 'api', label: 'API Key', children: <ApiKeyPanel /> },
  { key: 'email', label: '邮箱配置', children: <MailboxPanel /> },
  { key: 'buyer', label: '公司信息', children: <CompanyPanel /> },
  { key: 'about', label: '关于', children: <AboutPanel /> },
];

export default function SettingsPage() {
  return (
    <div style={PAGE_STYLE}>
      <Tabs defaultActiveKey="api" items={TABS} />
    </div>
  );
}
