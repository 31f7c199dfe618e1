import { useState } from 'preact/hooks';
import { messageOf, texts } from '../texts';
import { Alert } from './Alert';
import { Field } from './Field';

interface Props {
  onSubmit: (username: string, password: string) => Promise<void>;
  error: string;
  onClearError: () => void;
}

export function LoginView({ onSubmit, error, onClearError }: Props) {
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [ownError, setOwnError] = useState('');

  async function submit(event: Event) {
    event.preventDefault();
    setBusy(true);
    onClearError();
    setOwnError('');
    try {
      await onSubmit(username, password);
      setPassword('');
    } catch (failure) {
      setOwnError(messageOf(failure, texts.signInError));
    } finally {
      setBusy(false);
    }
  }

  return (
    <main class="panel narrow">
      <p class="eyebrow">{texts.loginEyebrow}</p>
      <h1>{texts.product}</h1>
      <form onSubmit={submit}>
        <Field label={texts.usernameLabel} autocomplete="username" value={username} onInput={setUsername} />
        <Field
          label={texts.passwordLabel}
          type="password"
          autocomplete="current-password"
          value={password}
          onInput={setPassword}
        />
        <Alert message={ownError || error} />
        <button type="submit" disabled={busy}>
          {busy ? texts.loginBusy : texts.loginSubmit}
        </button>
      </form>
    </main>
  );
}
