// End-to-end run of the built client in headless Chromium against the fake
// platform: setup, sign-in, company view, sign-out, the error view and the
// narrowest page. Saves a screenshot of each of the five views.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openClient, waitUntil } from './browser.mjs';

const webDir = join(import.meta.dirname, '..');
const screenshotDir = process.env.ORVANTA_SCREENSHOT_DIR || join(webDir, '.screenshots');

let client;
let platform;
let page;

before(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  client = await openClient({ width: 900, height: 640 });
  ({ platform, page } = client);
});

after(() => client?.close());

const main = () => page.locator('main');
/** The rendered text of the view, one entry per non-empty line. */
const lines = async () => (await main().innerText()).split('\n').map((l) => l.trim()).filter(Boolean);
const submit = () => page.locator('button[type=submit]');
const apiCalls = (method, path) => platform.requests.filter((r) => r.method === method && r.path === path);
const shot = (name) => page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: true });

async function statusRequests(count) {
  await waitUntil(() => apiCalls('GET', '/api/v1/setup/status').length === count);
}

test('first run: setup waits for its own status answer, then leads to an empty login view', async () => {
  const releaseLoad = platform.hold('GET /api/v1/setup/status');
  await page.goto(platform.origin);
  await statusRequests(1);
  assert.equal(await main().getAttribute('aria-live'), 'polite');
  assert.equal(await main().innerText(), 'Загрузка Orvanta…');
  await shot('loading');

  const releaseSetup = platform.hold('GET /api/v1/setup/status');
  releaseLoad();
  await statusRequests(2);
  await page.getByRole('heading', { name: 'Первоначальная настройка Orvanta' }).waitFor();
  assert.equal(await submit().isDisabled(), true);
  assert.equal(await submit().evaluate((b) => getComputedStyle(b).opacity), '0.55');
  releaseSetup();
  await page.waitForFunction(() => !document.querySelector('button[type=submit]').disabled);
  assert.equal(await submit().innerText(), 'Настроить');
  assert.equal(apiCalls('GET', '/api/v1/auth/session').length, 0);
  await shot('setup');

  // The browser's own check of the required inputs keeps an empty form back:
  // it puts focus on the first empty one, and no request goes out.
  const focusedLabel = () => page.evaluate(() => document.activeElement.labels?.[0]?.firstChild.textContent);
  await submit().click();
  await waitUntil(async () => (await focusedLabel()) === 'Компания', 'the check stopping at the company input');
  await page.getByLabel('Компания').fill('ООО «Северный ветер»');
  await page.getByLabel('Имя администратора').fill('admin');
  await submit().click();
  await waitUntil(async () => (await focusedLabel()) === 'Пароль администратора', 'the check stopping at the password input');
  assert.equal(apiCalls('POST', '/api/v1/setup/administrator').length, 0);

  await page.getByLabel('Пароль администратора').fill('s3cret-pass');
  await submit().click();
  await page.getByText('Вход администратора').waitFor();
  assert.equal(apiCalls('POST', '/api/v1/setup/administrator').length, 1);
  assert.equal(await page.getByLabel('Имя пользователя').inputValue(), '');
  assert.equal(await page.getByLabel('Пароль', { exact: true }).inputValue(), '');
  assert.equal(apiCalls('GET', '/api/v1/auth/session').length, 0);
  assert.equal(apiCalls('POST', '/api/v1/auth/session').length, 0);
});

test('sign-in: a wrong password keeps the inputs, the right one opens the company view', async () => {
  await page.getByLabel('Имя пользователя').fill('admin');
  await page.getByLabel('Пароль', { exact: true }).fill('wrong');
  await submit().click();
  const alert = page.getByRole('alert');
  await alert.waitFor();
  assert.equal(await alert.innerText(), 'Неверное имя пользователя или пароль.');
  assert.equal(await page.getByLabel('Имя пользователя').inputValue(), 'admin');
  assert.equal(await page.getByLabel('Пароль', { exact: true }).inputValue(), 'wrong');
  await shot('login');

  await page.getByLabel('Пароль', { exact: true }).fill('s3cret-pass');
  await submit().click();
  await page.getByText('Панель управления').waitFor();
  assert.deepEqual(await lines(), [
    'ПАНЕЛЬ УПРАВЛЕНИЯ', // the eyebrow is shown in capitals
    'Orvanta',
    'Выйти',
    'Администратор: admin',
    'Компания',
    'ООО «Северный ветер»',
    'Сохранённые настройки',
    '{}',
  ]);
  await shot('company');
});

test('a reload restores the company view from the session cookie', async () => {
  await page.reload();
  await page.getByText('ООО «Северный ветер»').waitFor();
  assert.equal(await page.getByRole('alert').count(), 0);
});

test('sign-out sends the latest CSRF token and ends the session', async () => {
  await page.getByRole('button', { name: 'Выйти' }).click();
  await page.getByText('Вход администратора').waitFor();
  // The fake platform ends a session only for its own CSRF token.
  const signOuts = apiCalls('DELETE', '/api/v1/auth/session');
  assert.equal(signOuts.length, 1);
  assert.match(signOuts[0].headers['x-csrf-token'], /^[0-9a-f]{32}$/);
  assert.equal(platform.state.sessions.size, 0);
  assert.equal(await page.getByRole('alert').count(), 0);

  await page.reload();
  await page.getByText('Вход администратора').waitFor();
});

test('the page never gets narrower than 320 px', async () => {
  await page.setViewportSize({ width: 200, height: 640 });
  const widths = await page.evaluate(() => ({
    body: document.body.getBoundingClientRect().width,
    document: document.documentElement.scrollWidth,
  }));
  assert.equal(widths.body, 320);
  assert.ok(widths.document >= 320, `document is ${widths.document} px wide`);
  await page.setViewportSize({ width: 900, height: 640 });
});

// What the engine itself says for a status request met this way: the text of a
// failed fetch or of the JSON parser differs between engines.
const engineMessage = () =>
  page.evaluate(() =>
    fetch('/api/v1/setup/status')
      .then((response) => response.json())
      .then(
        () => 'no failure',
        (failure) => failure.message,
      ),
  );

for (const [mode, how, expected] of [
  ['drop', 'gets no answer', engineMessage],
  ['page', 'is answered with a page', engineMessage],
  ['fail', 'fails', async () => 'Не удалось проверить состояние платформы.'],
]) {
  test(`the error view shows the failure's message when the status request ${how}`, async () => {
    platform.state.statusMode = mode;
    await page.reload();
    await page.getByRole('alert').waitFor();
    const message = await expected();
    assert.notEqual(message, 'no failure');
    assert.deepEqual(await lines(), ['Orvanta', message]);
    if (mode === 'fail') await shot('error');
  });
}
