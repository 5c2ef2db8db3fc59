// The shell's plug-ins as the page reaches them: the file system and HTTP within their
// scopes, links handed to the default application, the settings store across runs, and
// no answers for a page of another origin.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { displayOrSkip, launchApp, makeHome } from '../lib/webdriver.mjs';

const MODEL_HOST = 'localhost:18443';
const COMPLETIONS = `https://${MODEL_HOST}/api/paas/v4/chat/completions`;

// One call through the page's bridge; the error as its text.
function call(session, cmd, args = {}) {
  return session.executeAsync(
    `const [cmd, args, done] = arguments;
     window.webkit.messageHandlers.tavli.postMessage({ cmd, args }).then(
       (value) => done({ ok: true, value }),
       (e) => done({ ok: false, error: typeof e === 'string' ? e : e && e.message }));`,
    [cmd, args],
  );
}

async function until(condition, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return true;
    await sleep(50);
  }
  return false;
}

test('file system and HTTP stay within their scopes', { timeout: 120000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  const s = app.session;
  try {
    await s.waitForLoad();
    const home = app.home.dir;

    await t.test('a text file is written under the home folder, not under /tmp', async () => {
      const desktop = (await call(s, 'plugin:path|desktop_dir')).value;
      assert.equal(desktop, join(home, 'Desktop'));
      const out = join(desktop, 'Mirel-Output');
      assert.deepEqual(await call(s, 'plugin:fs|exists', { path: out }), { ok: true, value: false });
      assert.deepEqual(await call(s, 'plugin:fs|mkdir', { path: out }), {
        ok: false, error: 'No such file or directory (os error 2)',
      }, 'one level only: the desktop folder is missing');
      assert.equal((await call(s, 'plugin:fs|mkdir', { path: desktop })).ok, true);
      assert.equal((await call(s, 'plugin:fs|mkdir', { path: out })).ok, true);
      const text = '\uFEFF"发票号码","金额"\n"1","1.00"\n';
      const file = join(out, '进项发票台账.csv');
      assert.deepEqual(await call(s, 'plugin:fs|write_text_file', { path: file, contents: text }),
        { ok: true, value: null });
      assert.equal(readFileSync(file, 'utf8'), text);

      const outside = `/tmp/tavli-e2e-${process.pid}.csv`;
      assert.deepEqual(await call(s, 'plugin:fs|write_text_file', { path: outside, contents: 'x' }),
        { ok: false, error: `forbidden path: ${outside}` });
      assert.equal(existsSync(outside), false);
      const escape = join(home, '..', 'escaped.csv');
      assert.deepEqual(await call(s, 'plugin:fs|write_text_file', { path: escape, contents: 'x' }),
        { ok: false, error: `forbidden path: ${escape}` });
      assert.deepEqual(await call(s, 'plugin:fs|remove', { path: file }),
        { ok: false, error: 'plugin:fs|remove not allowed' });
    });

    await t.test('requests reach the model host over https only', { skip: process.env.MIREL_MODEL_HOST !== MODEL_HOST && `the build's model host is ${process.env.MIREL_MODEL_HOST}` }, async () => {
      const request = (key) => ({
        id: key, url: COMPLETIONS, method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${key}` },
        body: JSON.stringify({ model: 'glm-4.7-flash', messages: [{ role: 'user', content: '你好' }], max_tokens: 10 }),
      });
      const ok = await call(s, 'plugin:http|fetch', request('e2e-ok'));
      assert.equal(ok.ok, true, ok.error);
      assert.equal(ok.value.status, 200);
      assert.equal(ok.value.statusText, 'OK');
      assert.ok(ok.value.headers.some(([k, v]) => k.toLowerCase() === 'content-type' && v === 'application/json'));
      assert.match(JSON.parse(ok.value.body).choices[0].message.content, /invoice_number/);

      const denied = await call(s, 'plugin:http|fetch', request('bad-key'));
      assert.equal(denied.value.status, 401);
      assert.equal(denied.value.statusText, 'Unauthorized');
      assert.equal(JSON.parse(denied.value.body).error.message, '令牌已过期或验证不正确');

      const broken = await call(s, 'plugin:http|fetch', request('broken-key'));
      assert.deepEqual([broken.value.status, broken.value.statusText, broken.value.body],
        [500, 'Internal Server Error', 'internal failure']);

      for (const url of ['https://example.com/', `http://${MODEL_HOST}/api/paas/v4/chat/completions`,
        'https://localhost:18444/', `https://${MODEL_HOST}@example.com/`]) {
        assert.deepEqual(await call(s, 'plugin:http|fetch', { url }),
          { ok: false, error: `url not allowed on the configured scope: ${url}` });
      }
    });

    await t.test('a page of another origin gets no answer from any plug-in', async () => {
      await s.navigate('about:blank');
      for (const [cmd, args] of [['plugin:path|home_dir', {}], ['plugin:store|load', { path: 'settings.json' }],
        ['plugin:fs|exists', { path: home }], ['plugin:http|fetch', { url: COMPLETIONS }]]) {
        const answer = await call(s, cmd, args);
        assert.equal(answer.ok, false, cmd);
        assert.doesNotMatch(answer.error, /not allowed|forbidden/, 'refused before any access check');
      }
    });
  } finally {
    assert.equal(await app.close(), 0);
  }
});

test('links for a new window go to the default application', { timeout: 120000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const home = makeHome();
  const opened = join(home.dir, 'opened.txt');
  const recorder = join(home.dir, 'browser.sh');
  writeFileSync(recorder, `#!/bin/sh\necho "$1" >> "${opened}"\n`);
  chmodSync(recorder, 0o755);
  home.env.BROWSER = recorder;
  const app = await launchApp({ home });
  const s = app.session;
  const openedLines = () => (existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n') : []);
  try {
    await s.waitForLoad();
    const start = await s.url();
    await s.execute(`
      const a = document.createElement('a');
      a.id = 'e2e-link'; a.href = 'https://example.com/apikeys'; a.target = '_blank'; a.textContent = 'API Key';
      a.style = 'position:fixed;left:10px;top:10px;z-index:99999;font-size:24px;background:#fff';
      document.body.appendChild(a);`);
    const element = await s.cmd('POST', '/element', { using: 'css selector', value: '#e2e-link' });
    await s.cmd('POST', `/element/${Object.values(element)[0]}/click`, {});
    assert.ok(await until(() => openedLines().includes('https://example.com/apikeys')), `opened: ${openedLines()}`);
    assert.equal(await s.url(), start, 'the window stays on its page');
    assert.equal((await s.cmd('GET', '/window/handles')).length, 1, 'no second window');

    assert.deepEqual(await call(s, 'plugin:shell|open', { path: 'mailto:someone@example.com' }),
      { ok: true, value: null });
    assert.ok(await until(() => openedLines().includes('mailto:someone@example.com')));
    for (const url of ['/etc/passwd', 'javascript:alert(1)', '']) {
      assert.deepEqual(await call(s, 'plugin:shell|open', { path: url }),
        { ok: false, error: `Not allowed to open path ${url}` });
    }
  } finally {
    assert.equal(await app.close(), 0);
  }
});

test('a store value set in one run is read in the next', { timeout: 120000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const home = makeHome();
  // A file of its own: the front end keeps settings.json open with its own options.
  const file = join(home.env.XDG_DATA_HOME, 'com.tavlivat.desktop', 'e2e-store.json');

  const first = await launchApp({ home });
  await first.session.waitForLoad();
  const load = await call(first.session, 'plugin:store|load', { path: 'e2e-store.json', options: { autoSave: false } });
  assert.equal(load.ok, true, load.error);
  const set = await call(first.session, 'plugin:store|set', { rid: load.value, key: 'buyerName', value: '某某科技有限公司' });
  assert.equal(set.ok, true, set.error);
  assert.equal(existsSync(file), false, 'not saved before the exit');
  assert.equal(await first.close(), 0);
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { buyerName: '某某科技有限公司' }, 'written back at exit');

  const second = await launchApp({ home });
  try {
    await second.session.waitForLoad();
    const rid = (await call(second.session, 'plugin:store|load', { path: 'e2e-store.json' })).value;
    assert.deepEqual(await call(second.session, 'plugin:store|get', { rid, key: 'buyerName' }),
      { ok: true, value: { exists: true, value: '某某科技有限公司' } });
  } finally {
    assert.equal(await second.close(), 0);
  }
});
