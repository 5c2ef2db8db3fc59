// A small W3C WebDriver client (plain fetch) for driving the application through
// WebKitWebDriver, and helpers for the end-to-end tests of every folder of e2e/.
//
//   const app = await launchApp({ binary });   // own HOME / XDG_DATA_HOME, driver, session
//   await app.invoke('get_file_metadata', { path });   // { ok: true, value } | { ok: false, error }
//   await app.close();                          // closes the window; resolves the exit status
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

// The binary under test: MIREL_BINARY (CTest sets it) or the first argument.
// Polls check until it answers a truthy value, which it returns; fails after the time-out.
export async function waitFor(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// Whether an element matching the XPath is rendered in the page.
export function isVisible(session, xpath) {
  return session.execute(
    `const r = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
     for (let i = 0; i < r.snapshotLength; i++) if (r.snapshotItem(i).getClientRects().length > 0) return true;
     return false;`,
    [xpath],
  );
}

// Clicks the first element matching the selector whose text (blanks removed) is the label;
// answers whether there was one.
export function clickByText(session, selector, label) {
  return session.execute(
    `const [selector, label] = arguments;
     const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.replace(/\\s/g, '') === label);
     if (!el) return false;
     el.click();
     return true;`,
    [selector, label],
  );
}

export function appBinary() {
  const binary = process.env.MIREL_BINARY;
  if (!binary) throw new Error('MIREL_BINARY is not set');
  return binary;
}

// Skips a whole test file when there is no display to open the window on.
export function displayOrSkip(t) {
  if (!process.env.DISPLAY) {
    t.skip('no DISPLAY: end-to-end tests need an X display (run under xvfb-run)');
    return false;
  }
  return true;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A fresh private home for one test: HOME and XDG_DATA_HOME under a temp dir.
export function makeHome(prefix = 'tavli-e2e-') {
  const base = process.env.TAVLI_TEST_WORK || tmpdir();
  const dir = mkdtempSync(join(base, prefix));
  return { dir, env: { HOME: dir, XDG_DATA_HOME: join(dir, '.local', 'share') } };
}

async function request(base, method, path, body, timeoutMs = 30000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const json = await response.json().catch(() => ({}));
  if (!response.ok) {
    const err = json.value || {};
    throw new Error(`${method} ${path}: ${response.status} ${err.error || ''} ${err.message || ''}`.trim());
  }
  return json.value;
}

export class Driver {
  static async start(env = {}) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--replace-on-new-session'], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    const deadline = Date.now() + 10000;
    for (;;) {
      try {
        const status = await request(driver.base, 'GET', '/status', undefined, 1000);
        if (status && status.ready !== false) return driver;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline || child.exitCode !== null) {
        child.kill();
        throw new Error('WebKitWebDriver did not start');
      }
      await sleep(50);
    }
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
  }

  async newSession(binary, args = ['--automation']) {
    const caps = { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } } };
    const value = await request(this.base, 'POST', '/session', caps, 30000);
    return new Session(this.base, value.sessionId);
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await Promise.race([exited, sleep(3000)]);
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  cmd(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  url() { return this.cmd('GET', '/url'); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  title() { return this.cmd('GET', '/title'); }
  windowRect() { return this.cmd('GET', '/window/rect'); }
  setWindowRect(rect) { return this.cmd('POST', '/window/rect', rect); }
  execute(script, args = []) { return this.cmd('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = []) { return this.cmd('POST', '/execute/async', { script, args }); }
  closeWindow() { return this.cmd('DELETE', '/window'); }
  delete() { return this.cmd('DELETE', ''); }

  // Waits until the page has loaded (document.readyState "complete").
  async waitForLoad(timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        if ((await this.execute('return document.readyState')) === 'complete') return;
      } catch {
        // navigation in progress
      }
      if (Date.now() > deadline) throw new Error('page did not load');
      await sleep(50);
    }
  }

  // Calls a command (or "plugin:<name>|<operation>") through the page's bridge.
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const [cmd, args, done] = arguments;
       window.webkit.messageHandlers.tavli.postMessage({ cmd, args }).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      [cmd, args],
    );
  }
}

// Starts the application under a driver of its own with a private home. The binary is
// started through a small wrapper that records its process id and its exit status, which
// close() returns; a window that does not close is ended by its process id.
export async function launchApp({ binary = appBinary(), home = makeHome(), args = ['--automation'] } = {}) {
  const statusFile = join(home.dir, 'exit-status');
  const pidFile = join(home.dir, 'app-pid');
  const wrapper = join(home.dir, 'run-app.sh');
  writeFileSync(wrapper,
    `#!/bin/sh\n"${binary}" "$@" &\necho $! > "${pidFile}"\nwait $!\necho $? > "${statusFile}"\n`);
  chmodSync(wrapper, 0o755);
  rmSync(statusFile, { force: true });
  const driver = await Driver.start(home.env);
  let session;
  try {
    session = await driver.newSession(wrapper, args);
  } catch (error) {
    await driver.stop();
    throw error;
  }
  const app = {
    home,
    driver,
    session,
    invoke: (cmd, a) => session.invoke(cmd, a),
    // Waits for the wrapper to record the exit status (null on time-out).
    async exitStatus(timeoutMs = 10000) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        if (existsSync(statusFile)) {
          const text = readFileSync(statusFile, 'utf8').trim();
          if (text) return Number(text);
        }
        await sleep(50);
      }
      return null;
    },
    // Closes the window as the user would and returns the process's exit status.
    async close() {
      await session.closeWindow().catch(() => {});
      let status = await app.exitStatus();
      if (status === null && existsSync(pidFile)) {
        try {
          process.kill(Number(readFileSync(pidFile, 'utf8')), 'SIGTERM');
        } catch {
          // already gone
        }
        status = await app.exitStatus();
      }
      await session.delete().catch(() => {});
      await driver.stop();
      return status;
    },
  };
  return app;
}
