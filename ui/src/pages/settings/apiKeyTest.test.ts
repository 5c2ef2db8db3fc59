import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ZhipuClient } from '../../services/zhipuClient';
import { useSettingsStore } from '../../stores/settingsStore';
import { testApiKey } from './apiKeyTest';

vi.mock('../../shell/core', () => ({ invoke: vi.fn(async () => null) }));
vi.mock('../../services/zhipuClient', () => ({ ZhipuClient: vi.fn() }));
const ClientMock = vi.mocked(ZhipuClient);

/** Makes every new client answer its connection test with `outcome`. */
const clientAnswers = (outcome: () => Promise<unknown>) =>
  ClientMock.mockImplementation(function () {
    return { testConnection: outcome };
  } as never);

beforeEach(() => {
  ClientMock.mockReset();
  useSettingsStore.setState({ apiKey: 'old', textModel: 'glm-4.7', visionModel: 'glm-4.6v' });
});

describe('testApiKey', () => {
  it('refuses an empty or blank key without a request', async () => {
    for (const key of ['', '  \t ']) {
      expect(await testApiKey(key)).toEqual({ status: 'error', error: '请输入 API Key' });
    }
    expect(ClientMock).not.toHaveBeenCalled();
  });

  it('tests the trimmed key with the chosen models and stores it on success', async () => {
    clientAnswers(async () => ({ ok: true, message: 'ok', model: 'glm-4.7' }));
    const outcome = await testApiKey('  sk-new  ');
    expect(ClientMock).toHaveBeenCalledWith('sk-new', 'glm-4.7', 'glm-4.6v');
    expect(outcome).toMatchObject({ status: 'success', error: '', model: 'glm-4.7' });
    expect(outcome.latencyMs).toBeGreaterThanOrEqual(0);
    expect(useSettingsStore.getState().apiKey).toBe('sk-new');
  });

  it.each([
    ['a failed test', async () => ({ ok: false, message: 'API Key 无效或已过期，请检查后重试' }), 'API Key 无效或已过期，请检查后重试'],
    ['a thrown error', async () => Promise.reject(new Error('boom')), 'boom'],
    ['a thrown non-error', async () => Promise.reject('boom'), '未知错误'],
  ])('stores nothing after %s', async (_name, answer, error) => {
    clientAnswers(answer);
    expect(await testApiKey('sk-bad')).toEqual({ status: 'error', error });
    expect(useSettingsStore.getState().apiKey).toBe('old');
  });
});
