import { ZhipuClient } from '../../services/zhipuClient';
import { useSettingsStore } from '../../stores/settingsStore';

export type TestStatus = 'idle' | 'testing' | 'success' | 'error';

export interface TestOutcome {
  status: 'success' | 'error';
  error: string;
  model?: string;
  latencyMs?: number;
}

/**
 * Tests a typed API key with one short request of the chosen text model, straight past the
 * request pacer. A key that works is stored, trimmed, without a press of "保存".
 */
export async function testApiKey(typedKey: string): Promise<TestOutcome> {
  const key = typedKey.trim();
  if (!key) return { status: 'error', error: '请输入 API Key' };
  const started = Date.now();
  try {
    const { textModel, visionModel } = useSettingsStore.getState();
    const result = await new ZhipuClient(key, textModel, visionModel).testConnection();
    const latencyMs = Date.now() - started;
    if (!result.ok) return { status: 'error', error: result.message };
    useSettingsStore.getState().setApiKey(key);
    return { status: 'success', error: '', model: result.model, latencyMs };
  } catch (e) {
    return { status: 'error', error: e instanceof Error ? e.message : '未知错误' };
  }
}
