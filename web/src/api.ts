// The platform API: JSON under /api/v1/ on the origin that served the page,
// with the origin's cookies (credentials "same-origin") carrying the session.

export interface SetupStatus {
  setup_complete?: boolean;
}

export interface Administrator {
  username: string;
}

export interface Session {
  administrator: Administrator;
  csrf_token: string;
}

export interface Company {
  name: string;
  settings: unknown;
}

export interface SetupRequest {
  company_name: string;
  company_settings: Record<string, never>;
  username: string;
  password: string;
}

const base = '/api/v1/';

function send(path: string, init?: RequestInit): Promise<Response> {
  return fetch(base + path, { ...init, credentials: 'same-origin' });
}

function postJson(path: string, body: unknown): Promise<Response> {
  return send(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

/** Passes an answer with a 2xx status on; any other status fails with `failure`. */
export async function succeeded(answer: Promise<Response>, failure: string): Promise<Response> {
  const response = await answer;
  if (!response.ok) throw new Error(failure);
  return response;
}

export function readJson<T>(response: Response): Promise<T> {
  return response.json() as Promise<T>;
}

export const api = {
  setupStatus: () => send('setup/status'),
  setUp: (request: SetupRequest) => postJson('setup/administrator', request),
  session: () => send('auth/session'),
  signIn: (username: string, password: string) => postJson('auth/session', { username, password }),
  signOut: (csrfToken: string) =>
    send('auth/session', { method: 'DELETE', headers: { 'X-CSRF-Token': csrfToken } }),
  company: () => send('company'),
};
