import { useState, type ReactNode } from 'react';
import { Button, Card, Modal, Space, Steps, Tag, Typography } from 'antd';
import { CheckCircleOutlined, DollarOutlined, RocketOutlined, SafetyOutlined } from '@ant-design/icons';
import { isWelcomeDue, markWelcomeShown } from './welcomeFlag';

const { Title, Paragraph, Text } = Typography;

const PROVIDER_SITE = 'https://open.bigmodel.cn';

const lines = (...items: ReactNode[]) => (
  <Space orientation="vertical" style={{ width: '100%' }}>
    {items.map((item, i) => (
      <div key={i}>{item}</div>
    ))}
  </Space>
);

/** An emoji, a bold term and what it does. */
const feature = (emoji: string, term: string, text: string) => (
  <>
    {emoji}
    <Text strong>{term}</Text>
    {text}
  </>
);

interface GuideStep {
  title: string;
  icon: ReactNode;
  content: ReactNode;
}

const iconStyle = (color: string) => ({ fontSize: 32, color });

/** A step title that may wrap after "：" and at spaces, never inside a word ("增值税" stays whole). */
const wholeWords = (title: string) =>
  title.split(/(?<=：)/).map((piece) => (
    <span key={piece} className="whole-words">
      {piece}
    </span>
  ));

const STEPS: GuideStep[] = [
  {
    title: '欢迎使用 Tavli增值税',
    icon: <RocketOutlined style={iconStyle('#1677ff')} />,
    content: (
      <>
        <Title level={4}>专为一人公司设计</Title>
        <Paragraph>
          Tavli增值税是专为个体工商户、自由职业者设计的智能税务助手。 使用AI自动识别发票，智能计算增值税，让税务管理变得简单。
        </Paragraph>
        {lines('✓ 5秒识别一张发票', '✓ 自动计算增值税', '✓ 实时监控税负率', '✓ 一键导出申报表')}
      </>
    ),
  },
  {
    title: '第一步：配置 API Key',
    icon: <DollarOutlined style={iconStyle('#52c41a')} />,
    content: (
      <>
        <Title level={4}>获取智谱 AI API Key</Title>
        <Paragraph>Tavli增值税使用智谱AI的免费模型，您需要注册并获取API Key。</Paragraph>
        <Card size="small" style={{ background: '#f5f5f5', marginBottom: 16 }}>
          {lines(
            <Text strong>获取步骤：</Text>,
            `1. 访问 ${PROVIDER_SITE}`,
            '2. 注册账号并登录',
            '3. 进入"API Key"页面',
            '4. 创建新的 API Key',
            '5. 复制 Key 并粘贴到设置中',
          )}
        </Card>
        <Tag color="green">免费模型，每月赠送额度</Tag>
      </>
    ),
  },
  {
    title: '第二步：上传发票',
    icon: <CheckCircleOutlined style={iconStyle('#ff7a45')} />,
    content: (
      <>
        <Title level={4}>开始识别发票</Title>
        <Paragraph>配置完成后，您可以：</Paragraph>
        {lines(
          feature('📷 ', '上传发票', '：拖拽图片或PDF到页面'),
          feature('📧 ', '邮箱采集', '：自动从邮箱获取发票附件'),
          feature('📊 ', '查看明细', '：在明细表中查看所有发票'),
        )}
        <Text type="secondary" style={{ display: 'block', marginTop: 16 }}>
          提示：首次使用建议先上传1-2张发票测试识别效果
        </Text>
      </>
    ),
  },
  {
    title: '第三步：增值税管理',
    icon: <SafetyOutlined style={iconStyle('#722ed1')} />,
    content: (
      <>
        <Title level={4}>智能税务管理</Title>
        <Paragraph>进入"增值税管理"页面，您可以：</Paragraph>
        {lines(
          feature('💰 ', '查看应交税额', '：自动计算销项-进项'),
          feature('📈 ', '监控税负率', '：实时显示，异常预警'),
          feature('📥 ', '导出申报表', '：一键生成CSV格式'),
        )}
        <div style={{ marginTop: 16 }}>
          <Tag color="blue">建议每月查看一次，确保税务合规</Tag>
        </div>
      </>
    ),
  },
];

/** The first-run guide: opens at every start until the user has closed it once. */
export default function WelcomeGuide() {
  const [open, setOpen] = useState(() => isWelcomeDue(localStorage));
  const [step, setStep] = useState(0);
  const last = step === STEPS.length - 1;

  const close = () => {
    markWelcomeShown(localStorage);
    setOpen(false);
  };

  return (
    <Modal
      open={open}
      centered
      width={600}
      closable={false}
      footer={null}
      keyboard
      mask={{ closable: true }}
      onCancel={close}
      styles={{ body: { padding: '20px 0' } }}
    >
      <div style={{ textAlign: 'center', marginBottom: 32 }}>
        <Title level={2} style={{ color: '#1677ff', margin: 0 }}>
          Tavli增值税
        </Title>
        <Text type="secondary">一人公司智能税务助手</Text>
      </div>
      <Steps current={step} titlePlacement="vertical" items={STEPS.map(({ title, icon }) => ({ title: wholeWords(title), icon }))} />
      <div style={{ marginTop: 32, minHeight: 200, padding: '0 20px' }}>{STEPS[step].content}</div>
      <div style={{ marginTop: 32, textAlign: 'right' }}>
        <Space>
          {step > 0 && <Button onClick={() => setStep(step - 1)}>上一步</Button>}
          {last ? (
            <Button type="primary" onClick={close}>
              开始使用
            </Button>
          ) : (
            <Button type="primary" onClick={() => setStep(step + 1)}>
              下一步
            </Button>
          )}
        </Space>
      </div>
    </Modal>
  );
}
