import { useEffect, useReducer, useState } from 'preact/hooks';
import { createModel } from './model';
import { CompanyView } from './views/CompanyView';
import { ErrorView } from './views/ErrorView';
import { LoadingView } from './views/LoadingView';
import { LoginView } from './views/LoginView';
import { SetupView } from './views/SetupView';

/** The root view: shows the one view the model's state chooses. */
export function App() {
  const [, rerender] = useReducer<number, void>((count) => count + 1, 0);
  // One model for the root view's whole life, so its functions stay the same
  // and the setup view asks for its status only once.
  const [model] = useState(() => createModel(rerender));
  // The start-up load runs once and is cancelled when the root view goes.
  useEffect(() => model.load(), []);

  const { view, administrator, company, error } = model.state;
  switch (view) {
    case 'loading':
      return <LoadingView />;
    case 'setup':
      return <SetupView onComplete={model.showLogin} />;
    case 'login':
      return <LoginView onSubmit={model.signIn} error={error} onClearError={model.clearError} />;
    case 'error':
      return <ErrorView error={error} />;
    case 'company':
      return administrator && company ? (
        <CompanyView administrator={administrator} company={company} error={error} onSignOut={model.signOut} />
      ) : null;
  }
}
