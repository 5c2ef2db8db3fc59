// Standard folders and path joining, resolved by the shell.
import { invoke } from './core';

export function appDataDir(): Promise<string> {
  return invoke<string>('plugin:path|app_data_dir');
}

export function desktopDir(): Promise<string> {
  return invoke<string>('plugin:path|desktop_dir');
}

export function homeDir(): Promise<string> {
  return invoke<string>('plugin:path|home_dir');
}

export function join(...parts: string[]): Promise<string> {
  return invoke<string>('plugin:path|join', { paths: parts });
}
