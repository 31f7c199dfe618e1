import { useEffect, useState } from 'preact/hooks';
import type { SetupStatus } from '../api';
import { setUp, setupStatus } from '../model';
import { messageOf, texts } from '../texts';
import { Alert } from './Alert';
import { Field } from './Field';

interface Props {
  /** Must stay the same function for the view's life, or the status is asked again. */
  onComplete: () => void;
}

export function SetupView({ onComplete }: Props) {
  const [status, setStatus] = useState<SetupStatus | null>(null);
  const [companyName, setCompanyName] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  // The view asks for the status itself and lets its answer arrive even after
  // the view is gone: nothing here is cancelled.
  useEffect(() => {
    setupStatus()
      .then((answer) => {
        setStatus(answer);
        if (answer.setup_complete) onComplete();
      })
      .catch((failure) => setError(messageOf(failure, texts.installationError)));
  }, [onComplete]);

  async function submit(event: Event) {
    event.preventDefault();
    setBusy(true);
    setError('');
    try {
      await setUp(companyName, username, password);
      setPassword('');
      onComplete();
    } catch (failure) {
      setError(messageOf(failure, texts.initialSetupError));
    } finally {
      setBusy(false);
    }
  }

  if (status?.setup_complete) return null;

  return (
    <main>
      <h1>{texts.setupTitle}</h1>
      <form onSubmit={submit}>
        <Field label={texts.companyLabel} value={companyName} onInput={setCompanyName} />
        <Field label={texts.administratorNameLabel} autocomplete="username" value={username} onInput={setUsername} />
        <Field
          label={texts.administratorPasswordLabel}
          type="password"
          autocomplete="new-password"
          value={password}
          onInput={setPassword}
        />
        <Alert message={error} />
        <button type="submit" disabled={busy || status === null}>
          {busy ? texts.setupBusy : texts.setupSubmit}
        </button>
      </form>
    </main>
  );
}
