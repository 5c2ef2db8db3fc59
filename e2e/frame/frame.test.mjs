// The application frame in the real window: the start page, the menu, pages that are
// discarded when left, and the first-run guide that closes for good.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { displayOrSkip, isVisible, launchApp, makeHome, waitFor } from '../lib/webdriver.mjs';

const ESCAPE = '\uE00C';

/** Page-side helpers around one session. */
function ui(session) {
  const find = async (xpath) => Object.values(await session.cmd('POST', '/element', { using: 'xpath', value: xpath }))[0];
  const visible = (xpath) => isVisible(session, xpath);
  const button = (label) => `//button[normalize-space(.)='${label}']`;
  const menuItem = (label) => `//li[contains(@class,'ant-menu-item')][.//span[text()='${label}']]`;
  return {
    visible,
    waitVisible: (xpath) => waitFor(() => visible(xpath), xpath),
    waitGone: (xpath) => waitFor(async () => !(await visible(xpath)), `${xpath} to go`),
    // The guide zooms in a moment after it is first drawn and re-centres itself when its
    // content changes: click once no animation runs and the target has stood still for
    // half a second (a click during the zoom can land on the dimmed area and close it).
    click: async (xpath) => {
      const id = await find(xpath);
      const rect = async () => JSON.stringify(await session.cmd('GET', `/element/${id}/rect`));
      const animating = () =>
        session.execute("return document.getAnimations().some((a) => a.playState === 'running')");
      let before = await rect();
      for (let still = 0, i = 0; still < 5 && i < 100; i++) {
        await sleep(100);
        const now = await rect();
        still = now === before && !(await animating()) ? still + 1 : 0;
        before = now;
      }
      return session.cmd('POST', `/element/${id}/click`, {});
    },
    type: async (xpath, text) => session.cmd('POST', `/element/${await find(xpath)}/value`, { text }),
    value: (xpath) =>
      session.execute(
        'return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.value',
        [xpath],
      ),
    pressKey: (key) =>
      session.cmd('POST', '/actions', {
        actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      }),
    flag: () => session.execute("return localStorage.getItem('tavli-welcome-shown')"),
    selectedMenu: () => session.execute("return document.querySelector('.ant-menu-item-selected')?.textContent"),
    button,
    menuItem,
  };
}

const GUIDE = "//div[contains(@class,'ant-modal')]//h2[text()='Tavli增值税']";
const stepHeading = (text) => `//div[contains(@class,'ant-modal')]//h4[text()='${text}']`;
const KEYWORDS = "//input[@placeholder='输入额外关键词，逗号或空格分隔']";

test('first start: the guide walks four steps, the menu switches pages, the guide stays closed', { timeout: 150000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const home = makeHome('tavli-e2e-frame-');
  let app = await launchApp({ home });
  try {
    const page = ui(app.session);
    await app.session.waitForLoad();
    await page.waitVisible(stepHeading('专为一人公司设计'));
    assert.equal(await page.selectedMenu(), '上传发票', 'starts on the upload page, not on the first menu entry');
    assert.equal(await page.visible(page.button('上一步')), false);

    for (const heading of ['获取智谱 AI API Key', '开始识别发票', '智能税务管理']) {
      assert.equal(await page.visible(page.button('开始使用')), false);
      await page.click(page.button('下一步'));
      await page.waitVisible(stepHeading(heading));
    }
    assert.equal(await page.visible(page.button('下一步')), false);
    await page.click(page.button('上一步'));
    await page.waitVisible(stepHeading('开始识别发票'));
    await page.click(page.button('下一步'));
    await page.click(page.button('开始使用'));
    await page.waitGone(GUIDE);
    assert.equal(await page.flag(), 'true');

    // A page keeps its input while shown, also across a click on its own entry, and is
    // built afresh once it has been left.
    await page.click(page.menuItem('邮箱采集'));
    await page.waitVisible("//h4[text()='邮箱获取发票']");
    await page.type(KEYWORDS, 'foo bar');
    await page.click(page.menuItem('邮箱采集'));
    assert.equal(await page.value(KEYWORDS), 'foo bar');
    await page.click(page.menuItem('设置'));
    await page.waitVisible("//h5[text()='API Key 设置']");
    assert.equal(await page.visible("//h4[text()='邮箱获取发票']"), false);
    assert.equal(await page.selectedMenu(), '设置');
    await page.click(page.menuItem('邮箱采集'));
    await page.waitVisible(KEYWORDS);
    assert.equal(await page.value(KEYWORDS), '');
  } finally {
    assert.equal(await app.close(), 0);
  }

  app = await launchApp({ home });
  try {
    const page = ui(app.session);
    await app.session.waitForLoad();
    await page.waitVisible(page.menuItem('上传发票'));
    await sleep(1500); // the guide would have opened by now
    assert.equal(await page.visible(GUIDE), false);
    assert.equal(await page.selectedMenu(), '上传发票');
  } finally {
    assert.equal(await app.close(), 0);
  }
});

test('Escape on the second step closes the guide for good', { timeout: 90000 }, async (t) => {
  if (!displayOrSkip(t)) return;
  const app = await launchApp({ home: makeHome('tavli-e2e-frame-esc-') });
  try {
    const page = ui(app.session);
    await app.session.waitForLoad();
    await page.waitVisible(stepHeading('专为一人公司设计'));
    await page.click(page.button('下一步'));
    await page.waitVisible(stepHeading('获取智谱 AI API Key'));
    await page.pressKey(ESCAPE);
    await page.waitGone(GUIDE);
    assert.equal(await page.flag(), 'true');
  } finally {
    assert.equal(await app.close(), 0);
  }
});
