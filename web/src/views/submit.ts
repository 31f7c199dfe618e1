import { useEffect, useState } from 'preact/hooks';
import { messageOf } from '../texts';
import { focusOn } from './focus';

/**
 * A form's submit: one at a time (busy), and the failure's message for the
 * view's one alert. A new submit empties the message, so the alert goes while
 * the request runs and every failure, the same one again included, inserts it
 * anew and is announced. After a failure focus goes where `focusAfterFailure`
 * says for its message: the busy button lost it when it was disabled.
 */
export function useSubmit(action: () => Promise<void>, fallback: string, focusAfterFailure: (message: string) => HTMLElement | null) {
  const [busy, setBusy] = useState(false);
  // A new object for every failure, so that a repeated message moves focus again.
  const [failure, setFailure] = useState<{ message: string } | null>(null);

  // Runs once the failure has been drawn, with the button enabled again.
  useEffect(() => {
    if (failure) focusOn(focusAfterFailure(failure.message));
  }, [failure]);

  async function submit(event: Event) {
    event.preventDefault();
    setBusy(true);
    setFailure(null);
    try {
      await action();
    } catch (caught) {
      setFailure({ message: messageOf(caught, fallback) });
    } finally {
      setBusy(false);
    }
  }

  return { busy, error: failure?.message ?? '', submit };
}
