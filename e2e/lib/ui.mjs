// Page-side helpers for the roads: menu, texts, notices, the reachability check of the
// controls at the window's size, and the native side driven through xdotool (a real drag
// from a window of our own, the GTK file chooser).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { displayOrSkip, launchApp, waitFor } from './webdriver.mjs';

export const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();

// The ids of the windows that xdotool search finds with these arguments (none: empty).
const findWindows = (...args) => {
  try {
    return xdotool('search', ...args).split('\n');
  } catch {
    return [];
  }
};

/** Skips a road outside its world (e2e/lib/private-net.sh): no display, or no TAVLI_PKI. */
export function worldOrSkip(t) {
  if (!displayOrSkip(t)) return false;
  if (!process.env.TAVLI_PKI) {
    t.skip('the roads run inside e2e/lib/private-net.sh (no TAVLI_PKI)');
    return false;
  }
  return true;
}

/** Starts the app on the home and waits for its own page; its notices are kept from then on. */
export async function openApp(home) {
  const app = await launchApp({ home });
  const page = pageOf(app.session);
  // The session may first show an empty document: wait for the app's own page.
  await waitFor(() => page.run(`return document.title.startsWith('Tavli增值税') && document.readyState === 'complete'`)
    .catch(() => false), 'the application page');
  await page.watchNotices();
  return { app, page };
}

/** The records a listing command answers (db_get_invoices, db_get_invoice_files), parsed. */
export async function storedRecords(app, command) {
  const answer = await app.invoke(command);
  assert.ok(answer.ok, answer.error);
  return JSON.parse(answer.value);
}

/** Helpers bound to one session. */
export function pageOf(session) {
  const run = (script, ...args) => session.execute(script, args);
  const page = {
    run,
    /** The visible text of the page. */
    text: () => run('return document.body.innerText'),
    waitText: (text, timeoutMs = 15000) =>
      waitFor(async () => (await page.text()).includes(text), `the text "${text}"`, timeoutMs),

    /** Keeps every notice shown from now on in window.__notices (they vanish after ~3 s). */
    watchNotices: () =>
      run(`if (window.__notices) return;
        window.__notices = [];
        const seen = new WeakSet();
        const collect = () => document.querySelectorAll('.ant-message-notice').forEach((n) => {
          if (seen.has(n) || !n.textContent) return;
          seen.add(n);
          window.__notices.push(n.textContent);
        });
        new MutationObserver(collect).observe(document.body, { childList: true, subtree: true, characterData: true });`),
    notices: () => run('return window.__notices || []'),
    waitNotice: (text, timeoutMs = 15000) =>
      waitFor(async () => (await page.notices()).includes(text), `the notice "${text}"`, timeoutMs).catch(async (e) => {
        throw new Error(`${e.message}; notices: ${(await page.notices()).join(' | ')}`);
      }),
    clearNotices: () => run('window.__notices.length = 0'),

    /** Clicks the first element of the selector whose text (blanks removed) is the label. */
    clickText: (selector, label) =>
      waitFor(() => run(`const [selector, label] = arguments;
        const el = [...document.querySelectorAll(selector)].find((e) =>
          e.textContent.replace(/\\s/g, '') === label && e.getClientRects().length > 0 && !e.disabled);
        if (!el) return false;
        el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        el.click();
        return true;`, selector, label.replace(/\s/g, '')), `${selector} "${label}"`),

    /** A native click (the pointer) on the first element of the selector. */
    async click(selector) {
      const found = await session.cmd('POST', '/element', { using: 'css selector', value: selector });
      await session.cmd('POST', `/element/${Object.values(found)[0]}/click`, {});
    },

    /** Opens a page by its menu entry and waits until the entry is marked. */
    async open(label) {
      await page.clickText('.ant-menu-item', label);
      await waitFor(() => run(`return [...document.querySelectorAll('.ant-menu-item-selected')]
        .some((e) => e.textContent.trim() === arguments[0])`, label), `the page ${label}`);
    },

    /**
     * Every element of the selectors (CSS) that the user needs can be brought into view
     * inside the window and is then the top element at its own centre: nothing lies
     * outside the visible area where no scrolling reaches it, nothing covers it.
     */
    async assertReachable(selectors) {
      // Notices pass over the top of the page by themselves: check once they have gone.
      await waitFor(() => run(`return document.querySelector('.ant-message-notice') === null`), 'the notices to go');
      const problems = await run(`const problems = [];
        for (const selector of arguments[0]) {
          const all = [...document.querySelectorAll(selector)]
            .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible');
          if (all.length === 0) problems.push(selector + ': not shown');
          for (const el of all) {
            // Scrolled into view the nearest way, else centred (a column beside one fixed at
            // the edge shows once the table has scrolled past it).
            let problem;
            for (const where of ['nearest', 'center']) {
              el.scrollIntoView({ block: where, inline: where });
              const r = el.getBoundingClientRect();
              const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
              const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
              problem = inside && top && (el === top || el.contains(top) || top.contains(el)) ? undefined
                : selector + ' "' + el.textContent.trim().slice(0, 30) + '" at ' +
                  [r.left, r.top, r.right, r.bottom].map(Math.round).join(',') + (inside ? ' covered' : ' outside');
              if (!problem) break;
            }
            if (problem) problems.push(problem);
          }
        }
        return problems;`, selectors);
      assert.deepEqual(problems, [], `controls out of reach at ${await run('return innerWidth + "x" + innerHeight')}`);
    },

    /**
     * Types into the input of the selector as the user would (native keys), once it has
     * stopped moving (tabs slide in), and waits until the field holds the text.
     */
    async type(selector, text) {
      const rect = () => run(`const el = document.querySelector(arguments[0]);
        return el && el.getClientRects().length > 0 ? JSON.stringify(el.getBoundingClientRect()) : null;`, selector);
      let last = await waitFor(rect, selector);
      await waitFor(async () => {
        const now = await rect();
        const still = now === last;
        last = now;
        return still;
      }, `${selector} to stop moving`);
      const found = await session.cmd('POST', '/element', { using: 'css selector', value: selector });
      await session.cmd('POST', `/element/${Object.values(found)[0]}/value`, { text });
      await waitFor(async () => (await run('return document.querySelector(arguments[0]).value', selector)) === text,
        `${selector} to read ${text}`);
    },

    /** Types into an antd input after emptying it (Ctrl+A, Backspace): Element Clear does not reach it. */
    async retype(selector, text) {
      const found = await session.cmd('POST', '/element', { using: 'css selector', value: selector });
      await session.cmd('POST', `/element/${Object.values(found)[0]}/value`, { text: '\uE009a\uE000\uE003' });
      await waitFor(() => run('return document.querySelector(arguments[0]).value === ""', selector), `${selector} emptied`);
      await page.type(selector, text);
    },

    /**
     * The file list's row of the file, or null: its status, whether it is ticked and can be
     * ticked, and its buttons as [text, disabled, loading].
     */
    fileRow: (name) =>
      run(`const titles = [...document.querySelectorAll('.ant-table thead th')].map((th) => th.textContent.trim());
        const [nameAt, statusAt] = [titles.indexOf('文件名'), titles.indexOf('状态')];
        const tr = [...document.querySelectorAll('tbody tr.ant-table-row')]
          .find((r) => r.children[nameAt]?.textContent.trim() === arguments[0]);
        if (!tr) return null;
        const box = tr.querySelector('input[type=checkbox]');
        return { status: tr.children[statusAt].textContent.trim(), ticked: box.checked, tickable: !box.disabled,
          buttons: [...tr.querySelectorAll('button')].map((b) => [b.textContent.replace(/\\s/g, ''), b.disabled,
            b.classList.contains('ant-btn-loading')]) };`, name),

    /** The element's centre in screen coordinates (the window's position plus the page's). */
    async screenPoint(selector) {
      const win = await session.windowRect();
      const r = await run(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`, selector);
      return { x: Math.round(win.x + r.x), y: Math.round(win.y + r.y) };
    },
  };
  return page;
}

/**
 * Drags the files from a drag-source window of our own onto the element: GTK's real XDND
 * path from press to release, in small steps as a hand would move. The button is let go
 * only once the page has seen the drag over the element (the target then accepts it; a
 * release before that is refused, as on any desktop), and a drag whose drop never reached
 * the page is made again.
 */
export async function dragFiles(page, dragSource, paths, selector) {
  // The page counts the drag events that reach the element.
  const counts = () => page.run(`const [selector] = arguments;
    if (!window.__drag) {
      window.__drag = { dragover: 0, drop: 0 };
      for (const type of ['dragover', 'drop']) document.addEventListener(type, (e) => {
        if (e.target instanceof Element && e.target.closest(window.__dragTarget)) window.__drag[e.type]++;
      }, true);
    }
    window.__dragTarget = selector;
    return { ...window.__drag };`, selector);
  for (let attempt = 1; ; attempt++) {
    const before = await counts();
    const source = spawn(dragSource, paths, { stdio: 'ignore' });
    let seen;
    try {
      const win = await waitFor(() => findWindows('--onlyvisible', '--name', '^tavli-drag-source$')[0], 'the drag source window');
      xdotool('windowmove', '--sync', win, 0, 0);
      const geometry = xdotool('getwindowgeometry', '--shell', win);
      const size = Object.fromEntries(geometry.split('\n').map((l) => l.split('=')));
      const from = { x: Math.round(Number(size.WIDTH) / 2), y: Math.round(Number(size.HEIGHT) / 2) };
      const to = await page.screenPoint(selector);
      xdotool('mousemove', '--sync', from.x, from.y);
      xdotool('mousedown', 1);
      // Input pacing of a hand's movement, not a wait for a state.
      for (let i = 1; i <= 12; i++) {
        xdotool('mousemove', Math.round(from.x + ((to.x - from.x) * i) / 12), Math.round(from.y + ((to.y - from.y) * i) / 12));
        await sleep(80);
      }
      // Small moves over the element until the page has seen the drag there, then two more
      // so that the target's answer reaches the source before the release.
      const jiggle = async () => {
        for (const dx of [1, -1]) {
          xdotool('mousemove_relative', '--', dx, 0);
          await sleep(100);
        }
      };
      await waitFor(async () => {
        await jiggle();
        return (await counts()).dragover > before.dragover;
      }, `the drag over ${selector}`, 20000).catch(() => {});
      await jiggle();
      xdotool('mouseup', 1);
      seen = await waitFor(async () => (await counts()).drop > before.drop, 'the drop', 5000).catch(() => false);
    } finally {
      source.kill();
    }
    if (seen) return;
    if (attempt === 3) {
      const pointer = xdotool('getmouselocation');
      throw new Error(`the drop of ${paths.length} files never reached ${selector} (page counts ${JSON.stringify(await counts())}, ` +
        `pointer ${pointer}, element at ${JSON.stringify(await page.screenPoint(selector))})`);
    }
  }
}

const visibleWindows = () => findWindows('--onlyvisible', '--name', '');

/** Opens the GTK file chooser by clicking the element and picks the path by typing it. */
export async function chooseFile(page, selector, path) {
  const before = new Set(visibleWindows());
  await page.run(`document.querySelector(arguments[0]).click()`, selector);
  const dialog = await waitFor(() => visibleWindows().find((w) => !before.has(w)), 'the file chooser');
  // Without a window manager the keys go to the window under the pointer.
  xdotool('mousemove', '--window', dialog, 40, 40);
  xdotool('windowfocus', '--sync', dialog);
  // The chooser reads the folder in the background and ignores Return until it has (on a
  // busy machine for many seconds), and a key sent while it is still switching to its
  // location entry is lost: Return is pressed again for a while, then the path typed anew.
  const closed = () => !visibleWindows().includes(dialog);
  const deadline = Date.now() + 90000;
  for (;;) {
    xdotool('key', 'ctrl+l'); // the location entry
    await sleep(300); // input pacing
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', 20, path);
    for (let i = 0; i < 5; i++) {
      xdotool('key', 'Return');
      if (await waitFor(closed, 'the file chooser to close', 2000).then(() => true, () => false)) return;
    }
    if (Date.now() > deadline) throw new Error(`the file chooser never took ${path}`);
  }
}
