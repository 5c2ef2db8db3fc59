import { fetch } from '../shell/http';
import { errorText } from '../utils/errorText';
import { DEFAULT_TEXT_MODEL, DEFAULT_VISION_MODEL, ZHIPU_API_BASE } from '../constants';

export interface TextPart {
  type: 'text';
  text: string;
}

export interface ImagePart {
  type: 'image_url';
  image_url: { url: string };
}

export interface ChatMessage {
  role: 'user';
  content: string | (TextPart | ImagePart)[];
}

export interface ConnectionTestResult {
  ok: boolean;
  message: string;
  model?: string;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/** The `error.message` of a failed reply's body, or '' when it has none. */
async function errorMessageOf(res: Response): Promise<string> {
  let body: unknown = {};
  try {
    body = JSON.parse(await res.text());
  } catch {
    body = {};
  }
  const error = isObject(body) ? body.error : undefined;
  const message = isObject(error) ? error.message : undefined;
  if (message === undefined || message === null) return '';
  return typeof message === 'string' ? message : JSON.stringify(message);
}

/** The first choice's message content, or '' when the reply carries none. */
function contentOf(body: unknown): string {
  const choices = isObject(body) ? body.choices : undefined;
  if (!Array.isArray(choices) || choices.length === 0) return '';
  const message = isObject(choices[0]) ? choices[0].message : undefined;
  const content = isObject(message) ? message.content : undefined;
  if (content === undefined || content === null) return '';
  return typeof content === 'string' ? content : JSON.stringify(content);
}

export class ZhipuClient {
  constructor(
    readonly apiKey: string,
    readonly textModel = DEFAULT_TEXT_MODEL,
    readonly visionModel = DEFAULT_VISION_MODEL,
  ) {}

  /**
   * Sends one chat request and yields the reply's text. A 429 answer is retried after
   * 6 s, doubling each time, `maxRetries` times; a 429 answer to the last retry, and any
   * other error answer, fails at once with "[status] message".
   */
  async chat(model: string, messages: ChatMessage[], maxTokens = 8192, maxRetries = 6): Promise<string> {
    const body = JSON.stringify({ model, messages, max_tokens: maxTokens });
    for (let attempt = 0; ; attempt++) {
      const res = await fetch(`${ZHIPU_API_BASE}/chat/completions`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${this.apiKey}` },
        body,
      });
      if (res.status === 429) {
        if (attempt >= maxRetries) throw new Error(`[429] 请求过于频繁，已重试 ${maxRetries} 次`);
        const waitMs = 2 ** attempt * 6000;
        console.warn(`[ZhipuClient] 429 错误，第 ${attempt + 1} 次重试，等待 ${waitMs / 1000} 秒...`);
        await sleep(waitMs);
        continue;
      }
      if (res.status < 200 || res.status > 299) {
        const message = (await errorMessageOf(res)) || res.statusText;
        throw new Error(`[${res.status}] ${message}`);
      }
      return contentOf(JSON.parse(await res.text()));
    }
  }

  chatText(prompt: string, text: string): Promise<string> {
    return this.chat(this.textModel, [{ role: 'user', content: `${prompt}\n\n${text}` }]);
  }

  analyzeImage(imageUrl: string, prompt: string): Promise<string> {
    return this.chat(this.visionModel, [
      {
        role: 'user',
        content: [
          { type: 'image_url', image_url: { url: imageUrl } },
          { type: 'text', text: prompt },
        ],
      },
    ]);
  }

  /** A short request with the text model; never fails. */
  async testConnection(): Promise<ConnectionTestResult> {
    try {
      await this.chat(this.textModel, [{ role: 'user', content: '你好' }], 10);
      return { ok: true, message: `连接成功，模型 ${this.textModel} 响应正常`, model: this.textModel };
    } catch (e) {
      const text = errorText(e);
      if (text.includes('401') || text.includes('Unauthorized')) {
        return { ok: false, message: 'API Key 无效或已过期，请检查后重试' };
      }
      if (text.includes('429')) return { ok: false, message: '请求过于频繁，请稍后重试' };
      return { ok: false, message: `连接失败: ${text}` };
    }
  }
}
