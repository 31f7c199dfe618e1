// Every text the client shows, in one place.
export const texts = {
  loading: 'Загрузка Orvanta…',
  product: 'Orvanta',

  setupTitle: 'Первоначальная настройка Orvanta',
  companyLabel: 'Компания',
  administratorNameLabel: 'Имя администратора',
  administratorPasswordLabel: 'Пароль администратора',
  // The idle label pairs with the busy one the way "Войти" pairs with "Вход…".
  setupSubmit: 'Настроить',
  setupBusy: 'Настройка…',

  loginEyebrow: 'Вход администратора',
  usernameLabel: 'Имя пользователя',
  passwordLabel: 'Пароль',
  loginSubmit: 'Войти',
  loginBusy: 'Вход…',

  companyEyebrow: 'Панель управления',
  signOut: 'Выйти',
  administrator: 'Администратор: ',
  companyHeading: 'Компания',
  savedSettings: 'Сохранённые настройки',

  platformCheckFailed: 'Не удалось проверить состояние платформы.',
  companyLoadFailed: 'Не удалось загрузить компанию.',
  connectionError: 'Ошибка соединения.',
  installationCheckFailed: 'Не удалось проверить состояние установки.',
  installationError: 'Ошибка установки.',
  setupSaveFailed: 'Не удалось сохранить компанию и администратора.',
  initialSetupError: 'Ошибка первоначальной настройки.',
  wrongCredentials: 'Неверное имя пользователя или пароль.',
  signInError: 'Ошибка входа.',
  signOutFailed: 'Не удалось завершить сессию.',
} as const;

/** The failure's own message, or the fallback when it carries none. */
export function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}
