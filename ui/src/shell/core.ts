// The command bridge to the shell: window.webkit.messageHandlers.tavli.postMessage({cmd, args})
// returns a promise that the shell settles with the command's result or its error text.

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

// The shell rejects with the error text; WebKit may hand it over wrapped in an Error.
function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.tavli;
  if (!handler) throw 'the shell is not available';
  try {
    return (await handler.postMessage({ cmd, args })) as T;
  } catch (error) {
    throw errorText(error);
  }
}
