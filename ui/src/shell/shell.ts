// The open-with-default-application plug-in ("shell"): opens a mailto:, tel:, http:// or
// https:// link with the system's default application; anything else is refused by the shell.
import { invoke } from './core';

export async function open(path: string): Promise<void> {
  await invoke('plugin:shell|open', { path });
}
