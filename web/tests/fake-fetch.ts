import { vi } from 'vitest';

// A scripted platform at the network boundary: each "METHOD /path" route gives
// its answers in turn (the last one repeats); what was sent is recorded.

/** One scripted answer; a fresh Response is made from it for every request. */
export class Reply {
  constructor(
    readonly status: number,
    readonly text: string,
    readonly type: string,
  ) {}

  response(): Response {
    // 204 and 205 carry no body.
    const body = this.status === 204 || this.status === 205 ? null : this.text;
    return new Response(body, { status: this.status, headers: { 'Content-Type': this.type } });
  }
}

/** A reply, a failure the request rejects with (no answer), or a reply still to come. */
export type Answer = Reply | Error | Promise<Reply>;

export interface SentRequest {
  route: string;
  init: RequestInit | undefined;
}

export function json(status: number, body: unknown): Reply {
  return new Reply(status, JSON.stringify(body), 'application/json');
}

export const page = '<!doctype html><html lang="ru"></html>';

export function html(status = 200): Reply {
  return new Reply(status, page, 'text/html');
}

/** The text the JSON parser gives for a body that is not JSON. */
export function parserMessage(text: string): string {
  try {
    JSON.parse(text);
  } catch (failure) {
    return (failure as Error).message;
  }
  throw new Error('the text parsed');
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function fakePlatform(routes: Record<string, Answer | Answer[]>) {
  const sent: SentRequest[] = [];
  const queues = new Map(Object.entries(routes).map(([route, a]) => [route, Array.isArray(a) ? [...a] : [a]]));
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const route = `${init?.method ?? 'GET'} ${String(input)}`;
    sent.push({ route, init });
    const queue = queues.get(route);
    if (!queue) throw new Error(`unexpected request ${route}`);
    const answer = queue.length > 1 ? queue.shift()! : queue[0];
    if (answer instanceof Error) throw answer;
    return (await answer).response();
  });
  vi.stubGlobal('fetch', fetch);
  return {
    sent,
    routes: () => sent.map((request) => request.route),
  };
}
