import { create } from 'zustand';
import { invoke } from '../shell/core';
import { load, type Store } from '../shell/store';
import { DEFAULT_TEXT_MODEL, DEFAULT_VISION_MODEL } from '../constants';
import { mailboxName } from '../utils/mailbox';

const SETTINGS_FILE = 'settings.json';

/** Settings kept in settings.json. */
const FILE_DEFAULTS = {
  textModel: DEFAULT_TEXT_MODEL,
  visionModel: DEFAULT_VISION_MODEL,
  buyerName: '',
  buyerTaxId: '',
  lastAutoFetchDate: '',
  emailType: 'qq',
  emailAccount: '',
};
type FileKey = keyof typeof FILE_DEFAULTS;

/** Settings kept in the credential store, read in this order. */
const SECRET_KEYS = ['apiKey', 'emailPassword'] as const;
type SecretKey = (typeof SECRET_KEYS)[number];

type SettingsValues = typeof FILE_DEFAULTS & Record<SecretKey, string>;

export interface SettingsState extends SettingsValues {
  initialized: boolean;
  setApiKey: (value: string) => void;
  setTextModel: (value: string) => void;
  setVisionModel: (value: string) => void;
  setBuyerName: (value: string) => void;
  setBuyerTaxId: (value: string) => void;
  setLastAutoFetchDate: (value: string) => void;
  setEmailType: (value: string) => void;
  setEmailAccount: (value: string) => void;
  setEmailPassword: (value: string) => void;
  /**
   * Sets the values and writes them at once, settings.json saved to disk; fails with the
   * reason when a value could not be written.
   */
  saveSettings: (values: Partial<SettingsValues>) => Promise<void>;
  loadSettings: () => Promise<void>;
}

// One handle per page life; a failed open is forgotten so the next use tries again.
let settingsFile: Promise<Store> | undefined;

function openSettingsFile(): Promise<Store> {
  settingsFile ??= load(SETTINGS_FILE, { autoSave: true }).catch((e: unknown) => {
    settingsFile = undefined;
    throw e;
  });
  return settingsFile;
}

const asText = (v: unknown): string => (typeof v === 'string' ? v : String(v));

async function readSecret(name: SecretKey): Promise<string> {
  const value = await invoke<string | null>('read_secret', { name });
  return value ?? '';
}

function writeSecret(name: SecretKey, value: string): Promise<unknown> {
  return invoke('write_secret', { name, value });
}

/** A secret that an earlier version left in settings.json moves to the credential store. */
async function loadSecret(file: Store, name: SecretKey): Promise<string> {
  if (!(await file.has(name))) return readSecret(name);
  const stored = await file.get<unknown>(name);
  const value = stored === undefined || stored === null ? '' : asText(stored);
  await writeSecret(name, value);
  await file.delete(name);
  return value;
}

// An earlier version kept one mailbox's processed keys and named it here ("<provider>:<account>").
const EARLIER_PROCESSED_MAILBOX = 'processedMailbox';

/**
 * The mailbox that an earlier version named for the stored processed keys keeps them: it
 * names them first, before any search or fetch can. The entry goes once that is done; a
 * failure leaves it for the next start.
 */
async function handOverProcessedKeys(file: Store): Promise<void> {
  const earlier = await file.get<unknown>(EARLIER_PROCESSED_MAILBOX);
  if (earlier === undefined) return;
  try {
    const colon = typeof earlier === 'string' ? earlier.indexOf(':') : -1;
    if (colon >= 0) {
      const mailbox = mailboxName((earlier as string).slice(0, colon), (earlier as string).slice(colon + 1));
      await invoke('db_get_mailbox_processed', { mailbox });
    }
    await file.delete(EARLIER_PROCESSED_MAILBOX);
  } catch {
    // named again at the next start
  }
}

async function readAll(): Promise<SettingsValues> {
  const file = await openSettingsFile();
  await handOverProcessedKeys(file);
  const values = { ...FILE_DEFAULTS } as SettingsValues;
  for (const key of Object.keys(FILE_DEFAULTS) as FileKey[]) {
    const stored = await file.get<unknown>(key);
    if (stored !== undefined && stored !== null) values[key] = asText(stored);
  }
  for (const name of SECRET_KEYS) values[name] = await loadSecret(file, name);
  return values;
}

const isSecret = (key: string): key is SecretKey => (SECRET_KEYS as readonly string[]).includes(key);

// The mailbox account is kept without blanks around it; every other value as given.
const storedText = (key: FileKey, value: string): string => (key === 'emailAccount' ? value.trim() : value);

// A setter's write goes out at once and is not awaited; a failure keeps the value in memory only.
function writeFileKey(key: FileKey, value: string): void {
  openSettingsFile()
    .then((file) => file.set(key, storedText(key, value)))
    .catch(() => {});
}

async function writeNow(values: Partial<SettingsValues>): Promise<void> {
  const entries = Object.entries(values) as [keyof SettingsValues, string][];
  const fileEntries = entries.filter((entry): entry is [FileKey, string] => !isSecret(entry[0]));
  for (const [name, value] of entries) if (isSecret(name)) await writeSecret(name, value);
  if (fileEntries.length === 0) return;
  const file = await openSettingsFile();
  for (const [key, value] of fileEntries) await file.set(key, storedText(key, value));
  await file.save();
}

export const useSettingsStore = create<SettingsState>()((set) => {
  const fileSetter = (key: FileKey) => (value: string) => {
    set({ [key]: value } as Partial<SettingsValues>);
    writeFileKey(key, value);
  };
  const secretSetter = (name: SecretKey) => (value: string) => {
    set({ [name]: value } as Partial<SettingsValues>);
    writeSecret(name, value).catch(() => {});
  };

  return {
    ...FILE_DEFAULTS,
    apiKey: '',
    emailPassword: '',
    initialized: false,
    setApiKey: secretSetter('apiKey'),
    setTextModel: fileSetter('textModel'),
    setVisionModel: fileSetter('visionModel'),
    setBuyerName: fileSetter('buyerName'),
    setBuyerTaxId: fileSetter('buyerTaxId'),
    setLastAutoFetchDate: fileSetter('lastAutoFetchDate'),
    setEmailType: fileSetter('emailType'),
    setEmailAccount: fileSetter('emailAccount'),
    setEmailPassword: secretSetter('emailPassword'),
    saveSettings: async (values) => {
      set(values);
      await writeNow(values);
    },
    loadSettings: async () => {
      try {
        set({ ...(await readAll()), initialized: true });
      } catch {
        set({ initialized: true });
      }
    },
  };
});

/** The name of the mailbox that the settings name (see mailboxName); a selector of this store. */
export const mailboxOf = (s: Pick<SettingsValues, 'emailType' | 'emailAccount'>): string =>
  mailboxName(s.emailType, s.emailAccount);

/** The name of the mailbox configured now. */
export const configuredMailbox = (): string => mailboxOf(useSettingsStore.getState());
