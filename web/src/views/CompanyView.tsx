import type { Administrator, Company } from '../api';
import { texts } from '../texts';
import { Alert } from './Alert';

interface Props {
  administrator: Administrator;
  company: Company;
  /** A failed sign-out's message, shown here so that a press never goes unanswered. */
  error: string;
  onSignOut: () => void;
}

export function CompanyView({ administrator, company, error, onSignOut }: Props) {
  return (
    <main class="panel">
      <header class="header">
        <div>
          <p class="eyebrow">{texts.companyEyebrow}</p>
          <h1>{texts.product}</h1>
        </div>
        <button class="secondary" onClick={onSignOut}>
          {texts.signOut}
        </button>
      </header>
      <Alert message={error} />
      <p>
        {texts.administrator}
        <strong>{administrator.username}</strong>
      </p>
      <section aria-labelledby="company-heading">
        <h2 id="company-heading">{texts.companyHeading}</h2>
        <p class="company-name">{company.name}</p>
        <h3>{texts.savedSettings}</h3>
        <pre>{JSON.stringify(company.settings, null, 2)}</pre>
      </section>
    </main>
  );
}
