// The client's flows against the platform API and the root state they change.
// The root view renders the state and renders again on every change; the setup
// and login views keep only their own form state.
import { api, readJson, succeeded, type Administrator, type Company, type Session, type SetupStatus } from './api';
import { messageOf, texts } from './texts';

export type ViewState = 'loading' | 'setup' | 'login' | 'error' | 'company';

export interface ClientState {
  view: ViewState;
  administrator: Administrator | null;
  company: Company | null;
  csrfToken: string;
  error: string;
}

/** The root state with its flows; `onChange` runs after every change of the state. */
export function createModel(onChange: () => void) {
  let state: ClientState = { view: 'loading', administrator: null, company: null, csrfToken: '', error: '' };

  function update(change: Partial<ClientState>) {
    state = { ...state, ...change };
    onChange();
  }

  function keepSession(session: Session) {
    update({ administrator: session.administrator, csrfToken: session.csrf_token });
  }

  return {
    get state() {
      return state;
    },

    /** Start-up load: decides which view the user meets first. Returns its
     * cancel function; a cancelled load changes nothing. */
    load(): () => void {
      let active = true;

      async function run() {
        const status = await readJson<SetupStatus>(await succeeded(api.setupStatus(), texts.platformCheckFailed));
        if (!active) return;
        if (!status.setup_complete) return update({ view: 'setup' });
        const session = await api.session();
        if (!active) return;
        if (!session.ok) return update({ view: 'login' });
        // The company is asked for while the session answer is still being read.
        const [sessionAnswer, companyAnswer] = await Promise.all([readJson<Session>(session), api.company()]);
        if (!companyAnswer.ok) throw new Error(texts.companyLoadFailed);
        if (!active) return;
        keepSession(sessionAnswer);
        update({ company: await readJson<Company>(companyAnswer), view: 'company' });
      }

      run().catch((failure) => {
        if (active) update({ error: messageOf(failure, texts.connectionError), view: 'error' });
      });
      return () => {
        active = false;
      };
    },

    showLogin: () => update({ view: 'login' }),
    clearError: () => update({ error: '' }),

    /** Fails with the message the login view shows; the session is kept even
     * when the company then fails to load. */
    async signIn(username: string, password: string) {
      update({ error: '' });
      keepSession(await readJson<Session>(await succeeded(api.signIn(username, password), texts.wrongCredentials)));
      const company = await readJson<Company>(await succeeded(api.company(), texts.companyLoadFailed));
      update({ company, view: 'company' });
    },

    async signOut() {
      let answer: Response;
      try {
        answer = await api.signOut(state.csrfToken);
      } catch {
        return; // no answer: the session may still be open, so nothing changes
      }
      if (!answer.ok) return update({ error: texts.signOutFailed });
      // A successful sign-out also empties an earlier failure's message, so the
      // login view does not greet the user with a stale one.
      update({ error: '', administrator: null, company: null, csrfToken: '', view: 'login' });
    },
  };
}

/** The setup view's own status request. */
export async function setupStatus(): Promise<SetupStatus> {
  return readJson<SetupStatus>(await succeeded(api.setupStatus(), texts.installationCheckFailed));
}

/** Saves the company and its first administrator; signs no one in. */
export async function setUp(companyName: string, username: string, password: string): Promise<void> {
  await succeeded(
    api.setUp({ company_name: companyName, company_settings: {}, username, password }),
    texts.setupSaveFailed,
  );
}
