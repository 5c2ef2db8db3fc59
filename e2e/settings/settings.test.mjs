// Settings across restarts through the real settings file and credential store: secrets
// that an old settings.json still holds move into the keyring and never come back to the
// file; the other settings stay in the file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { displayOrSkip, launchApp, makeHome } from '../lib/webdriver.mjs';

const SERVICE = 'com.tavlivat.desktop';
const SECRETS = { apiKey: 'sk-e2e-moved-key', emailPassword: 'e2e-mail-pass' };

const keyring = (account) => {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', SERVICE, 'account', account], { encoding: 'utf8' });
  } catch {
    return null; // nothing stored
  }
};
const clearKeyring = () => {
  for (const account of Object.keys(SECRETS)) {
    try {
      execFileSync('secret-tool', ['clear', 'service', SERVICE, 'account', account]);
    } catch {
      // nothing to clear
    }
  }
};

async function waitFor(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

test('secrets leave settings.json for the keyring and settings survive a restart', { timeout: 120000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
    t.skip('no session bus: the credential store needs dbus-run-session and an unlocked keyring');
    return;
  }
  clearKeyring();
  const home = makeHome('tavli-e2e-settings-');
  const dataDir = join(home.env.XDG_DATA_HOME, SERVICE);
  const settingsFile = join(dataDir, 'settings.json');
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(settingsFile, JSON.stringify({ ...SECRETS, buyerName: '我司', emailType: '' }));
  const readSettings = () => JSON.parse(readFileSync(settingsFile, 'utf8'));

  try {
    let app = await launchApp({ home });
    try {
      await app.session.waitForLoad();
      // The start-up load moves both secrets out of the file.
      await waitFor(() => existsSync(settingsFile) && !/apiKey|emailPassword/.test(readFileSync(settingsFile, 'utf8')),
        'the secrets to leave settings.json');
      assert.deepEqual(readSettings(), { buyerName: '我司', emailType: '' });
      for (const [name, value] of Object.entries(SECRETS)) {
        assert.equal(keyring(name), value);
        assert.deepEqual(await app.invoke('read_secret', { name }), { ok: true, value });
      }
    } finally {
      assert.equal(await app.close(), 0);
    }

    app = await launchApp({ home });
    try {
      await app.session.waitForLoad();
      await sleep(1000); // the second start-up load has run
      assert.deepEqual(readSettings(), { buyerName: '我司', emailType: '' });
      assert.doesNotMatch(readFileSync(settingsFile, 'utf8'), new RegExp(SECRETS.apiKey));
      assert.deepEqual(await app.invoke('read_secret', { name: 'apiKey' }), { ok: true, value: SECRETS.apiKey });
    } finally {
      assert.equal(await app.close(), 0);
    }
  } finally {
    clearKeyring();
  }
});
