import { useEffect, useState } from 'preact/hooks';
import { messageOf } from '../texts';
import { focusOn } from './focus';

/**
 * A form's submit: one at a time (busy), and the failure's message for the
 * view's one alert. A new submit leaves the alert standing until its own
 * outcome, so a repeated failure updates that alert instead of inserting
 * another. After a failure focus goes where `focusAfterFailure` says for its
 * message: the busy button lost it when it was disabled.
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
    try {
      await action();
      setFailure(null);
    } catch (caught) {
      setFailure({ message: messageOf(caught, fallback) });
    } finally {
      setBusy(false);
    }
  }

  return { busy, error: failure?.message ?? '', submit };
}
