import { beforeEach, describe, expect, it, vi } from 'vitest';

// A fake backend: settings.json as a map behind the store plug-in, the credential store
// as a map behind the two secret commands. Calls are answered in the order they come.
const fake = vi.hoisted(() => {
  const state = {
    file: new Map<string, unknown>(),
    secrets: new Map<string, string>(),
    calls: [] as string[],
    failOpen: false,
    failSecretWrite: false,
    failSave: false,
    /** settings.json as last written to disk. */
    saved: {} as Record<string, unknown>,
  };
  let chain: Promise<unknown> = Promise.resolve();
  const inOrder = <T>(work: () => T): Promise<Awaited<T>> => {
    const next = chain.then(work);
    chain = next.catch(() => {});
    return next as Promise<Awaited<T>>;
  };
  const store = {
    get: (k: string) => inOrder(() => state.file.get(k)),
    set: (k: string, v: unknown) => inOrder(() => void state.file.set(k, v)),
    has: (k: string) => inOrder(() => state.file.has(k)),
    delete: (k: string) => inOrder(() => state.file.delete(k)),
    save: () =>
      inOrder(() => {
        if (state.failSave) throw 'No space left on device (os error 28)';
        state.saved = Object.fromEntries(state.file);
      }),
  };
  const invoke = (cmd: string, args: { name?: string; value?: string; mailbox?: string }) => {
    state.calls.push(`${cmd} ${args.name ?? args.mailbox}`);
    return inOrder(() => {
      if (cmd === 'db_get_mailbox_processed') return '[]';
      if (cmd === 'read_secret') return state.secrets.get(args.name!) ?? null;
      if (state.failSecretWrite) throw 'keyring locked';
      state.secrets.set(args.name!, args.value!);
      return null;
    });
  };
  const load = vi.fn(async () => {
    if (state.failOpen) throw 'cannot open settings.json';
    return store;
  });
  return { state, invoke, load };
});

vi.mock('../shell/core', () => ({ invoke: fake.invoke }));
vi.mock('../shell/store', () => ({ load: fake.load }));

/** A fresh page: new store module, one new file handle. */
async function freshStore() {
  vi.resetModules();
  return (await import('./settingsStore')).useSettingsStore;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  fake.state.file.clear();
  fake.state.secrets.clear();
  fake.state.calls.length = 0;
  fake.state.failOpen = false;
  fake.state.failSecretWrite = false;
  fake.state.failSave = false;
  fake.state.saved = {};
  fake.load.mockClear();
});

describe('useSettingsStore', () => {
  it('takes the defaults on a first start with no settings file', async () => {
    const store = await freshStore();
    await store.getState().loadSettings();
    expect(store.getState()).toMatchObject({
      apiKey: '',
      textModel: 'glm-4.7-flash',
      visionModel: 'glm-4.6v-flash',
      buyerName: '',
      buyerTaxId: '',
      lastAutoFetchDate: '',
      emailType: 'qq',
      emailAccount: '',
      emailPassword: '',
      initialized: true,
    });
    expect(fake.load).toHaveBeenCalledWith('settings.json', { autoSave: true });
  });

  it('takes stored values as they are, empty text included, and null as the default', async () => {
    fake.state.file.set('emailType', '');
    fake.state.file.set('textModel', null);
    fake.state.file.set('buyerName', '我司');
    fake.state.secrets.set('apiKey', 'sk-stored');
    const store = await freshStore();
    await store.getState().loadSettings();
    expect(store.getState()).toMatchObject({ emailType: '', textModel: 'glm-4.7-flash', buyerName: '我司', apiKey: 'sk-stored' });
  });

  it('moves secrets left in settings.json into the credential store', async () => {
    fake.state.file.set('apiKey', 'sk-old');
    fake.state.file.set('emailPassword', 'pw-old');
    const store = await freshStore();
    await store.getState().loadSettings();
    expect(store.getState()).toMatchObject({ apiKey: 'sk-old', emailPassword: 'pw-old' });
    expect([...fake.state.secrets]).toEqual([
      ['apiKey', 'sk-old'],
      ['emailPassword', 'pw-old'],
    ]);
    expect(fake.state.file.has('apiKey') || fake.state.file.has('emailPassword')).toBe(false);

    fake.state.calls.length = 0;
    const again = await freshStore();
    await again.getState().loadSettings();
    expect(again.getState()).toMatchObject({ apiKey: 'sk-old', emailPassword: 'pw-old' });
    expect(fake.state.calls).toEqual(['read_secret apiKey', 'read_secret emailPassword']);
  });

  it('hands the processed keys to the mailbox an earlier version named, before anything else reads them', async () => {
    fake.state.file.set('processedMailbox', 'qq: Boss@QQ.com ');
    const store = await freshStore();
    await store.getState().loadSettings();
    expect(fake.state.calls[0]).toBe('db_get_mailbox_processed qq:boss@qq.com');
    expect(fake.state.file.has('processedMailbox')).toBe(false);

    fake.state.calls.length = 0;
    await (await freshStore()).getState().loadSettings();
    expect(fake.state.calls.some((c) => c.startsWith('db_get_mailbox_processed'))).toBe(false);
  });

  it('keeps an old secret in settings.json when the credential store refuses it', async () => {
    fake.state.file.set('apiKey', 'sk-old');
    fake.state.file.set('buyerName', '我司');
    fake.state.failSecretWrite = true;
    const store = await freshStore();
    await store.getState().loadSettings();
    expect(store.getState()).toMatchObject({ apiKey: '', buyerName: '', initialized: true });
    expect(fake.state.file.get('apiKey')).toBe('sk-old');
  });

  it('is initialised even when the settings file cannot be opened, and retries the open', async () => {
    fake.state.failOpen = true;
    const store = await freshStore();
    await store.getState().loadSettings();
    expect(store.getState()).toMatchObject({ initialized: true, textModel: 'glm-4.7-flash' });

    fake.state.failOpen = false;
    fake.state.file.set('buyerName', '我司');
    await store.getState().loadSettings();
    expect(store.getState().buyerName).toBe('我司');
    expect(fake.load).toHaveBeenCalledTimes(2);
  });

  it('writes every setter through at once: file keys to the file, secrets to the credential store', async () => {
    const store = await freshStore();
    const s = store.getState();
    s.setBuyerName(' 我司 ');
    s.setEmailType('gmail');
    s.setEmailAccount(' XiaoHe ');
    s.setEmailPassword(' pw ');
    expect(store.getState()).toMatchObject({ buyerName: ' 我司 ', emailType: 'gmail', emailAccount: ' XiaoHe ', emailPassword: ' pw ' });
    await flush();
    // Only the mailbox account is kept trimmed.
    expect(Object.fromEntries(fake.state.file)).toEqual({ buyerName: ' 我司 ', emailType: 'gmail', emailAccount: 'XiaoHe' });
    expect(fake.state.secrets.get('emailPassword')).toBe(' pw ');

    const restarted = await freshStore();
    await restarted.getState().loadSettings();
    expect(restarted.getState()).toMatchObject({ buyerName: ' 我司 ', emailType: 'gmail', emailAccount: 'XiaoHe', emailPassword: ' pw ' });
  });

  it('saves settings to disk at once and fails with the reason when a value is not written', async () => {
    const store = await freshStore();
    await store.getState().saveSettings({ buyerName: '我司', buyerTaxId: 'T1', apiKey: 'sk-1' });
    expect(fake.state.saved).toEqual({ buyerName: '我司', buyerTaxId: 'T1' });
    expect(fake.state.secrets.get('apiKey')).toBe('sk-1');

    fake.state.failSave = true;
    await expect(store.getState().saveSettings({ buyerName: '他司' })).rejects.toBe('No space left on device (os error 28)');
    fake.state.failSecretWrite = true;
    await expect(store.getState().saveSettings({ apiKey: 'sk-2' })).rejects.toBe('keyring locked');
    expect(fake.state.saved).toEqual({ buyerName: '我司', buyerTaxId: 'T1' });
    expect(fake.state.secrets.get('apiKey')).toBe('sk-1');
  });

  it('a load right after setting the API key reads the new key', async () => {
    fake.state.secrets.set('apiKey', 'sk-old');
    const store = await freshStore();
    store.getState().setApiKey('sk-new');
    await store.getState().loadSettings();
    expect(store.getState().apiKey).toBe('sk-new');
    expect(fake.state.calls.slice(0, 2)).toEqual(['write_secret apiKey', 'read_secret apiKey']);
  });

  it('keeps the memory value when a write fails', async () => {
    fake.state.failSecretWrite = true;
    const store = await freshStore();
    store.getState().setApiKey('sk-new');
    await flush();
    expect(store.getState().apiKey).toBe('sk-new');
  });
});
