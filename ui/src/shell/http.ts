// HTTP through the shell (libcurl in the backend), limited by the capability's address
// scope. Answers a standard Response; refusals and transport failures reject with the
// shell's error text, and an aborted request with "Request canceled".
import { invoke } from './core';

export interface FetchInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
  signal?: AbortSignal;
}

interface FetchReply {
  status: number;
  statusText: string;
  headers: [string, string][];
  body: string;
}

const CANCELED = 'Request canceled';
let nextId = 1;

// Statuses whose Response may carry no body.
function isNullBodyStatus(status: number): boolean {
  return status === 101 || status === 204 || status === 205 || status === 304;
}

export async function fetch(url: string, init: FetchInit = {}): Promise<Response> {
  const { signal } = init;
  if (signal?.aborted) throw CANCELED;
  const id = nextId++;
  const cancel = () => {
    invoke('plugin:http|fetch_cancel', { id }).catch(() => undefined);
  };
  signal?.addEventListener('abort', cancel, { once: true });
  try {
    const reply = await invoke<FetchReply>('plugin:http|fetch', {
      id,
      url,
      method: init.method ?? 'GET',
      headers: init.headers ?? {},
      body: init.body ?? null,
    });
    return new Response(isNullBodyStatus(reply.status) ? null : reply.body, {
      status: reply.status,
      statusText: reply.statusText,
      headers: reply.headers,
    });
  } finally {
    signal?.removeEventListener('abort', cancel);
  }
}
