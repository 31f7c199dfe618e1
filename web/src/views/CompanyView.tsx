import type { Administrator, Company } from '../api';
import { texts } from '../texts';
import { Alert } from './Alert';
import { useFocusOnShow } from './focus';

interface Props {
  administrator: Administrator;
  company: Company;
  /** A failed sign-out's message, shown here so that a press never goes unanswered. */
  error: string;
  onSignOut: () => void;
}

export function CompanyView({ administrator, company, error, onSignOut }: Props) {
  // The view has no field: focus starts on its heading.
  const heading = useFocusOnShow<HTMLHeadingElement>();
  return (
    <main class="panel">
      <header class="header">
        <div>
          <p class="eyebrow">{texts.companyEyebrow}</p>
          <h1 ref={heading}>{texts.product}</h1>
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
        <h3 id="settings-heading">{texts.savedSettings}</h3>
        {/* A long line scrolls the block sideways: it takes focus so that the keys can scroll it. */}
        <pre tabIndex={0} role="region" aria-labelledby="settings-heading">
          {JSON.stringify(company.settings, null, 2)}
        </pre>
      </section>
    </main>
  );
}
