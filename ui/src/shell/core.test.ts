import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from './core';
import { listen } from './event';

function withHandler(postMessage: (message: unknown) => Promise<unknown>) {
  vi.stubGlobal('window', { webkit: { messageHandlers: { tavli: { postMessage } } } });
}

afterEach(() => vi.unstubAllGlobals());

describe('invoke', () => {
  it('posts {cmd, args} and resolves with the answer', async () => {
    const post = vi.fn(async () => ({ size: 7 }));
    withHandler(post);
    await expect(invoke('get_file_metadata', { path: '/a' })).resolves.toEqual({ size: 7 });
    expect(post).toHaveBeenCalledWith({ cmd: 'get_file_metadata', args: { path: '/a' } });
  });

  it('rejects with the error text as a string, unwrapping the Error WebKit gives', async () => {
    for (const thrown of [new Error('Command x not found'), 'Command x not found']) {
      withHandler(async () => Promise.reject(thrown));
      await expect(invoke('x')).rejects.toBe('Command x not found');
    }
  });

  it('rejects when there is no shell', async () => {
    vi.stubGlobal('window', {});
    await expect(invoke('x')).rejects.toBeTypeOf('string');
  });
});

describe('listen', () => {
  it('delivers parsed payloads to the listeners of that event until unlistened', () => {
    vi.stubGlobal('window', {});
    const seen: unknown[] = [];
    const unlisten = listen<{ paths: string[] }>('drag-drop', (p) => seen.push(p));
    listen('other', () => seen.push('wrong'));
    const emit = (window as Window).__tavli_emit!;
    emit('drag-drop', '{"paths":["/a.pdf","/b c.png"]}');
    unlisten();
    emit('drag-drop', '{"paths":[]}');
    expect(seen).toEqual([{ paths: ['/a.pdf', '/b c.png'] }]);
  });
});
