// The built client in headless Chromium as a low-vision or screen-reader user
// meets it, in every view: axe-core's verdict in the default colours and in
// forced colours, no page wider than the window at 800 and at 320 px with
// unbreakable names, the fields' invalid state in the accessibility tree, the
// buttons' border in forced colours and the contrast of the focus ring.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { noAxeViolations, openClient, waitUntil } from './browser.mjs';

// Names that have no place to break: a 300-letter company and an address-like user name.
const longCompany = 'Ромашка'.repeat(43).slice(0, 300);
const longUsername = 'konstantin.konstantinopolsky.rozhdestvensky@filial.severny-veter.example.ru';
const password = 's3cret-pass';

let client;
let platform;
let page;
let cdp;

before(async () => {
  client = await openClient({ width: 800, height: 600 });
  ({ platform, page } = client);
  cdp = await page.context().newCDPSession(page);
});

after(() => client?.close());

const submit = () => page.locator('button[type=submit]');

/** At 800 × 600 and at 320 px wide, the page never scrolls sideways. */
async function fitsTheWindow(view) {
  for (const width of [800, 320]) {
    await page.setViewportSize({ width, height: 600 });
    await waitUntil(async () => (await page.evaluate(() => innerWidth)) === width, `the window at ${width} px`);
    const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(scrollWidth <= width, `the ${view} view is ${scrollWidth} px wide in a ${width} px window`);
  }
  await page.setViewportSize({ width: 800, height: 600 });
}

/** axe-core in the default colours and in forced colours. In forced colours
 * the browser paints every text with the system's colours, which axe-core
 * does not know: it measures the author's colours. Its contrast rule is left
 * out there, and the forced colours themselves are checked in their own test. */
async function noViolations(view, unchecked = []) {
  await noAxeViolations(page, `the ${view} view`, unchecked);
  await page.emulateMedia({ forcedColors: 'active' });
  try {
    await noAxeViolations(page, `the ${view} view in forced colours`, [...unchecked, 'color-contrast']);
  } finally {
    await page.emulateMedia({ forcedColors: 'none' });
  }
}

/** Each text field of the page as the accessibility tree has it: its name and its invalid state. */
async function invalidStates() {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  return nodes
    .filter((node) => node.role?.value === 'textbox' && !node.ignored)
    .map((node) => [node.name?.value, node.properties?.find((p) => p.name === 'invalid')?.value.value ?? null]);
}

async function showSetup() {
  const release = platform.hold('GET /api/v1/setup/status');
  await page.goto(platform.origin);
  await page.getByText('Загрузка Orvanta…').waitFor();
  // A bare line of text by design: no level-one heading to ask for.
  await noViolations('loading', ['page-has-heading-one']);
  await fitsTheWindow('loading');
  release();
  await page.getByRole('heading', { name: 'Первоначальная настройка Orvanta' }).waitFor();
  await page.waitForFunction(() => !document.querySelector('button[type=submit]').disabled);
}

test('every view passes axe-core and fits the window with unbreakable names; no untouched field is called invalid', async () => {
  await showSetup();
  assert.deepEqual(await invalidStates(), [
    ['Компания', 'false'],
    ['Имя администратора', 'false'],
    ['Пароль администратора', 'false'],
  ]);
  await noViolations('setup');
  await fitsTheWindow('setup');

  platform.state.failSetUp = true;
  await page.getByLabel('Компания').fill(longCompany);
  await page.getByLabel('Имя администратора').fill(longUsername);
  await page.getByLabel('Пароль администратора').fill(password);
  await submit().click();
  await page.getByRole('alert').waitFor();
  await noViolations('setup, after a failure');
  await fitsTheWindow('setup, after a failure');
  platform.state.failSetUp = false;
  await submit().click();

  await page.getByText('Вход администратора').waitFor();
  assert.deepEqual(await invalidStates(), [
    ['Имя пользователя', 'false'],
    ['Пароль', 'false'],
  ]);
  await noViolations('login');
  await fitsTheWindow('login');
  await page.getByLabel('Имя пользователя').fill(longUsername);
  await page.getByLabel('Пароль', { exact: true }).fill('wrong');
  await submit().click();
  await page.getByRole('alert').waitFor();
  // The tree follows the page a moment later.
  await waitUntil(async () => (await invalidStates()).every(([, state]) => state === 'true'), 'both login fields marked invalid');
  assert.equal((await invalidStates()).length, 2);
  await noViolations('login, after a refusal');
  await fitsTheWindow('login, after a refusal');

  await page.getByLabel('Пароль', { exact: true }).fill(password);
  await submit().click();
  await page.getByText(longCompany).waitFor();
  assert.equal(await page.locator('strong').innerText(), longUsername);
  await noViolations('company');
  await fitsTheWindow('company');

  // A long settings line still scrolls inside its block, not the page.
  platform.state.company.settings = { note: 'длиннаястроканастроекбезпробелов'.repeat(20) };
  await page.reload();
  await page.getByText(longCompany).waitFor();
  assert.ok(await page.locator('pre').evaluate((pre) => pre.scrollWidth > pre.clientWidth), 'the settings line does not scroll');
  await fitsTheWindow('company, with a long settings line');

  platform.state.statusMode = 'fail';
  await page.reload();
  await page.getByRole('alert').waitFor();
  await noViolations('error');
  await fitsTheWindow('error');
  platform.state.statusMode = 'answer';
});

test('in forced colours every button keeps a border, and a disabled one looks different', async () => {
  await page.emulateMedia({ forcedColors: 'active' });
  try {
    const border = (locator) =>
      locator.evaluate((button) => {
        const style = getComputedStyle(button);
        return { width: parseFloat(style.borderTopWidth), style: style.borderTopStyle, colour: style.borderTopColor, text: style.color };
      });

    // The setup button, disabled while the view's own status is on its way, then enabled.
    platform.state.setUp = false;
    const statusRequests = () => platform.requests.filter((r) => r.path === '/api/v1/setup/status').length;
    const sent = statusRequests();
    const releaseLoad = platform.hold('GET /api/v1/setup/status');
    await page.reload();
    await waitUntil(() => statusRequests() === sent + 1, 'the start-up status request');
    const releaseSetup = platform.hold('GET /api/v1/setup/status');
    releaseLoad();
    await page.getByRole('heading', { name: 'Первоначальная настройка Orvanta' }).waitFor();
    const disabled = await border(submit());
    releaseSetup();
    await page.waitForFunction(() => !document.querySelector('button[type=submit]').disabled);
    const enabled = await border(submit());
    platform.state.setUp = true;
    platform.state.sessions.clear();
    for (const seen of [enabled, disabled]) {
      assert.ok(seen.width >= 1 && seen.style === 'solid', `a button without a border: ${JSON.stringify(seen)}`);
    }
    assert.notEqual(disabled.colour, enabled.colour, 'the disabled border looks like the enabled one');
    assert.notEqual(disabled.text, enabled.text, 'the disabled label looks like the enabled one');

    await page.reload();
    await page.getByText('Вход администратора').waitFor();
    const signIn = await border(submit());
    assert.ok(signIn.width >= 1 && signIn.style === 'solid', `«Войти» without a border: ${JSON.stringify(signIn)}`);
    await page.getByLabel('Имя пользователя').fill(longUsername);
    await page.getByLabel('Пароль', { exact: true }).fill(password);
    await submit().click();
    const signOut = await border(page.getByRole('button', { name: 'Выйти' }));
    assert.ok(signOut.width >= 1 && signOut.style === 'solid', `«Выйти» without a border: ${JSON.stringify(signOut)}`);
  } finally {
    await page.emulateMedia({ forcedColors: 'none' });
  }
});

/** WCAG's contrast ratio of two `rgb()` colours. */
function contrast(a, b) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((value) => {
      const c = Number(value) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

test('the focus ring stands out against white, the page and the blue button on every focusable element', async () => {
  const white = 'rgb(255, 255, 255)';
  const pageBackground = 'rgb(245, 247, 251)';
  /** The focused element's ring: the outline, the halo inside it, and the element's own background. */
  const ring = () =>
    page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return {
        element: element.tagName.toLowerCase(),
        visible: element.matches(':focus-visible'),
        outline: [style.outlineStyle, parseFloat(style.outlineWidth), style.outlineColor],
        halo: style.boxShadow.match(/rgba?\([^)]*\)/)?.[0] ?? null,
        background: style.backgroundColor,
      };
    });

  async function checkRing(what) {
    const seen = await ring();
    assert.ok(seen.visible, `${what} is focused without a visible focus`);
    const [style, width, colour] = seen.outline;
    assert.ok(style === 'solid' && width >= 2, `${what}: outline ${seen.outline}`);
    assert.ok(seen.halo, `${what}: no halo inside the ring`);
    assert.ok(contrast(colour, seen.halo) >= 3, `${what}: ring and halo at ${contrast(colour, seen.halo).toFixed(2)}:1`);
    const surroundings = [white, pageBackground];
    if (!/rgba\(0, 0, 0, 0\)/.test(seen.background)) surroundings.push(seen.background);
    for (const around of surroundings) {
      const best = Math.max(contrast(colour, around), contrast(seen.halo, around));
      assert.ok(best >= 3, `${what}: the ring is ${best.toFixed(2)}:1 against ${around}`);
    }
    return seen.element;
  }

  // Every stop of the Tab order, then the headings that take focus by script.
  await page.reload();
  await page.getByText(longCompany).waitFor();
  await page.keyboard.press('Tab');
  assert.equal(await checkRing('the sign-out button'), 'button');
  await page.keyboard.press('Tab');
  assert.equal(await checkRing('the settings block'), 'pre');
  await page.keyboard.press('Shift+Tab');
  await page.locator('h1').focus();
  assert.equal(await checkRing('the company heading'), 'h1');

  await page.getByRole('button', { name: 'Выйти' }).press('Enter');
  await page.getByText('Вход администратора').waitFor();
  await page.getByLabel('Имя пользователя').fill('x');
  assert.equal(await checkRing('the user name input'), 'input');
  await page.keyboard.press('Tab');
  assert.equal(await checkRing('the password input'), 'input');
  await page.keyboard.press('Tab');
  const primary = await ring();
  assert.equal(primary.background, 'rgb(36, 85, 181)', 'the sign-in button is not the blue one');
  await checkRing('the sign-in button');
});
