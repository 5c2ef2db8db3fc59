/** Local-storage entry that marks the first-run guide as closed once. */
export const WELCOME_FLAG = 'tavli-welcome-shown';

type FlagStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** The guide opens while the flag is absent or empty; any other value, "false" too, keeps it shut. */
export function isWelcomeDue(storage: FlagStorage): boolean {
  return !storage.getItem(WELCOME_FLAG);
}

export function markWelcomeShown(storage: FlagStorage): void {
  storage.setItem(WELCOME_FLAG, 'true');
}
