// The file system through the shell, limited to paths under the user's home by the
// capability. Failures reject with the system's text, e.g. "No such file or directory (os error 2)".
import { invoke } from './core';

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', { path });
}

// Creates one folder; fails when its parent is missing.
export async function mkdir(path: string): Promise<void> {
  await invoke('plugin:fs|mkdir', { path });
}

// Writes the text as UTF-8, creating the file or replacing its content.
export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke('plugin:fs|write_text_file', { path, contents });
}

export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

// The shell answers the bytes in Base64.
export async function readFile(path: string): Promise<Uint8Array> {
  const base64 = await invoke<string>('plugin:fs|read_file', { path });
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}
