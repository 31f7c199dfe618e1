import { texts } from '../texts';

export function ErrorView({ error }: { error: string }) {
  return (
    <main>
      <h1>{texts.product}</h1>
      <p role="alert">{error}</p>
    </main>
  );
}
