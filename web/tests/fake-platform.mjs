// A small stand-in for the platform server, for the end-to-end run: it serves
// the built client from web/dist and answers the platform API from memory
// (setup state, one administrator, a session cookie and its CSRF token).
import { randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const cookieName = 'orvanta_session';

export async function startFakePlatform(distDir) {
  const state = {
    setUp: false,
    administrator: null, // { username, password }
    company: null, // { name, settings }
    sessions: new Map(), // session id -> CSRF token
    // How status requests are met: 'answer', 'fail' (status 500), 'drop' (the
    // connection is closed without an answer) or 'page' (an HTML page, status 200).
    statusMode: 'answer',
    // While true, setup requests fail as a server in trouble would (status 500).
    failSetUp: false,
  };
  /** Every API request: method, path, headers. */
  const requests = [];
  // Routes ("METHOD /path") whose requests wait until released, each with its waiting requests.
  const held = new Map();

  async function serveFile(path, res) {
    const file = normalize(join(distDir, path === '/' ? 'index.html' : path));
    const inside = file.startsWith(distDir);
    const body = inside ? await readFile(file).catch(() => null) : null;
    if (body) {
      res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } else {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(await readFile(join(distDir, 'index.html')));
    }
  }

  function sessionOf(req) {
    const match = (req.headers.cookie ?? '').match(new RegExp(`(?:^|; )${cookieName}=([0-9a-f]+)`));
    return match && state.sessions.has(match[1]) ? match[1] : null;
  }

  function send(res, status, body, headers = {}) {
    res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
    res.end(body === undefined ? undefined : JSON.stringify(body));
  }

  function openSession(res) {
    const id = randomBytes(16).toString('hex');
    const csrf_token = randomBytes(16).toString('hex');
    state.sessions.set(id, csrf_token);
    send(res, 200, { administrator: { username: state.administrator.username }, csrf_token }, {
      'Set-Cookie': `${cookieName}=${id}; Path=/; HttpOnly; SameSite=Strict`,
    });
  }

  async function readJson(req) {
    let text = '';
    for await (const chunk of req) text += chunk;
    try {
      return JSON.parse(text);
    } catch {
      return null;
    }
  }

  const isText = (value) => typeof value === 'string' && value !== '';

  async function api(req, res, route) {
    const session = sessionOf(req);
    switch (route) {
      case 'GET /api/v1/setup/status':
        if (state.statusMode === 'fail') return send(res, 500, { error: 'unavailable' });
        if (state.statusMode === 'drop') return req.socket.destroy();
        if (state.statusMode === 'page') return serveFile('/', res);
        return send(res, 200, { setup_complete: state.setUp });
      case 'POST /api/v1/setup/administrator': {
        if (state.failSetUp) return send(res, 500, { error: 'unavailable' });
        if (state.setUp) return send(res, 409, { error: 'already set up' });
        const body = await readJson(req);
        if (!body || !isText(body.company_name) || !isText(body.username) || !isText(body.password)) {
          return send(res, 400, { error: 'bad request' });
        }
        state.company = { name: body.company_name, settings: body.company_settings ?? {} };
        state.administrator = { username: body.username, password: body.password };
        state.setUp = true;
        return send(res, 201, {});
      }
      case 'GET /api/v1/auth/session':
        if (!session) return send(res, 401, { error: 'no session' });
        return send(res, 200, { administrator: { username: state.administrator.username }, csrf_token: state.sessions.get(session) });
      case 'POST /api/v1/auth/session': {
        const body = await readJson(req);
        const admin = state.administrator;
        if (!admin || body?.username !== admin.username || body?.password !== admin.password) {
          return send(res, 401, { error: 'wrong credentials' });
        }
        return openSession(res);
      }
      case 'DELETE /api/v1/auth/session':
        if (!session || req.headers['x-csrf-token'] !== state.sessions.get(session)) {
          return send(res, 403, { error: 'forbidden' });
        }
        state.sessions.delete(session);
        res.writeHead(204, { 'Set-Cookie': `${cookieName}=; Path=/; Max-Age=0` });
        return res.end();
      case 'GET /api/v1/company':
        if (!session) return send(res, 401, { error: 'no session' });
        return send(res, 200, state.company);
      default:
        return send(res, 404, { error: 'not found' });
    }
  }

  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://localhost').pathname;
    if (path.startsWith('/api/')) {
      const route = `${req.method} ${path}`;
      requests.push({ method: req.method, path, headers: req.headers });
      const answer = () => api(req, res, route);
      if (held.has(route)) held.get(route).push(answer);
      else answer();
    } else {
      serveFile(decodeURIComponent(path), res);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    state,
    requests,
    /** Holds the requests of a route until the returned function is called. */
    hold(route) {
      const queue = [];
      held.set(route, queue);
      return () => {
        if (held.get(route) === queue) held.delete(route);
        for (const answer of queue) answer();
      };
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
