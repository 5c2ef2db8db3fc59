import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('./core', () => ({ invoke: vi.fn() }));
import { invoke } from './core';
import { fetch } from './http';
import { readFile } from './fs';

const invokeMock = vi.mocked(invoke);

describe('fetch through the shell', () => {
  beforeEach(() => invokeMock.mockReset());

  it('turns the reply into a standard Response', async () => {
    invokeMock.mockResolvedValueOnce({
      status: 401,
      statusText: 'Unauthorized',
      headers: [['content-type', 'application/json']],
      body: '{"error":{"message":"令牌已过期"}}',
    });
    const res = await fetch('https://localhost:18443/api', {
      method: 'POST',
      headers: { Authorization: 'Bearer k' },
      body: '{}',
    });
    expect(invokeMock).toHaveBeenCalledWith('plugin:http|fetch', expect.objectContaining({
      url: 'https://localhost:18443/api', method: 'POST', headers: { Authorization: 'Bearer k' }, body: '{}',
    }));
    expect([res.status, res.statusText, res.ok, res.headers.get('Content-Type')])
      .toEqual([401, 'Unauthorized', false, 'application/json']);
    expect(await res.json()).toEqual({ error: { message: '令牌已过期' } });
  });

  it('accepts statuses that carry no body', async () => {
    invokeMock.mockResolvedValueOnce({ status: 204, statusText: 'No Content', headers: [], body: '' });
    expect((await fetch('https://h/')).status).toBe(204);
  });

  it('cancels the running request by its id when the signal aborts', async () => {
    let settle: (v: unknown) => void = () => undefined;
    invokeMock.mockImplementation((cmd) =>
      cmd === 'plugin:http|fetch' ? new Promise((_, reject) => { settle = reject; }) : Promise.resolve(null));
    const controller = new AbortController();
    const pending = fetch('https://h/', { signal: controller.signal });
    controller.abort();
    const { id } = invokeMock.mock.calls[0][1] as { id: number };
    expect(invokeMock).toHaveBeenCalledWith('plugin:http|fetch_cancel', { id });
    settle('Request canceled');
    await expect(pending).rejects.toBe('Request canceled');
  });

  it('rejects at once when the signal has already aborted', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(fetch('https://h/', { signal: controller.signal })).rejects.toBe('Request canceled');
    expect(invokeMock).not.toHaveBeenCalled();
  });
});

describe('readFile', () => {
  it('decodes the Base64 answer into bytes', async () => {
    invokeMock.mockResolvedValueOnce('AP8Q');
    expect(Array.from(await readFile('/home/u/a.bin'))).toEqual([0, 255, 16]);
  });
});
