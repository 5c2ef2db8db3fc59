// Settings across restarts through the real settings file and credential store: values
// typed on the settings page land in settings.json or the keyring and come back on the
// next start; secrets that an old settings.json still holds move into the keyring and
// never come back to the file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { displayOrSkip, isVisible, launchApp, makeHome, waitFor } from '../lib/webdriver.mjs';

const SERVICE = 'com.tavlivat.desktop';
const SECRET_NAMES = ['apiKey', 'emailPassword'];

const keyring = (account) => {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', SERVICE, 'account', account], { encoding: 'utf8' });
  } catch {
    return null; // nothing stored
  }
};
const clearKeyring = () => {
  for (const account of SECRET_NAMES) {
    try {
      execFileSync('secret-tool', ['clear', 'service', SERVICE, 'account', account]);
    } catch {
      // nothing to clear
    }
  }
};

function displayAndKeyringOrSkip(t) {
  if (!displayOrSkip(t)) return false;
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
    t.skip('no session bus: the credential store needs dbus-run-session and an unlocked keyring');
    return false;
  }
  return true;
}

// The settings file of a private home, written the way an earlier run left it.
function settingsFileOf(home, initial) {
  const dataDir = join(home.env.XDG_DATA_HOME, SERVICE);
  const path = join(dataDir, 'settings.json');
  mkdirSync(dataDir, { recursive: true });
  writeFileSync(path, JSON.stringify(initial));
  return {
    path,
    text: () => readFileSync(path, 'utf8'),
    read: () => JSON.parse(readFileSync(path, 'utf8')),
  };
}

/** Page-side helpers around one session: elements by XPath, waited for before use. */
function ui(session) {
  const visible = (xpath) => isVisible(session, xpath);
  const waitVisible = (xpath) => waitFor(() => visible(xpath), xpath);
  // The element once it is shown and has stopped moving (tabs and toasts slide in).
  const settled = async (xpath) => {
    await waitVisible(xpath);
    const id = Object.values(await session.cmd('POST', '/element', { using: 'xpath', value: xpath }))[0];
    const rect = async () => JSON.stringify(await session.cmd('GET', `/element/${id}/rect`));
    let before = await rect();
    for (let still = 0, i = 0; still < 3 && i < 30; i++) {
      await sleep(100);
      const now = await rect();
      still = now === before ? still + 1 : 0;
      before = now;
    }
    return id;
  };
  const value = (xpath) =>
    session.execute(
      'return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.value',
      [xpath],
    );
  return {
    waitVisible,
    value,
    click: async (xpath) => session.cmd('POST', `/element/${await settled(xpath)}/click`, {}),
    type: async (xpath, text) => session.cmd('POST', `/element/${await settled(xpath)}/value`, { text }),
    // Waits until the field shows the text (stored values arrive after the page is drawn).
    waitValue: (xpath, text) => waitFor(async () => (await value(xpath)) === text, `${xpath} to read ${text}`),
  };
}

const PANE = "//div[@role='tabpanel'][@aria-hidden='false']";
const MENU_SETTINGS = "//li[contains(@class,'ant-menu-item')][.//span[text()='设置']]";
const tab = (label) => `//div[@role='tab'][normalize-space(.)='${label}']`;
const input = (placeholder) => `${PANE}//input[@placeholder='${placeholder}']`;
const SAVE = `${PANE}//button[translate(normalize-space(.),' ','')='保存']`;
const FIELDS = {
  apiKey: input('请输入智谱 API Key'),
  emailAccount: input('example@qq.com'),
  emailPassword: input('请输入QQ邮箱授权码'),
  buyerName: input('XX科技有限公司'),
  buyerTaxId: input('纳税人识别号'),
};

// Opens the settings page at one of its tabs.
async function openSettings(page, tabLabel) {
  await page.click(MENU_SETTINGS);
  await page.waitVisible("//h5[text()='API Key 设置']");
  if (tabLabel) await page.click(tab(tabLabel));
}

test('settings typed on the settings page reach the file and the keyring and survive a restart', { timeout: 150000 }, async (t) => {
  if (!displayAndKeyringOrSkip(t)) return;
  clearKeyring();
  const home = makeHome('tavli-e2e-settings-page-');
  // Today's automatic mail fetch counts as done, so that the saved mailbox is not dialled.
  const today = new Date().toISOString().slice(0, 10);
  const file = settingsFileOf(home, { lastAutoFetchDate: today });
  // Quotes, a backslash and a blank must reach the keyring as typed.
  const secrets = { apiKey: 'sk-e2e-page.Key_0123', emailPassword: 'pa"ss\\wd 9' };
  const plain = { emailAccount: 'e2e@example.com', buyerName: '我司科技有限公司', buyerTaxId: '91440300MA5YYYYYY2' };
  const inFile = (value) => {
    const text = file.text();
    return text.includes(value) || text.includes(JSON.stringify(value).slice(1, -1));
  };
  const expectStored = () => {
    assert.deepEqual(file.read(), { lastAutoFetchDate: today, ...plain });
    for (const [name, value] of Object.entries(secrets)) {
      assert.equal(keyring(name), value);
      assert.equal(inFile(value), false, `${name} must not be written to settings.json`);
    }
  };

  try {
    let app = await launchApp({ home });
    try {
      const page = ui(app.session);
      await app.session.waitForLoad();
      // The first-run guide would cover the page: mark it seen and start the page afresh.
      await app.session.execute("localStorage.setItem('tavli-welcome-shown', 'true')");
      await app.session.navigate(await app.session.url());
      await app.session.waitForLoad();

      await openSettings(page);
      await page.type(FIELDS.apiKey, secrets.apiKey);
      await page.click(SAVE);
      await waitFor(() => keyring('apiKey') === secrets.apiKey, 'the API key in the keyring');

      await page.click(tab('邮箱配置'));
      await page.type(FIELDS.emailAccount, plain.emailAccount);
      await page.type(FIELDS.emailPassword, secrets.emailPassword);

      await page.click(tab('公司信息'));
      await page.type(FIELDS.buyerName, plain.buyerName);
      await page.type(FIELDS.buyerTaxId, plain.buyerTaxId);
      await page.click(SAVE);
      await page.waitVisible(`${PANE}//div[text()='已保存']`);

      await waitFor(
        () => keyring('emailPassword') === secrets.emailPassword && Object.values(plain).every(inFile),
        'the mailbox password in the keyring and the plain settings in settings.json',
      );
      expectStored();
    } finally {
      assert.equal(await app.close(), 0);
    }
    expectStored(); // nothing more on the way out

    app = await launchApp({ home });
    try {
      const page = ui(app.session);
      await app.session.waitForLoad();
      await openSettings(page);
      await page.waitValue(FIELDS.apiKey, secrets.apiKey);
      await page.click(tab('邮箱配置'));
      await page.waitValue(FIELDS.emailAccount, plain.emailAccount);
      await page.waitValue(FIELDS.emailPassword, secrets.emailPassword);
      await page.click(tab('公司信息'));
      await page.waitValue(FIELDS.buyerName, plain.buyerName);
      await page.waitValue(FIELDS.buyerTaxId, plain.buyerTaxId);
      for (const [name, value] of Object.entries(secrets)) {
        assert.deepEqual(await app.invoke('read_secret', { name }), { ok: true, value });
      }
    } finally {
      assert.equal(await app.close(), 0);
    }
    expectStored();
  } finally {
    clearKeyring();
  }
});

test('secrets leave settings.json for the keyring and settings survive a restart', { timeout: 120000 }, async (t) => {
  if (!displayAndKeyringOrSkip(t)) return;
  clearKeyring();
  const secrets = { apiKey: 'sk-e2e-moved-key', emailPassword: 'e2e-mail-pass' };
  const home = makeHome('tavli-e2e-settings-');
  const file = settingsFileOf(home, { ...secrets, buyerName: '我司', emailType: '' });

  try {
    let app = await launchApp({ home });
    try {
      await app.session.waitForLoad();
      // The start-up load moves both secrets out of the file.
      await waitFor(() => existsSync(file.path) && !/apiKey|emailPassword/.test(file.text()),
        'the secrets to leave settings.json');
      assert.deepEqual(file.read(), { buyerName: '我司', emailType: '' });
      for (const [name, value] of Object.entries(secrets)) {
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
      assert.deepEqual(file.read(), { buyerName: '我司', emailType: '' });
      assert.doesNotMatch(file.text(), new RegExp(secrets.apiKey));
      assert.deepEqual(await app.invoke('read_secret', { name: 'apiKey' }), { ok: true, value: secrets.apiKey });
    } finally {
      assert.equal(await app.close(), 0);
    }
  } finally {
    clearKeyring();
  }
});
