// Starts and stops the fake model service for a test run (CTest fixture "fake_model"):
//   node fixture.mjs start --state DIR [--port 18443]
//   node fixture.mjs stop --state DIR
// start makes a throwaway CA and a server certificate for localhost/127.0.0.1 in DIR,
// puts the CA into the system trust store (the application trusts nothing else), and
// starts server.mjs in the background on 127.0.0.1; stop ends the server and takes the
// CA out of the trust store again. Needs root for the trust store.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';

const here = dirname(fileURLToPath(import.meta.url));
const TRUSTED_CA = '/usr/local/share/ca-certificates/tavli-fake-model-ca.crt';

const { positionals, values: opts } = parseArgs({
  allowPositionals: true,
  options: { state: { type: 'string' }, port: { type: 'string', default: '18443' } },
});
const [action] = positionals;
if (!opts.state || !['start', 'stop'].includes(action)) {
  console.error('usage: node fixture.mjs start|stop --state DIR [--port N]');
  process.exit(2);
}
const state = opts.state;
const pidFile = join(state, 'server.pid');

function openssl(...args) {
  execFileSync('openssl', args, { cwd: state, stdio: ['ignore', 'ignore', 'pipe'] });
}

function makePki() {
  if (existsSync(join(state, 'server.pem'))) return;
  openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-sha256', '-days', '3650', '-keyout', 'ca.key',
    '-out', 'ca.pem', '-subj', '/CN=Tavli Fake Model Test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', '-newkey', 'rsa:2048', '-nodes', '-sha256', '-keyout', 'server.key', '-out', 'server.csr',
    '-subj', '/CN=localhost');
  writeFileSync(join(state, 'server.ext'), ['basicConstraints=critical,CA:FALSE',
    'keyUsage=critical,digitalSignature,keyEncipherment', 'extendedKeyUsage=serverAuth',
    'subjectAltName=DNS:localhost,IP:127.0.0.1', ''].join('\n'));
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-days', '825', '-sha256', '-extfile', 'server.ext', '-out', 'server.pem');
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function stopServer() {
  if (existsSync(pidFile)) {
    const pid = Number(readFileSync(pidFile, 'utf8'));
    if (pid && alive(pid)) {
      process.kill(pid, 'SIGTERM');
      for (let i = 0; i < 50 && alive(pid); i++) await sleep(50);
    }
    rmSync(pidFile, { force: true });
  }
}

// Takes the test CA out of the trust store; with ours only, not another run's CA.
function untrustCa({ oursOnly = false } = {}) {
  const ours = join(state, 'ca.pem');
  if (oursOnly && !(existsSync(ours) && existsSync(TRUSTED_CA)
    && readFileSync(ours, 'utf8') === readFileSync(TRUSTED_CA, 'utf8'))) return;
  if (existsSync(TRUSTED_CA)) {
    rmSync(TRUSTED_CA, { force: true });
    execFileSync("update-ca-certificates", { stdio: 'ignore' });
  }
}

async function start() {
  mkdirSync(state, { recursive: true });
  await stopServer();  // a server left behind by an interrupted run of this state folder
  const port = Number(opts.port);
  // Another run's server keeps its CA: the trust store is touched only once the port is ours.
  if (await portOpen(port)) throw new Error(`port ${port} is already taken by another program`);
  untrustCa();  // a CA left behind by an interrupted run
  makePki();
  copyFileSync(join(state, 'ca.pem'), TRUSTED_CA);
  execFileSync('update-ca-certificates', { stdio: 'ignore' });

  const logFile = join(state, 'server.log');
  const log = openSync(logFile, 'w');
  const child = spawn(process.execPath, [join(here, 'server.mjs'), '--cert', join(state, 'server.pem'),
    '--key', join(state, 'server.key'), '--port', String(port)], { detached: true, stdio: ['ignore', log, log] });
  child.unref();
  writeFileSync(pidFile, String(child.pid));
  for (let i = 0; i < 100; i++) {
    if (readFileSync(logFile, 'utf8').startsWith('listening')) {
      console.log(`fake model service on https://localhost:${port} (pid ${child.pid})`);
      return;
    }
    if (child.exitCode !== null) break;
    await sleep(50);
  }
  throw new Error(`the fake model service did not start:\n${readFileSync(logFile, 'utf8')}`);
}

try {
  if (action === 'start') {
    await start();
  } else {
    await stopServer();
    untrustCa({ oursOnly: true });
  }
} catch (error) {
  console.error(String(error.message || error));
  process.exit(1);
}
