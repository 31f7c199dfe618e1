import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { App } from '../src/App';
import { texts } from '../src/texts';
import { LoginView } from '../src/views/LoginView';
import { type Answer, Reply, deferred, fakePlatform, html, json, page, parserMessage } from './fake-fetch';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const status = '/api/v1/setup/status';
const setupRoute = '/api/v1/setup/administrator';
const session = '/api/v1/auth/session';
const company = '/api/v1/company';

const notSetUp = json(200, { setup_complete: false });
const setUp = json(200, { setup_complete: true });
const acme = { name: 'Acme', settings: { locale: 'ru', limits: { users: 5 } } };
const sessionOf = (username: string, csrf_token: string) => json(200, { administrator: { username }, csrf_token });

const noMessage = new Error('');
const networkFailure = () => new TypeError('Failed to fetch');

function alertText() {
  return screen.queryByRole('alert')?.textContent ?? null;
}

function input(label: string) {
  return screen.getByLabelText(label) as HTMLInputElement;
}

function type(label: string, value: string) {
  fireEvent.input(input(label), { target: { value } });
}

function button(name: string) {
  return screen.getByRole('button', { name }) as HTMLButtonElement;
}

/** How an element is tied to the alert: its aria-invalid and aria-describedby. */
function ties(element: Element) {
  return [element.getAttribute('aria-invalid'), element.getAttribute('aria-describedby')];
}

describe('start-up load', () => {
  it('shows the loading view first', () => {
    fakePlatform({ [`GET ${status}`]: new Promise<Reply>(() => {}) });
    const { container } = render(<App />);
    expect(container.innerHTML).toBe('<main aria-live="polite">Загрузка Orvanta…</main>');
  });

  it.each([
    ['false', { setup_complete: false }],
    ['missing', {}],
  ])('goes to the setup view when setup_complete is %s, without a session request', async (_, answer) => {
    const platform = fakePlatform({ [`GET ${status}`]: json(200, answer) });
    render(<App />);
    await screen.findByText(texts.setupTitle);
    await waitFor(() => expect(platform.routes()).toEqual([`GET ${status}`, `GET ${status}`]));
  });

  it.each([401, 403, 500])('goes to the login view without a message when the session answer is %i', async (code) => {
    const platform = fakePlatform({ [`GET ${status}`]: setUp, [`GET ${session}`]: json(code, { error: 'x' }) });
    render(<App />);
    await screen.findByText(texts.loginEyebrow);
    expect(alertText()).toBeNull();
    expect(platform.routes()).toEqual([`GET ${status}`, `GET ${session}`]);
  });

  it('shows the company view from the session and company answers', async () => {
    const platform = fakePlatform({
      [`GET ${status}`]: setUp,
      [`GET ${session}`]: sessionOf('admin', 'token-1'),
      [`GET ${company}`]: json(200, acme),
    });
    const { container } = render(<App />);
    await screen.findByText('Acme');
    expect(platform.routes()).toEqual([`GET ${status}`, `GET ${session}`, `GET ${company}`]);
    // The view has no field, so its heading is made focusable and takes focus.
    await waitFor(() => expect(document.activeElement).toBe(container.querySelector('h1')));
    expect(container.innerHTML).toBe(
      '<main class="panel"><header class="header"><div><p class="eyebrow">Панель управления</p><h1 tabindex="-1">Orvanta</h1></div>' +
        '<button class="secondary">Выйти</button></header>' +
        '<p>Администратор: <strong>admin</strong></p>' +
        '<section aria-labelledby="company-heading"><h2 id="company-heading">Компания</h2>' +
        '<p class="company-name">Acme</p><h3 id="settings-heading">Сохранённые настройки</h3>' +
        `<pre tabindex="0" role="region" aria-labelledby="settings-heading">${JSON.stringify(acme.settings, null, 2)}</pre>` +
        '</section></main>',
    );
  });

  it.each([
    [
      'setup',
      { setup_complete: false },
      '<main><h1>Первоначальная настройка Orvanta</h1><form>' +
        '<label>Компания<input required="" autocomplete="organization" aria-invalid="false"></label>' +
        '<label>Имя администратора<input required="" autocomplete="username" aria-invalid="false"></label>' +
        '<label>Пароль администратора<input required="" type="password" autocomplete="new-password" aria-invalid="false"></label>' +
        '<button type="submit">Настроить</button></form></main>',
    ],
    [
      'login',
      { setup_complete: true },
      '<main class="panel narrow"><p class="eyebrow">Вход администратора</p><h1>Orvanta</h1><form>' +
        '<label>Имя пользователя<input required="" autocomplete="username" aria-invalid="false"></label>' +
        '<label>Пароль<input required="" type="password" autocomplete="current-password" aria-invalid="false"></label>' +
        '<button type="submit">Войти</button></form></main>',
    ],
  ])('renders the %s view with exactly its elements, focus in its first field', async (_, answer, markup) => {
    fakePlatform({ [`GET ${status}`]: json(200, answer), [`GET ${session}`]: json(401, {}) });
    const { container } = render(<App />);
    await waitFor(() => expect(container.innerHTML).toBe(markup));
    await waitFor(() => expect(document.activeElement).toBe(container.querySelector('input')));
  });

  it('shows {} for empty settings', async () => {
    fakePlatform({
      [`GET ${status}`]: setUp,
      [`GET ${session}`]: sessionOf('admin', 't'),
      [`GET ${company}`]: json(200, { name: 'Acme', settings: {} }),
    });
    render(<App />);
    expect((await screen.findByText('{}')).tagName).toBe('PRE');
  });

  it('asks for the company as soon as the session status is known, before its body is read', async () => {
    const body = deferred<string>();
    // A session answer whose status is known at once and whose body comes later.
    const slowSession = new (class extends Reply {
      response() {
        const stream = new ReadableStream<Uint8Array>({
          async start(controller) {
            controller.enqueue(new TextEncoder().encode(await body.promise));
            controller.close();
          },
        });
        return new Response(stream, { status: this.status });
      }
    })(200, '', 'application/json');
    const platform = fakePlatform({
      [`GET ${status}`]: setUp,
      [`GET ${session}`]: slowSession,
      [`GET ${company}`]: json(200, acme),
    });
    render(<App />);
    await waitFor(() => expect(platform.routes()).toContain(`GET ${company}`));
    expect(screen.queryByText('Acme')).toBeNull();
    body.resolve(JSON.stringify({ administrator: { username: 'admin' }, csrf_token: 't' }));
    await screen.findByText('Acme');
  });

  it.each([
    ['the status request fails', { [`GET ${status}`]: json(503, {}) }, texts.platformCheckFailed],
    ['the status request gets no answer', { [`GET ${status}`]: networkFailure() }, 'Failed to fetch'],
    ['the status answer is a page', { [`GET ${status}`]: html() }, parserMessage(page)],
    ['a failure carries no message', { [`GET ${status}`]: noMessage }, texts.connectionError],
    [
      'the session request gets no answer',
      { [`GET ${status}`]: setUp, [`GET ${session}`]: networkFailure() },
      'Failed to fetch',
    ],
    [
      'the session answer is a page',
      { [`GET ${status}`]: setUp, [`GET ${session}`]: html(), [`GET ${company}`]: json(200, acme) },
      parserMessage(page),
    ],
    [
      'the company request fails after a session answer',
      { [`GET ${status}`]: setUp, [`GET ${session}`]: sessionOf('admin', 't'), [`GET ${company}`]: json(500, {}) },
      texts.companyLoadFailed,
    ],
    [
      'the company answer is a page',
      { [`GET ${status}`]: setUp, [`GET ${session}`]: sessionOf('admin', 't'), [`GET ${company}`]: html() },
      parserMessage(page),
    ],
  ])('shows the error view when %s', async (_, routes, message) => {
    fakePlatform(routes);
    const { container } = render(<App />);
    await waitFor(() => expect(alertText()).toBe(message));
    const escaped = message.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    await waitFor(() => expect(document.activeElement).toBe(container.querySelector('h1')));
    expect(container.innerHTML).toBe(`<main><h1 tabindex="-1">Orvanta</h1><p role="alert">${escaped}</p></main>`);
  });

  it.each([
    ['the status answer', `GET ${status}`, [`GET ${status}`]],
    ['the session answer', `GET ${session}`, [`GET ${status}`, `GET ${session}`]],
  ])('stops when the root view is removed while waiting for %s', async (_, route, expected) => {
    const answer = deferred<Reply>();
    const platform = fakePlatform({
      [`GET ${status}`]: setUp,
      [`GET ${session}`]: sessionOf('admin', 't'),
      [`GET ${company}`]: json(200, acme),
      [route]: answer.promise,
    });
    const errors = vi.spyOn(console, 'error');
    const { unmount } = render(<App />);
    await waitFor(() => expect(platform.routes()).toEqual(expected));
    unmount();
    answer.resolve(route === `GET ${status}` ? setUp : sessionOf('admin', 't'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(platform.routes()).toEqual(expected);
    expect(errors).not.toHaveBeenCalled();
  });
});

describe('requests', () => {
  it('sends exactly the stated methods, headers and bodies', async () => {
    const platform = fakePlatform({
      [`GET ${status}`]: [notSetUp, notSetUp, setUp],
      [`POST ${setupRoute}`]: json(201, {}),
      [`POST ${session}`]: sessionOf('admin', 'token-2'),
      [`GET ${company}`]: json(200, acme),
      [`DELETE ${session}`]: json(204, null),
    });
    render(<App />);
    await waitFor(() => expect(button(texts.setupSubmit).disabled).toBe(false));
    type(texts.companyLabel, 'Acme');
    type(texts.administratorNameLabel, 'admin');
    type(texts.administratorPasswordLabel, 'secret 1');
    fireEvent.click(button(texts.setupSubmit));
    await screen.findByText(texts.loginEyebrow);
    type(texts.usernameLabel, 'admin');
    type(texts.passwordLabel, 'secret 1');
    fireEvent.click(button(texts.loginSubmit));
    fireEvent.click(await screen.findByText(texts.signOut));
    await screen.findByText(texts.loginEyebrow);

    const get = { credentials: 'same-origin' };
    const postJson = (body: string) => ({
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
      credentials: 'same-origin',
    });
    expect(platform.sent).toEqual([
      { route: `GET ${status}`, init: get },
      { route: `GET ${status}`, init: get },
      {
        route: `POST ${setupRoute}`,
        init: postJson('{"company_name":"Acme","company_settings":{},"username":"admin","password":"secret 1"}'),
      },
      { route: `POST ${session}`, init: postJson('{"username":"admin","password":"secret 1"}') },
      { route: `GET ${company}`, init: get },
      {
        route: `DELETE ${session}`,
        init: { method: 'DELETE', headers: { 'X-CSRF-Token': 'token-2' }, credentials: 'same-origin' },
      },
    ]);
  });
});

describe('setup view', () => {
  it('keeps its submit disabled until its own status answer arrives', async () => {
    const second = deferred<Reply>();
    const platform = fakePlatform({ [`GET ${status}`]: [notSetUp, second.promise] });
    render(<App />);
    await screen.findByText(texts.setupTitle);
    type(texts.companyLabel, 'Acme');
    expect(button(texts.setupSubmit).disabled).toBe(true);
    second.resolve(json(200, { setup_complete: false }));
    await waitFor(() => expect(button(texts.setupSubmit).disabled).toBe(false));
    expect(platform.routes()).toEqual([`GET ${status}`, `GET ${status}`]);
    expect(alertText()).toBeNull();
  });

  it.each([
    ['fails', json(500, {}), texts.installationCheckFailed],
    ['gets no answer', networkFailure(), 'Failed to fetch'],
    ['is a page', html(), parserMessage(page)],
    ['fails without a message', noMessage, texts.installationError],
  ])('shows the alert and stays disabled when its status request %s', async (_, answer, message) => {
    fakePlatform({ [`GET ${status}`]: [notSetUp, answer] });
    render(<App />);
    await waitFor(() => expect(alertText()).toBe(message));
    expect(button(texts.setupSubmit).disabled).toBe(true);
  });

  it('switches to the login view when its status answer says the setup is complete', async () => {
    const platform = fakePlatform({ [`GET ${status}`]: [notSetUp, setUp] });
    render(<App />);
    await screen.findByText(texts.loginEyebrow);
    expect(platform.routes()).toEqual([`GET ${status}`, `GET ${status}`]);
  });

  it('blocks a submit with an empty required input', async () => {
    const platform = fakePlatform({ [`GET ${status}`]: notSetUp });
    render(<App />);
    await waitFor(() => expect(button(texts.setupSubmit).disabled).toBe(false));
    type(texts.companyLabel, 'Acme');
    type(texts.administratorNameLabel, 'admin');
    fireEvent.click(button(texts.setupSubmit));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(platform.routes()).toEqual([`GET ${status}`, `GET ${status}`]);
  });

  it('leads to an empty login view without opening a session', async () => {
    const saved = deferred<Reply>();
    const platform = fakePlatform({ [`GET ${status}`]: notSetUp, [`POST ${setupRoute}`]: saved.promise });
    render(<App />);
    await waitFor(() => expect(button(texts.setupSubmit).disabled).toBe(false));
    type(texts.companyLabel, 'Acme');
    type(texts.administratorNameLabel, 'admin');
    type(texts.administratorPasswordLabel, 'secret');
    fireEvent.click(button(texts.setupSubmit));
    const busy = await screen.findByRole('button', { name: texts.setupBusy });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    saved.resolve(json(201, {}));
    await screen.findByText(texts.loginEyebrow);
    expect(input(texts.usernameLabel).value).toBe('');
    expect(input(texts.passwordLabel).value).toBe('');
    expect(alertText()).toBeNull();
    expect(platform.routes()).not.toContain(`GET ${session}`);
    expect(platform.routes()).not.toContain(`POST ${session}`);
  });

  it.each([
    ['fails', json(409, {}), texts.setupSaveFailed],
    ['gets no answer', networkFailure(), 'Failed to fetch'],
    ['fails without a message', noMessage, texts.initialSetupError],
  ])('keeps the inputs and puts focus on the button when the setup request %s', async (_, answer, message) => {
    fakePlatform({ [`GET ${status}`]: notSetUp, [`POST ${setupRoute}`]: answer });
    render(<App />);
    await waitFor(() => expect(button(texts.setupSubmit).disabled).toBe(false));
    type(texts.companyLabel, 'Acme');
    type(texts.administratorNameLabel, 'admin');
    type(texts.administratorPasswordLabel, 'secret');
    fireEvent.click(button(texts.setupSubmit));
    await waitFor(() => expect(alertText()).toBe(message));
    const fields = [texts.companyLabel, texts.administratorNameLabel, texts.administratorPasswordLabel].map(input);
    expect(fields.map((field) => field.value)).toEqual(['Acme', 'admin', 'secret']);
    expect(button(texts.setupSubmit).disabled).toBe(false);
    // No input is at fault: the button, described by the alert, is where to try again.
    await waitFor(() => expect(document.activeElement).toBe(button(texts.setupSubmit)));
    expect([...fields, button(texts.setupSubmit)].map(ties)).toEqual([
      ['false', null],
      ['false', null],
      ['false', null],
      [null, 'alert'],
    ]);
  });
});

describe('sign-in', () => {
  function loginPlatform(routes: Record<string, Answer | Answer[]>) {
    return fakePlatform({ [`GET ${status}`]: setUp, [`GET ${session}`]: json(401, {}), ...routes });
  }

  async function signIn(username: string, password: string) {
    await screen.findByText(texts.loginEyebrow);
    type(texts.usernameLabel, username);
    type(texts.passwordLabel, password);
    // Sent from the password field, so that where focus ends up is the view's doing.
    input(texts.passwordLabel).focus();
    fireEvent.click(button(texts.loginSubmit));
  }

  it('shows the company view after the session and company answers', async () => {
    const platform = loginPlatform({ [`POST ${session}`]: sessionOf('admin', 't'), [`GET ${company}`]: json(200, acme) });
    render(<App />);
    await signIn('admin', 'secret');
    await screen.findByText('Acme');
    expect(platform.routes().slice(2)).toEqual([`POST ${session}`, `GET ${company}`]);
  });

  const refused = [
    ['true', 'alert'],
    ['true', 'alert'],
    [null, null],
  ];
  const notRefused = [
    ['false', null],
    ['false', null],
    [null, 'alert'],
  ];

  // A refusal is the inputs' fault: they are marked and focus goes to the
  // first; any other failure leaves them alone and sends focus to the button.
  it.each([
    ['the sign-in request fails', { [`POST ${session}`]: json(401, {}) }, texts.wrongCredentials, refused],
    [
      'the company request fails',
      { [`POST ${session}`]: sessionOf('admin', 't'), [`GET ${company}`]: json(500, {}) },
      texts.companyLoadFailed,
      notRefused,
    ],
    ['the sign-in request gets no answer', { [`POST ${session}`]: networkFailure() }, 'Failed to fetch', notRefused],
    ['the session answer is a page', { [`POST ${session}`]: html() }, parserMessage(page), notRefused],
    ['the failure carries no message', { [`POST ${session}`]: noMessage }, texts.signInError, notRefused],
  ])('stays in the login view with the inputs kept when %s', async (_, routes, message, expectedTies) => {
    loginPlatform(routes);
    render(<App />);
    await signIn('admin', 'wrong');
    await waitFor(() => expect(alertText()).toBe(message));
    expect(input(texts.usernameLabel).value).toBe('admin');
    expect(input(texts.passwordLabel).value).toBe('wrong');
    expect(button(texts.loginSubmit).disabled).toBe(false);
    const [username, password, submit] = [input(texts.usernameLabel), input(texts.passwordLabel), button(texts.loginSubmit)];
    expect([username, password, submit].map(ties)).toEqual(expectedTies);
    await waitFor(() => expect(document.activeElement).toBe(expectedTies === refused ? username : submit));
  });
  // Each submit empties the alert while its request runs, so the same refusal
  // again inserts a new alert, which a screen reader announces again.
  it.each([
    ['sign-in', texts.loginSubmit, texts.wrongCredentials],
    ['setup', texts.setupSubmit, texts.setupSaveFailed],
  ])('takes the alert away during a repeated %s and inserts a new one for the same failure', async (flow, name, message) => {
    const second = deferred<Reply>();
    const failed = json(flow === 'setup' ? 500 : 401, {});
    if (flow === 'setup') {
      fakePlatform({ [`GET ${status}`]: notSetUp, [`POST ${setupRoute}`]: [failed, second.promise] });
      render(<App />);
      await waitFor(() => expect(button(name).disabled).toBe(false));
      type(texts.companyLabel, 'Acme');
      type(texts.administratorNameLabel, 'admin');
      type(texts.administratorPasswordLabel, 'secret');
      fireEvent.click(button(name));
    } else {
      loginPlatform({ [`POST ${session}`]: [failed, second.promise] });
      render(<App />);
      await signIn('admin', 'wrong');
    }
    const first = await screen.findByRole('alert');
    expect(first.textContent).toBe(message);
    fireEvent.click(button(name));
    await waitFor(() => expect(alertText()).toBeNull());
    second.resolve(failed);
    const again = await screen.findByRole('alert');
    expect(again.textContent).toBe(message);
    expect(again).not.toBe(first);
  });
});

describe('login view', () => {
  function renderLogin(onSubmit: () => Promise<void>, error = '') {
    const onClearError = vi.fn();
    render(<LoginView onSubmit={onSubmit} error={error} onClearError={onClearError} />);
    return onClearError;
  }

  it('empties only the password after a successful submit, busy meanwhile', async () => {
    const done = deferred<void>();
    const onSubmit = vi.fn(() => done.promise);
    const onClearError = renderLogin(onSubmit);
    type(texts.usernameLabel, 'admin');
    type(texts.passwordLabel, 'secret');
    fireEvent.click(button(texts.loginSubmit));
    expect(onSubmit).toHaveBeenCalledWith('admin', 'secret');
    expect(onClearError).toHaveBeenCalledOnce();
    expect((await screen.findByRole('button', { name: texts.loginBusy }) as HTMLButtonElement).disabled).toBe(true);
    done.resolve();
    await screen.findByRole('button', { name: texts.loginSubmit });
    expect(input(texts.usernameLabel).value).toBe('admin');
    expect(input(texts.passwordLabel).value).toBe('');
  });

  it.each([
    ['no message at all', '', undefined, null],
    ['the root error', 'root failure', undefined, 'root failure'],
    ['its own error over the root error', 'root failure', new Error('own failure'), 'own failure'],
  ])('shows %s', async (_, error, failure, expected) => {
    renderLogin(() => (failure ? Promise.reject(failure) : Promise.resolve()), error);
    if (failure) {
      type(texts.usernameLabel, 'admin');
      type(texts.passwordLabel, 'secret');
      fireEvent.click(button(texts.loginSubmit));
      await screen.findByText(failure.message);
    }
    expect(screen.queryAllByRole('alert').map((p) => p.textContent)).toEqual(expected === null ? [] : [expected]);
  });
});

describe('sign-out', () => {
  function signedIn(signOutAnswers: Answer[]) {
    const platform = fakePlatform({
      [`GET ${status}`]: setUp,
      [`GET ${session}`]: sessionOf('admin', 'token-1'),
      [`POST ${session}`]: sessionOf('admin', 'token-2'),
      [`GET ${company}`]: json(200, acme),
      [`DELETE ${session}`]: signOutAnswers,
    });
    render(<App />);
    return platform;
  }

  const signOutTokens = (platform: ReturnType<typeof fakePlatform>) =>
    platform.sent.filter((r) => r.init?.method === 'DELETE').map((r) => r.init?.headers);

  it('sends the token of the latest session answer, from the load and from a sign-in', async () => {
    const platform = signedIn([json(204, null)]);
    fireEvent.click(await screen.findByText(texts.signOut));
    await screen.findByText(texts.loginEyebrow);
    expect(alertText()).toBeNull();
    type(texts.usernameLabel, 'admin');
    type(texts.passwordLabel, 'secret');
    fireEvent.click(button(texts.loginSubmit));
    fireEvent.click(await screen.findByText(texts.signOut));
    await screen.findByText(texts.loginEyebrow);
    expect(signOutTokens(platform)).toEqual([{ 'X-CSRF-Token': 'token-1' }, { 'X-CSRF-Token': 'token-2' }]);
  });

  it('shows a failed sign-out in the company view and clears it on a later success', async () => {
    const platform = signedIn([json(500, {}), json(204, null)]);
    fireEvent.click(await screen.findByText(texts.signOut));
    await waitFor(() => expect(alertText()).toBe(texts.signOutFailed));
    expect(screen.getByText('Acme')).toBeTruthy();
    expect(button(texts.signOut).disabled).toBe(false);
    fireEvent.click(button(texts.signOut));
    await screen.findByText(texts.loginEyebrow);
    expect(alertText()).toBeNull();
    expect(signOutTokens(platform)).toHaveLength(2);
  });

  it('changes nothing when the sign-out gets no answer', async () => {
    const platform = signedIn([networkFailure()]);
    fireEvent.click(await screen.findByText(texts.signOut));
    await waitFor(() => expect(signOutTokens(platform)).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByText('Acme')).toBeTruthy();
    expect(alertText()).toBeNull();
  });
});
