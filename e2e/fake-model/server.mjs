// A fake of the language-model service's chat-completions interface over HTTPS, for
// end-to-end tests. It answers POST /api/paas/v4/chat/completions by the bearer key:
//   "bad-key"    → 401 {"error":{"message":"令牌已过期或验证不正确"}}
//   "busy-key"   → 429 {"error":{"message":"请求过于频繁"}}
//   "broken-key" → 500 with a plain-text body
//   "slow-key"   → the canned reply after 3 s
//   any other    → 200 with the canned reply (its content is REPLY_CONTENT, or an invoice)
// Answers per document come first: POST /__answers with [{ match, replies }] makes every
// request whose text (or the bytes of an image it carries as a data URL) contains `match`
// take the next of its replies, the last one over again: { content } is a 200 with that
// reply text, { status, message } an error answer; { hold: true, content } is sent only
// once POST /__release has come (a request that does not answer until then).
// Every request is recorded; GET /__requests answers the list ({method, url, headers, body,
// at, match}), DELETE /__requests empties it.
//
//   node server.mjs --cert server.pem --key server.key [--port 18443] [--reply file.txt]
// prints "listening <port>" once it accepts connections.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { parseArgs } from 'node:util';

const { values: opts } = parseArgs({
  options: {
    cert: { type: 'string' },
    key: { type: 'string' },
    port: { type: 'string', default: '0' },
    host: { type: 'string', default: '127.0.0.1' },
    reply: { type: 'string' },
  },
});

const DEFAULT_REPLY = JSON.stringify({
  invoice_number: '24442000000012345678',
  invoice_date: '2024-05-06',
  amount: '1000.00',
  tax: '60.00',
  total: '1060.00',
  seller_name: '某某信息技术有限公司',
  seller_tax_id: '91440300MA5XXXXXX1',
  buyer_name: '某某科技有限公司',
  buyer_tax_id: '91440300MA5YYYYYY2',
  remarks: null,
  items: [{ name: '*信息技术服务*技术服务费', quantity: '1', unit_price: '1000.00', amount: '1000.00', tax_rate: '6%' }],
});

const replyContent = opts.reply ? readFileSync(opts.reply, 'utf8') : DEFAULT_REPLY;
const requests = [];
let answers = [];
const held = [];

// The request's message texts and the decoded bytes of its data URLs, as one text.
function searchableText(request) {
  const parts = [];
  const walk = (value) => {
    if (typeof value === 'string') {
      const data = /^data:[^,]*;base64,(.*)$/s.exec(value);
      parts.push(data ? Buffer.from(data[1], 'base64').toString('latin1') : value);
    } else if (value && typeof value === 'object') {
      Object.values(value).forEach(walk);
    }
  };
  walk(request.messages);
  return parts.join('\n');
}

// The per-document rule the request matches, with the reply it takes now.
function documentAnswer(request) {
  const text = searchableText(request);
  const rule = answers.find((a) => text.includes(a.match));
  if (!rule) return undefined;
  const reply = rule.replies[Math.min(rule.used, rule.replies.length - 1)];
  rule.used += 1;
  return { match: rule.match, reply };
}

function send(res, status, body, type = 'application/json') {
  res.writeHead(status, { 'Content-Type': type });
  res.end(typeof body === 'string' ? body : JSON.stringify(body));
}

function completion(model, content = replyContent) {
  return {
    id: 'fake-1',
    model,
    choices: [{ index: 0, finish_reason: 'stop', message: { role: 'assistant', content } }],
    usage: { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 },
  };
}

const server = createServer({ cert: readFileSync(opts.cert), key: readFileSync(opts.key) }, (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks).toString('utf8');
    if (req.url === '/__requests') {
      if (req.method === 'DELETE') requests.length = 0;
      return send(res, 200, requests);
    }
    if (req.url === '/__answers' && req.method === 'POST') {
      answers = JSON.parse(body).map((a) => ({ ...a, used: 0 }));
      return send(res, 200, {});
    }
    if (req.url === '/__release' && req.method === 'POST') {
      held.splice(0).forEach((answer) => answer());
      return send(res, 200, {});
    }
    const record = { method: req.method, url: req.url, headers: req.headers, body, at: Date.now() };
    requests.push(record);
    if (req.method !== 'POST' || req.url !== '/api/paas/v4/chat/completions') {
      return send(res, 404, { error: { message: 'not found' } });
    }
    const key = (req.headers.authorization || '').replace(/^Bearer /, '');
    let request;
    try {
      request = JSON.parse(body);
    } catch {
      return send(res, 400, { error: { message: 'body is not JSON' } });
    }
    const { model } = request;
    const perDocument = documentAnswer(request);
    if (perDocument) {
      record.match = perDocument.match;
      const { status = 200, content = '', message = '', hold = false } = perDocument.reply;
      if (hold) return void held.push(() => send(res, 200, completion(model, content)));
      return status === 200 ? send(res, 200, completion(model, content)) : send(res, status, { error: { message } });
    }
    switch (key) {
      case 'bad-key':
        return send(res, 401, { error: { message: '令牌已过期或验证不正确' } });
      case 'busy-key':
        return send(res, 429, { error: { message: '请求过于频繁' } });
      case 'broken-key':
        return send(res, 500, 'internal failure', 'text/plain');
      case 'slow-key':
        return setTimeout(() => send(res, 200, completion(model)), 3000);
      default:
        return send(res, 200, completion(model));
    }
  });
});

server.listen(Number(opts.port), opts.host, () => {
  console.log(`listening ${server.address().port}`);
});
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => server.close(() => process.exit(0)));
