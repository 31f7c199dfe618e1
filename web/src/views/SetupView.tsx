import { useEffect, useRef, useState } from 'preact/hooks';
import type { SetupStatus } from '../api';
import { setUp, setupStatus } from '../model';
import { messageOf, texts } from '../texts';
import { Alert, alertId } from './Alert';
import { Field } from './Field';
import { useFocusOnShow } from './focus';
import { useSubmit } from './submit';

interface Props {
  /** Must stay the same function for the view's life, or the status is asked again. */
  onComplete: () => void;
}

export function SetupView({ onComplete }: Props) {
  const [status, setStatus] = useState<SetupStatus | null>(null);
  const [statusError, setStatusError] = useState('');
  const [companyName, setCompanyName] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const companyInput = useFocusOnShow<HTMLInputElement>();
  const button = useRef<HTMLButtonElement>(null);
  // A failed setup is the server's, not an input's: it is retried from the button.
  const { busy, error, submit } = useSubmit(
    async () => {
      await setUp(companyName, username, password);
      setPassword('');
      onComplete();
    },
    texts.initialSetupError,
    () => button.current,
  );

  // The view asks for the status itself and lets its answer arrive even after
  // the view is gone: nothing here is cancelled.
  useEffect(() => {
    setupStatus()
      .then((answer) => {
        setStatus(answer);
        if (answer.setup_complete) onComplete();
      })
      .catch((failure) => setStatusError(messageOf(failure, texts.installationError)));
  }, [onComplete]);

  if (status?.setup_complete) return null;

  // A failed status request leaves the button disabled, so no submit error can stand beside it.
  const message = error || statusError;
  return (
    <main>
      <h1>{texts.setupTitle}</h1>
      <form onSubmit={submit}>
        <Field
          label={texts.companyLabel}
          autocomplete="organization"
          value={companyName}
          onInput={setCompanyName}
          inputRef={companyInput}
        />
        <Field label={texts.administratorNameLabel} autocomplete="username" value={username} onInput={setUsername} />
        <Field
          label={texts.administratorPasswordLabel}
          type="password"
          autocomplete="new-password"
          value={password}
          onInput={setPassword}
        />
        <Alert message={message} />
        <button
          ref={button}
          type="submit"
          disabled={busy || status === null}
          aria-describedby={message ? alertId : undefined}
        >
          {busy ? texts.setupBusy : texts.setupSubmit}
        </button>
      </form>
    </main>
  );
}
