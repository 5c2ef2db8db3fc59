// Opens a link with the system's default application: mailto:, tel:, http:// and
// https:// links only; anything else is refused by the shell.
import { invoke } from './core';

export async function openUrl(target: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url: target });
}
