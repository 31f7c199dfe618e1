import { texts } from '../texts';
import { useFocusOnShow } from './focus';

export function ErrorView({ error }: { error: string }) {
  const heading = useFocusOnShow<HTMLHeadingElement>();
  return (
    <main>
      <h1 ref={heading}>{texts.product}</h1>
      <p role="alert">{error}</p>
    </main>
  );
}
