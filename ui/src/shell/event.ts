// Events from the shell: it calls window.__tavli_emit(name, payloadJson) and every
// listener of that name receives the parsed payload. 'drag-drop' carries { paths: string[] }.

type Handler = (payload: unknown) => void;

declare global {
  interface Window {
    __tavli_emit?: (event: string, payloadJson: string) => void;
  }
}

const listeners = new Map<string, Set<Handler>>();

function emit(event: string, payloadJson: string): void {
  const handlers = listeners.get(event);
  if (!handlers || handlers.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    payload = payloadJson;
  }
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`[event] ${event}:`, error);
    }
  }
}

export function listen<T>(event: string, handler: (payload: T) => void): () => void {
  if (typeof window !== 'undefined') window.__tavli_emit = emit;
  let handlers = listeners.get(event);
  if (!handlers) listeners.set(event, (handlers = new Set()));
  const entry = handler as Handler;
  handlers.add(entry);
  return () => {
    listeners.get(event)?.delete(entry);
  };
}
