import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/core';
import { useSettingsStore } from '../stores/settingsStore';
import { adoptProcessedKeys } from './processedKeys';

vi.mock('../shell/core', () => ({ invoke: vi.fn() }));
vi.mock('../shell/store', () => ({ load: vi.fn(() => new Promise(() => {})) }));
const invokeMock = vi.mocked(invoke);

beforeEach(() => {
  invokeMock.mockReset().mockResolvedValue(null);
});

describe('adoptProcessedKeys', () => {
  it.each([
    ['the same mailbox', 'qq:me@qq.com', 'qq', 'me@qq.com', false],
    ['the empty provider setting, which is QQ', 'qq:me@qq.com', '', 'me@qq.com', false],
    ['another account', 'qq:me@qq.com', 'qq', 'you@qq.com', true],
    ['another provider', 'qq:me@qq.com', '163', 'me@qq.com', true],
    ['keys never named for a mailbox', '', 'qq', 'me@qq.com', false],
  ])('with %s', async (_case, recorded, emailType, account, cleared) => {
    useSettingsStore.setState({ processedMailbox: recorded });
    await adoptProcessedKeys(emailType, account);
    expect(invokeMock.mock.calls).toEqual(cleared ? [['db_clear_processed']] : []);
    expect(useSettingsStore.getState().processedMailbox).toBe(`${emailType || 'qq'}:${account}`);
  });

  it('keeps the old mailbox named when the keys cannot be cleared', async () => {
    useSettingsStore.setState({ processedMailbox: 'qq:me@qq.com' });
    invokeMock.mockRejectedValue('database is locked');
    await expect(adoptProcessedKeys('qq', 'you@qq.com')).rejects.toBe('database is locked');
    expect(useSettingsStore.getState().processedMailbox).toBe('qq:me@qq.com');
  });
});
