// The fake model service (e2e/fake-model/server.mjs) started by a test of its own, for
// tests that run where the model host's port is theirs (a private network namespace).
//
//   const model = await startFakeModel({ pki, port: 18443 });
//   await model.answer([{ match: 'DOC-A', replies: [{ content: '{...}' }] }]);
//   await model.requests();   // [{ at, match, body, ... }]
//   await model.release();    // answers the requests held by a { hold: true } reply
//   await model.stop();
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './webdriver.mjs';

const SERVER = join(dirname(fileURLToPath(import.meta.url)), '..', 'fake-model', 'server.mjs');

export async function startFakeModel({ pki, port }) {
  const child = spawn(process.execPath, [SERVER, '--cert', join(pki, 'server.pem'), '--key', join(pki, 'server.key'),
    '--port', String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`the fake model service ended: ${output}`);
    return output.startsWith('listening');
  }, 'the fake model service', 10000);

  const base = `https://127.0.0.1:${port}`;
  const ca = readFileSync(join(pki, 'ca.pem'));
  const call = (method, path, body) =>
    new Promise((resolve, reject) => {
      const req = request(`https://127.0.0.1:${port}${path}`, {
        method,
        ca,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve(JSON.parse(Buffer.concat(chunks).toString('utf8') || 'null')));
      });
      req.on('error', reject);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  return {
    answer: (rules) => call('POST', '/__answers', rules),
    requests: () => call('GET', '/__requests'),
    release: () => call('POST', '/__release', {}),
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}
