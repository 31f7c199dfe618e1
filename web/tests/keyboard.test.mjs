// The built client driven by the keyboard alone (Tab, Enter, Space and typed
// text) in headless Chromium: where focus stands after every step, the one
// alert and the fields it concerns, and axe-core's verdict on every view.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { noAxeViolations, openClient, waitUntil } from './browser.mjs';

let client;
let platform;
let page;

before(async () => {
  client = await openClient({ width: 800, height: 600 });
  ({ platform, page } = client);
});

after(() => client?.close());

const press = (key) => page.keyboard.press(key);
const type = (text) => page.keyboard.type(text);
const apiCalls = (method, path) => platform.requests.filter((r) => r.method === method && r.path === path);

/** The focused element as "tag name", its name taken from its label or the heading that names it. */
function describeFocus() {
  const element = document.activeElement;
  if (element === document.body) return 'body';
  const labelledBy = element.getAttribute('aria-labelledby');
  const name = element.labels?.[0]?.firstChild.textContent ?? (labelledBy ? document.getElementById(labelledBy) : element).textContent;
  return `${element.tagName.toLowerCase()} ${name}`;
}

/** Focus moves once the view is drawn, so it is given a moment to arrive. */
async function focusIs(expected) {
  let actual;
  for (let i = 0; i < 200 && (actual = await page.evaluate(describeFocus)) !== expected; i++) {
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.equal(actual, expected);
}

const noViolations = (view, unchecked) => noAxeViolations(page, `the ${view} view`, unchecked);

/** The view's alerts, with whether each is the element marked by `markAlert`. */
const alerts = () =>
  page.evaluate(() => [...document.querySelectorAll('[role=alert]')].map((a) => ({ id: a.id, text: a.textContent, marked: a === window.markedAlert })));
const markAlert = () => page.evaluate(() => (window.markedAlert = document.querySelector('[role=alert]')));

/** From now on, every alert put into the page or taken out is logged: what a screen reader is told of. */
const watchAlerts = () =>
  page.evaluate(() => {
    window.alertLog = [];
    const log = (nodes, what) => {
      for (const node of nodes) if (node.nodeType === 1 && node.matches('[role=alert]')) window.alertLog.push(`${what} ${node.textContent}`);
    };
    window.alertWatch?.disconnect();
    window.alertWatch = new MutationObserver((records) => {
      for (const record of records) {
        log(record.removedNodes, 'removed');
        log(record.addedNodes, 'added');
      }
    });
    window.alertWatch.observe(document.body, { childList: true, subtree: true });
  });
const alertLog = () => page.evaluate(() => window.alertLog);

/** aria-invalid and aria-describedby of the named fields and the submit button. */
const ties = (...labels) =>
  page.evaluate((labels) => {
    const of = (element) => [element.getAttribute('aria-invalid'), element.getAttribute('aria-describedby')];
    const fields = [...document.querySelectorAll('label')].filter((l) => labels.includes(l.firstChild.textContent));
    return [...fields.map((l) => of(l.control)), of(document.querySelector('button[type=submit]'))];
  }, labels);

const idle = (label) => page.waitForFunction((label) => {
  const button = document.querySelector('button[type=submit]');
  return !button.disabled && button.textContent === label;
}, label);

test('setup by keyboard: focus starts in the first field and comes back to the button after a server error', async () => {
  const release = platform.hold('GET /api/v1/setup/status');
  await page.goto(platform.origin);
  await page.getByText('Загрузка Orvanta…').waitFor();
  await focusIs('body');
  // The loading view is a bare line of text by design, with no heading to add:
  // the best-practice rule asking every page for a level-one heading cannot hold there.
  await noViolations('loading', ['page-has-heading-one']);
  release();

  await focusIs('input Компания');
  await idle('Настроить');
  await noViolations('setup');
  await type('ООО «Северный ветер»');
  await press('Tab');
  await focusIs('input Имя администратора');
  await type('admin');
  await press('Tab');
  await focusIs('input Пароль администратора');
  await type('s3cret-pass');
  await press('Tab');
  await focusIs('button Настроить');

  // A server error: the button lost focus while busy and gets it back, described by the alert.
  platform.state.failSetUp = true;
  await press('Space');
  await page.getByRole('alert').waitFor();
  await idle('Настроить');
  await focusIs('button Настроить');
  await markAlert();
  assert.deepEqual(await alerts(), [{ id: 'alert', text: 'Не удалось сохранить компанию и администратора.', marked: true }]);
  assert.deepEqual(await ties('Компания', 'Имя администратора', 'Пароль администратора'), [
    ['false', null],
    ['false', null],
    ['false', null],
    [null, 'alert'],
  ]);
  await noViolations('setup, after a failure');

  // The same failure again takes the alert away and inserts a new one, which is announced.
  await watchAlerts();
  await press('Enter');
  await waitUntil(() => apiCalls('POST', '/api/v1/setup/administrator').length === 2);
  await idle('Настроить');
  await focusIs('button Настроить');
  assert.deepEqual(await alerts(), [{ id: 'alert', text: 'Не удалось сохранить компанию и администратора.', marked: false }]);
  assert.deepEqual(await alertLog(), [
    'removed Не удалось сохранить компанию и администратора.',
    'added Не удалось сохранить компанию и администратора.',
  ]);

  platform.state.failSetUp = false;
  await press('Enter');
  await page.getByText('Вход администратора').waitFor();
  await focusIs('input Имя пользователя');
  await noViolations('login');
});

test('sign-in by keyboard: a refused password marks both fields and puts focus on the first', async () => {
  await watchAlerts();
  await type('admin');
  await press('Tab');
  await focusIs('input Пароль');
  await type('wrong');
  await press('Enter');
  await page.getByRole('alert').waitFor();
  await focusIs('input Имя пользователя');
  await markAlert();
  assert.deepEqual(await alerts(), [{ id: 'alert', text: 'Неверное имя пользователя или пароль.', marked: true }]);
  assert.deepEqual(await ties('Имя пользователя', 'Пароль'), [
    ['true', 'alert'],
    ['true', 'alert'],
    [null, null],
  ]);
  await noViolations('login, after a refusal');

  // Refused again, from the button this time: while the request runs no alert
  // stands and no field is marked, and the refusal is inserted anew.
  await press('Tab');
  await press('Tab');
  await focusIs('button Войти');
  const release = platform.hold('POST /api/v1/auth/session');
  await press('Space');
  await waitUntil(() => apiCalls('POST', '/api/v1/auth/session').length === 2, 'the second sign-in request');
  await waitUntil(async () => (await alerts()).length === 0, 'no alert during the second request');
  assert.deepEqual(await ties('Имя пользователя', 'Пароль'), [
    ['false', null],
    ['false', null],
    [null, null],
  ]);
  release();
  await idle('Войти');
  await focusIs('input Имя пользователя');
  assert.deepEqual(await alerts(), [{ id: 'alert', text: 'Неверное имя пользователя или пароль.', marked: false }]);
  assert.deepEqual(await alertLog(), [
    'added Неверное имя пользователя или пароль.',
    'removed Неверное имя пользователя или пароль.',
    'added Неверное имя пользователя или пароль.',
  ]);
  assert.deepEqual(await ties('Имя пользователя', 'Пароль'), [
    ['true', 'alert'],
    ['true', 'alert'],
    [null, null],
  ]);

  await press('Tab');
  await press('Control+A');
  await type('s3cret-pass');
  await press('Enter');
  await page.getByText('Панель управления').waitFor();
  await focusIs('h1 Orvanta');
  await noViolations('company');

  await press('Tab');
  await focusIs('button Выйти');
  await press('Tab');
  await focusIs('pre Сохранённые настройки');
  await press('Shift+Tab');
  await focusIs('button Выйти');
  await press('Enter');
  await page.getByText('Вход администратора').waitFor();
  await focusIs('input Имя пользователя');
  assert.deepEqual(await alerts(), []);
  assert.deepEqual(await ties('Имя пользователя', 'Пароль'), [
    ['false', null],
    ['false', null],
    [null, null],
  ]);
});

test('a long settings line scrolls inside its block by keyboard, and a reload starts on the heading', async () => {
  platform.state.company.settings = { note: 'очень длинная строка настроек '.repeat(12) };
  await type('admin');
  await press('Tab');
  await type('s3cret-pass');
  await press('Enter');
  await page.getByText('Панель управления').waitFor();
  await focusIs('h1 Orvanta');
  await noViolations('company, with a long settings line');

  await press('Tab');
  await press('Tab');
  await focusIs('pre Сохранённые настройки');
  const settings = page.locator('pre');
  assert.ok(await settings.evaluate((pre) => pre.scrollWidth > pre.clientWidth), 'the settings line is not long enough to scroll');
  for (let i = 0; i < 5; i++) await press('ArrowRight');
  // The block scrolls smoothly: it is given time to move.
  await waitUntil(async () => (await settings.evaluate((pre) => pre.scrollLeft)) > 0, 'the arrow keys scrolling the block');
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true, 'the page scrolls sideways');

  await page.reload();
  await page.getByText('Панель управления').waitFor();
  await focusIs('h1 Orvanta');
});

test('the error view starts on its heading', async () => {
  platform.state.statusMode = 'fail';
  await page.reload();
  await page.getByRole('alert').waitFor();
  await focusIs('h1 Orvanta');
  await noViolations('error');
});
