// A fake of the language-model service's chat-completions interface over HTTPS, for
// end-to-end tests. It answers POST /api/paas/v4/chat/completions by the bearer key:
//   "bad-key"    → 401 {"error":{"message":"令牌已过期或验证不正确"}}
//   "busy-key"   → 429 {"error":{"message":"请求过于频繁"}}
//   "broken-key" → 500 with a plain-text body
//   "slow-key"   → the canned reply after 3 s
//   any other    → 200 with the canned reply (its content is REPLY_CONTENT, or an invoice)
// Every request is recorded; GET /__requests answers the list ({method, url, headers, body}),
// DELETE /__requests empties it.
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

function send(res, status, body, type = 'application/json') {
  res.writeHead(status, { 'Content-Type': type });
  res.end(typeof body === 'string' ? body : JSON.stringify(body));
}

function completion(model) {
  return {
    id: 'fake-1',
    model,
    choices: [{ index: 0, finish_reason: 'stop', message: { role: 'assistant', content: replyContent } }],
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
    requests.push({ method: req.method, url: req.url, headers: req.headers, body });
    if (req.method !== 'POST' || req.url !== '/api/paas/v4/chat/completions') {
      return send(res, 404, { error: { message: 'not found' } });
    }
    const key = (req.headers.authorization || '').replace(/^Bearer /, '');
    let model = '';
    try {
      model = JSON.parse(body).model;
    } catch {
      return send(res, 400, { error: { message: 'body is not JSON' } });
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
