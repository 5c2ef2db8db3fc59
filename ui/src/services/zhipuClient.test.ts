import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetch } from '../shell/http';
import { ZHIPU_API_BASE } from '../constants';
import { ZhipuClient } from './zhipuClient';

vi.mock('../shell/http', () => ({ fetch: vi.fn() }));
const fetchMock = vi.mocked(fetch);

const json = (status: number, body: unknown, statusText = '') =>
  new Response(JSON.stringify(body), { status, statusText });
const ok = (content: unknown) => json(200, { choices: [{ message: { content } }] });
const tooMany = () => new Response('slow down', { status: 429, statusText: 'Too Many Requests' });

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.useFakeTimers();
  fetchMock.mockReset();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  warn.mockRestore();
});

/** Runs a call to its end under fake timers; yields its outcome and the ms it waited. */
async function settle<T>(call: () => Promise<T>) {
  const start = Date.now();
  const outcome = call().then(
    (value) => ({ value, error: undefined as string | undefined }),
    (e: Error) => ({ value: undefined, error: e.message }),
  );
  await vi.runAllTimersAsync();
  return { ...(await outcome), waited: Date.now() - start };
}

describe('ZhipuClient.chat', () => {
  const client = new ZhipuClient('sk-1');

  it('sends one POST with the body keys in order and the bearer key', async () => {
    fetchMock.mockResolvedValueOnce(ok('{"a":1}'));
    const { value } = await settle(() => client.chatText('PROMPT', 'PDF TEXT'));
    expect(value).toBe('{"a":1}');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${ZHIPU_API_BASE}/chat/completions`);
    expect(init?.method).toBe('POST');
    expect(init?.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer sk-1' });
    expect(init?.body).toBe(
      '{"model":"glm-4.7-flash","messages":[{"role":"user","content":"PROMPT\\n\\nPDF TEXT"}],"max_tokens":8192}',
    );
  });

  it('puts the image part before the prompt for the vision model', async () => {
    fetchMock.mockResolvedValueOnce(ok('x'));
    await settle(() => new ZhipuClient('k', 'glm-4.7', 'glm-4.6v').analyzeImage('data:image/png;base64,AA', 'P'));
    expect(JSON.parse(fetchMock.mock.calls[0][1]!.body!)).toEqual({
      model: 'glm-4.6v',
      messages: [
        {
          role: 'user',
          content: [
            { type: 'image_url', image_url: { url: 'data:image/png;base64,AA' } },
            { type: 'text', text: 'P' },
          ],
        },
      ],
      max_tokens: 8192,
    });
  });

  it('waits 6 s then 12 s after two 429 answers and yields the third reply', async () => {
    fetchMock.mockResolvedValueOnce(tooMany()).mockResolvedValueOnce(tooMany()).mockResolvedValueOnce(ok('done'));
    const { value, waited } = await settle(() => client.chat('m', []));
    expect(value).toBe('done');
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(waited).toBe(18_000);
    expect(warn.mock.calls).toEqual([
      ['[ZhipuClient] 429 错误，第 1 次重试，等待 6 秒...'],
      ['[ZhipuClient] 429 错误，第 2 次重试，等待 12 秒...'],
    ]);
  });

  it('fails at once on the seventh 429 answer, after the six waits before it', async () => {
    fetchMock.mockImplementation(async () => tooMany());
    const { error, waited } = await settle(() => client.chat('m', []));
    expect(fetchMock).toHaveBeenCalledTimes(7);
    expect(waited).toBe(378_000);
    expect(error).toBe('[429] 请求过于频繁，已重试 6 次');
    expect(warn.mock.calls).toHaveLength(6);
    expect(warn.mock.calls.at(-1)).toEqual(['[ZhipuClient] 429 错误，第 6 次重试，等待 192 秒...']);
  });

  it.each([
    ['401 with a message', json(401, { error: { message: '令牌已过期' } }, 'Unauthorized'), '[401] 令牌已过期'],
    ['500 with a non-JSON body', new Response('<html>oops', { status: 500, statusText: 'Internal Server Error' }), '[500] Internal Server Error'],
    ['400 with an empty message', json(400, { error: { message: '' } }, 'Bad Request'), '[400] Bad Request'],
    ['403 without a message', json(403, { error: {} }, 'Forbidden'), '[403] Forbidden'],
  ])('%s fails at once', async (_name, reply, text) => {
    fetchMock.mockResolvedValueOnce(reply);
    const { error, waited } = await settle(() => client.chat('m', []));
    expect(error).toBe(text);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(waited).toBe(0);
  });

  it.each([
    ['empty choices', { choices: [] }],
    ['no choices', {}],
    ['no message', { choices: [{}] }],
    ['null content', { choices: [{ message: { content: null } }] }],
  ])('a success with %s yields the empty text', async (_name, body) => {
    fetchMock.mockResolvedValueOnce(json(200, body));
    expect((await settle(() => client.chat('m', []))).value).toBe('');
  });

  it('passes a transport failure and a non-JSON success on without retrying', async () => {
    fetchMock.mockRejectedValueOnce('error sending request');
    await expect(client.chat('m', [])).rejects.toBe('error sending request');
    fetchMock.mockResolvedValueOnce(new Response('not json', { status: 200 }));
    await expect(client.chat('m', [])).rejects.toThrow(SyntaxError);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});

describe('ZhipuClient.testConnection', () => {
  it('reports success with the text model and sends 10 tokens', async () => {
    fetchMock.mockResolvedValueOnce(ok('hi'));
    const { value } = await settle(() => new ZhipuClient('k', 'glm-4.5-air').testConnection());
    expect(value).toEqual({ ok: true, message: '连接成功，模型 glm-4.5-air 响应正常', model: 'glm-4.5-air' });
    expect(JSON.parse(fetchMock.mock.calls[0][1]!.body!)).toMatchObject({
      messages: [{ role: 'user', content: '你好' }],
      max_tokens: 10,
    });
  });

  it.each([
    ['401', () => json(401, { error: { message: 'bad key' } }), 'API Key 无效或已过期，请检查后重试'],
    ['Unauthorized', () => json(403, {}, 'Unauthorized'), 'API Key 无效或已过期，请检查后重试'],
    ['401 and 429 together', () => json(400, { error: { message: '401 429' } }), 'API Key 无效或已过期，请检查后重试'],
    ['429 every time', () => tooMany(), '请求过于频繁，请稍后重试'],
    ['anything else', () => json(500, { error: { message: 'boom' } }), '连接失败: [500] boom'],
  ])('maps %s to its message', async (_name, reply, message) => {
    fetchMock.mockImplementation(async () => reply());
    const { value } = await settle(() => new ZhipuClient('k').testConnection());
    expect(value).toEqual({ ok: false, message });
  });
});
