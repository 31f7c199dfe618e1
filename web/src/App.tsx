import { useCallback, useEffect, useState } from 'preact/hooks';
import { api, readJson, succeeded, type Administrator, type Company, type Session, type SetupStatus } from './api';
import { messageOf, texts } from './texts';
import { CompanyView } from './views/CompanyView';
import { ErrorView } from './views/ErrorView';
import { LoadingView } from './views/LoadingView';
import { LoginView } from './views/LoginView';
import { SetupView } from './views/SetupView';

export type ViewState = 'loading' | 'setup' | 'login' | 'error' | 'company';

export function App() {
  const [view, setView] = useState<ViewState>('loading');
  const [administrator, setAdministrator] = useState<Administrator | null>(null);
  const [company, setCompany] = useState<Company | null>(null);
  const [csrfToken, setCsrfToken] = useState('');
  const [error, setError] = useState('');

  // Start-up load: decides which view the user meets first. Its answers are
  // dropped once the root view is gone.
  useEffect(() => {
    let active = true;

    async function load() {
      const status = await readJson<SetupStatus>(
        await succeeded(api.setupStatus(), texts.platformCheckFailed),
      );
      if (!active) return;
      if (!status.setup_complete) {
        setView('setup');
        return;
      }
      const session = await api.session();
      if (!active) return;
      if (!session.ok) {
        setView('login');
        return;
      }
      // The company is asked for while the session answer is still being read.
      const [sessionAnswer, companyAnswer] = await Promise.all([
        readJson<Session>(session),
        api.company(),
      ]);
      if (!companyAnswer.ok) throw new Error(texts.companyLoadFailed);
      if (!active) return;
      setAdministrator(sessionAnswer.administrator);
      setCsrfToken(sessionAnswer.csrf_token);
      setCompany(await readJson<Company>(companyAnswer));
      setView('company');
    }

    load().catch((failure) => {
      if (!active) return;
      setError(messageOf(failure, texts.connectionError));
      setView('error');
    });
    return () => {
      active = false;
    };
  }, []);

  // One function for the root view's whole life, so the setup view asks for
  // its status only once.
  const showLogin = useCallback(() => setView('login'), []);
  const clearError = useCallback(() => setError(''), []);

  const signIn = useCallback(async (username: string, password: string) => {
    setError('');
    const session = await readJson<Session>(
      await succeeded(api.signIn(username, password), texts.wrongCredentials),
    );
    setAdministrator(session.administrator);
    setCsrfToken(session.csrf_token);
    setCompany(await readJson<Company>(await succeeded(api.company(), texts.companyLoadFailed)));
    setView('company');
  }, []);

  async function signOut() {
    let answer: Response;
    try {
      answer = await api.signOut(csrfToken);
    } catch {
      return; // no answer: the session may still be open, so nothing changes
    }
    if (!answer.ok) {
      setError(texts.signOutFailed);
      return;
    }
    // A successful sign-out also empties an earlier failure's message, so the
    // login view does not greet the user with a stale one.
    setError('');
    setAdministrator(null);
    setCompany(null);
    setCsrfToken('');
    setView('login');
  }

  switch (view) {
    case 'loading':
      return <LoadingView />;
    case 'setup':
      return <SetupView onComplete={showLogin} />;
    case 'login':
      return <LoginView onSubmit={signIn} error={error} onClearError={clearError} />;
    case 'error':
      return <ErrorView error={error} />;
    case 'company':
      return administrator && company ? (
        <CompanyView administrator={administrator} company={company} error={error} onSignOut={signOut} />
      ) : null;
  }
}
