/**
 * The text of a failure as the user should see it: an Error's message, or a rejected
 * value as it is (the command bridge and the shell's plug-ins reject with a string).
 */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === 'string' ? e : String(e);
}
