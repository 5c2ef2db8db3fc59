// The key-value settings store: a JSON file in the application data directory, kept by
// the shell. One file is one store, however often it is loaded.
import { invoke } from './core';

export interface StoreOptions {
  // true (the default): saved 100 ms after the last change; a number: after that many
  // milliseconds; false: only by save() and when the application exits.
  autoSave?: boolean | number;
  defaults?: Record<string, unknown>;
}

export class Store {
  constructor(private readonly rid: number) {}

  private call<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:store|${operation}`, { rid: this.rid, ...args });
  }

  async get<T>(key: string): Promise<T | undefined> {
    const { exists, value } = await this.call<{ exists: boolean; value: T }>('get', { key });
    return exists ? value : undefined;
  }
  async set(key: string, value: unknown): Promise<void> {
    await this.call('set', { key, value });
  }
  has(key: string): Promise<boolean> {
    return this.call<boolean>('has', { key });
  }
  delete(key: string): Promise<boolean> {
    return this.call<boolean>('delete', { key });
  }
  async clear(): Promise<void> {
    await this.call('clear');
  }
  async reset(): Promise<void> {
    await this.call('reset');
  }
  keys(): Promise<string[]> {
    return this.call<string[]>('keys');
  }
  values<T>(): Promise<T[]> {
    return this.call<T[]>('values');
  }
  entries<T>(): Promise<[string, T][]> {
    return this.call<[string, T][]>('entries');
  }
  length(): Promise<number> {
    return this.call<number>('length');
  }
  async reload(): Promise<void> {
    await this.call('reload');
  }
  async save(): Promise<void> {
    await this.call('save');
  }
}

// path: relative to the application data directory, e.g. 'settings.json'.
export async function load(path: string, options: StoreOptions = {}): Promise<Store> {
  const rid = await invoke<number>('plugin:store|load', { path, options });
  return new Store(rid);
}
