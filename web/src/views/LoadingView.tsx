import { texts } from '../texts';

export function LoadingView() {
  return <main aria-live="polite">{texts.loading}</main>;
}
