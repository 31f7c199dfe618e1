import { useRef, useState } from 'preact/hooks';
import { texts } from '../texts';
import { Alert, alertId } from './Alert';
import { Field } from './Field';
import { useFocusOnShow } from './focus';
import { useSubmit } from './submit';

/** Only a refused sign-in is the inputs' fault; any other failure is retried from the button. */
const isRefusal = (message: string) => message === texts.wrongCredentials;

interface Props {
  onSubmit: (username: string, password: string) => Promise<void>;
  error: string;
  onClearError: () => void;
}

export function LoginView({ onSubmit, error, onClearError }: Props) {
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const usernameInput = useFocusOnShow<HTMLInputElement>();
  const button = useRef<HTMLButtonElement>(null);
  const { busy, error: ownError, submit } = useSubmit(
    async () => {
      onClearError();
      await onSubmit(username, password);
      setPassword('');
    },
    texts.signInError,
    (message) => (isRefusal(message) ? usernameInput.current : button.current),
  );
  const refused = isRefusal(ownError);
  const message = ownError || error;

  return (
    <main class="panel narrow">
      <p class="eyebrow">{texts.loginEyebrow}</p>
      <h1>{texts.product}</h1>
      <form onSubmit={submit}>
        <Field
          label={texts.usernameLabel}
          autocomplete="username"
          value={username}
          onInput={setUsername}
          invalid={refused}
          inputRef={usernameInput}
        />
        <Field
          label={texts.passwordLabel}
          type="password"
          autocomplete="current-password"
          value={password}
          onInput={setPassword}
          invalid={refused}
        />
        <Alert message={message} />
        <button
          ref={button}
          type="submit"
          disabled={busy}
          aria-describedby={message && !refused ? alertId : undefined}
        >
          {busy ? texts.loginBusy : texts.loginSubmit}
        </button>
      </form>
    </main>
  );
}
