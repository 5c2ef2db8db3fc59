// The window, the page served from the embedded files, the command bridge, web storage
// across runs and the end of the process, driven through WebDriver.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { displayOrSkip, launchApp, makeHome } from '../lib/webdriver.mjs';

const TITLE = 'Tavli增值税 - 一人公司智能税务助手';

const pageError = (cmd, args = {}) => `
  const done = arguments[arguments.length - 1];
  window.webkit.messageHandlers.tavli.postMessage({ cmd: ${JSON.stringify(cmd)}, args: ${JSON.stringify(args)} })
    .then((v) => done({ ok: true, v }), (e) => done({ ok: false, message: e && e.message }));`;

test('the window, its page and the command bridge', { timeout: 90000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp();
  const s = app.session;
  try {
    await s.waitForLoad();
    assert.equal(await s.url(), 'tavli://localhost/index.html');
    assert.equal(await s.title(), TITLE);
    assert.deepEqual(await s.execute('return [innerWidth, innerHeight]'), [960, 640]);

    await t.test('the window opens titled, centred, with its icon', async () => {
      // e.g.  0x20000e "Tavli增值税 - 一人公司智能税务助手": ("mirel" "Mirel")  960x640+160+80  +160+80
      const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
      const line = tree.split('\n').find((l) => l.includes(`"${TITLE}"`));
      assert.ok(line, `no window titled ${TITLE}:\n${tree}`);
      const [, id, w, h, x, y] = line.match(/(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
      assert.deepEqual([+w, +h], [960, 640]);
      const root = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
      const screenW = +root.match(/Width: (\d+)/)[1];
      const screenH = +root.match(/Height: (\d+)/)[1];
      assert.ok(Math.abs(+x - (screenW - 960) / 2) <= 1 && Math.abs(+y - (screenH - 640) / 2) <= 1, line);
      const icon = execFileSync('xprop', ['-id', id, '_NET_WM_ICON'], { encoding: 'utf8' });
      assert.match(icon, /Icon \(32 x 32\)/);
    });

    await t.test('an address with no entry is answered with index.html', async () => {
      const [index, missing, deep] = await s.executeAsync(`
        const done = arguments[0];
        Promise.all(['/index.html', '/no-such-entry', '/a/b/c/'].map((p) => fetch(p).then((r) => r.text())))
          .then(done, (e) => done(String(e)));`);
      assert.match(index, /<html/i);
      assert.equal(missing, index);
      assert.equal(deep, index);
    });

    await t.test('entries are served whole with their content type', async () => {
      const served = await s.executeAsync(`
        const done = arguments[0];
        const script = [...document.scripts].find((x) => x.src);
        Promise.all(['/index.html', script.src].map((p) => fetch(p).then(async (r) =>
          [r.status, r.headers.get('content-type'), (await r.text()).length])))
          .then(done, (e) => done(String(e)));`);
      assert.equal(served[0][0], 200);
      assert.match(served[0][1], /^text\/html/);
      assert.equal(served[1][0], 200);
      assert.match(served[1][1], /^text\/javascript/);
      assert.ok(served[1][2] > 1000, 'the main script is served whole');
    });

    await t.test('the dialog module is an entry of its own, loaded only on demand', async () => {
      const [main, loadedAtStart] = await s.executeAsync(`
        const done = arguments[0];
        const script = [...document.scripts].find((x) => x.src);
        const loaded = performance.getEntriesByType('resource').map((e) => e.name);
        fetch(script.src).then((r) => r.text()).then((text) => done([text, loaded]), (e) => done(String(e)));`);
      const chunk = main.match(/dialog-[\w-]+\.js/)?.[0];
      assert.ok(chunk, 'the main script names a dialog chunk');
      assert.doesNotMatch(main, /plugin:dialog\|/, 'the dialog operations are not in the main script');
      assert.ok(!loadedAtStart.some((name) => name.includes(chunk)), 'not loaded at start');
      const dialog = await s.executeAsync(`
        const done = arguments[arguments.length - 1];
        fetch('/assets/' + arguments[0]).then(async (r) => done([r.status, r.headers.get('content-type'), await r.text()]),
          (e) => done(String(e)));`, [chunk]);
      assert.equal(dialog[0], 200);
      assert.match(dialog[1], /^text\/javascript/);
      for (const op of ['open', 'save', 'message', 'ask', 'confirm']) assert.ok(dialog[2].includes(`plugin:dialog|${op}`), op);
    });

    await t.test('commands round-trip from the page', async () => {
      const file = join(app.home.dir, 'seven.bin');
      writeFileSync(file, 'seven!!');
      assert.deepEqual(await app.invoke('get_file_metadata', { path: file }), { ok: true, value: { size: 7 } });
      assert.deepEqual(await s.executeAsync(pageError('no_such_command')),
        { ok: false, message: 'Command no_such_command not found' });
      assert.deepEqual(await s.executeAsync(pageError('plugin:nothing|here')),
        { ok: false, message: 'plugin:nothing|here not allowed' });
    });

    await t.test('an error text holding a NUL reaches the page whole', async () => {
      const args = { host: 'h', port: 'a\u0000b' };
      for (const cmd of ['imap_fetch_emails', 'imap_download_attachment']) {
        assert.deepEqual(await s.executeAsync(pageError(cmd, args)), {
          ok: false,
          message: `invalid args \`port\` for command \`${cmd}\`: invalid type: string "a\u0000b", expected u16`,
        });
      }
    });

    await t.test('a task command answers later; inline calls are answered meanwhile', async () => {
      // A mail server that accepts and stays silent for a while, then hangs up.
      const server = createServer((socket) => setTimeout(() => socket.destroy(), 1500));
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      try {
        const args = { host: '127.0.0.1', port: server.address().port, username: 'u', password: 'p', days: 1 };
        const order = await s.executeAsync(`
          const [args, file, done] = arguments;
          const post = (cmd, a) => window.webkit.messageHandlers.tavli.postMessage({ cmd, args: a });
          const order = [];
          const task = post('imap_fetch_emails', args).then(
            () => order.push('task answered'), (e) => order.push(typeof e.message === 'string' ? 'task failed' : 'bad'));
          (async () => {
            for (let i = 0; i < 3; i++) { await post('get_file_metadata', { path: file }); order.push('inline'); }
            await task;
            done(order);
          })().catch((e) => done(String(e)));`, [args, '/proc/self/status']);
        assert.deepEqual(order, ['inline', 'inline', 'inline', 'task failed']);
      } finally {
        server.close();
      }
    });

    await t.test('the window cannot be made smaller than 720x480', async () => {
      await s.setWindowRect({ width: 400, height: 300 });
      await sleep(200);
      const [w, h] = await s.execute('return [innerWidth, innerHeight]');
      assert.ok(w >= 720 && h >= 480, `inner size ${w}x${h}`);
      await s.setWindowRect({ width: 1100, height: 700 });
      await sleep(200);
      assert.deepEqual(await s.execute('return [innerWidth, innerHeight]'), [1100, 700]);
    });

    await t.test('an in-memory file the page downloads is saved under its name', async () => {
      await s.execute(`const a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob(['a,b\\n1,2\\n'], { type: 'text/csv' }));
        a.download = '进项台账.csv';
        document.body.appendChild(a); a.click(); a.remove();`);
      const candidates = [join(app.home.dir, '进项台账.csv'), join(app.home.dir, 'Downloads', '进项台账.csv')];
      const deadline = Date.now() + 5000;
      while (!candidates.some(existsSync) && Date.now() < deadline) await sleep(50);
      const saved = candidates.find(existsSync);
      assert.ok(saved, 'download not saved');
      assert.equal(readFileSync(saved, 'utf8'), 'a,b\n1,2\n');
      assert.equal(await s.url(), 'tavli://localhost/index.html');
    });

    await t.test('pages of any other origin are refused and get no answers', async () => {
      // Neither the window nor a frame of our page may load another origin.
      let requests = 0;
      const server = createHttpServer((_, res) => { requests += 1; res.end('<p>elsewhere</p>'); });
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      try {
        const elsewhere = `http://127.0.0.1:${server.address().port}/elsewhere`;
        await s.execute(`const f = document.createElement('iframe'); f.src = arguments[0];
          document.body.appendChild(f);`, [elsewhere]);
        await sleep(500);
        await s.execute('location.href = arguments[0]', [elsewhere]);
        await sleep(500);
        assert.equal(requests, 0, 'another origin was loaded');
      } finally {
        server.close();
      }
      assert.match(await s.url(), /^tavli:\/\/localhost\//);
      await s.navigate('about:blank');
      const answer = await s.executeAsync(pageError('get_file_metadata', { path: '/etc/hostname' }));
      assert.equal(answer.ok, false);
      assert.match(answer.message, /refused/);
    });
  } finally {
    assert.equal(await app.close(), 0, 'closing the window ends the process with status 0');
  }
});

test('local storage survives a restart', { timeout: 90000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const home = makeHome();
  const value = `kept-${Date.now()}`;

  const first = await launchApp({ home });
  await first.session.waitForLoad();
  await first.session.execute('localStorage.setItem("e2e-key", arguments[0])', [value]);
  assert.equal(await first.close(), 0);

  const second = await launchApp({ home });
  try {
    await second.session.waitForLoad();
    assert.equal(await second.session.execute('return localStorage.getItem("e2e-key")'), value);
  } finally {
    assert.equal(await second.close(), 0);
  }
});
