import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EmailWithAttachment } from '../utils/mailbox';
import { useEmailFetchStore } from './mailboxStore';
import { useSettingsStore } from './settingsStore';

vi.mock('../shell/core', () => ({ invoke: vi.fn(() => new Promise(() => {})) }));
vi.mock('../shell/store', () => ({ load: vi.fn(() => new Promise(() => {})) }));

const email = (uid: number, ...indexes: number[]): EmailWithAttachment => ({
  uid,
  subject: '',
  from: '',
  date: '',
  attachments: indexes.map((index) => ({ index, filename: `f${index}`, content_type: '', size: 0 })),
});

const A = 'qq:me@qq.com';
const store = () => useEmailFetchStore.getState();

beforeEach(() => {
  useSettingsStore.setState({ emailType: 'qq', emailAccount: 'me@qq.com' });
  useEmailFetchStore.setState({ owner: null, emails: [], selectedKeys: [], processed: new Set(), mailboxChanged: false });
});

describe('mailbox selection', () => {
  it('toggles keys in the order chosen and empties the selection with a new list', () => {
    store().setEmails(A, [email(7, 1, 2), email(9, 1)], new Set());
    for (const key of ['9-1', '7-2', '7-1', '9-1']) store().toggleSelect(key);
    expect(store().selectedKeys).toEqual(['7-2', '7-1']);

    store().setEmails(A, [email(3, 1)], new Set(['3-1']));
    expect(store().selectedKeys).toEqual([]);
    expect([...store().processed]).toEqual(['3-1']);
  });

  it('selects every attachment in list order, each key once', () => {
    // Two messages without a UID share the key 0-1.
    store().setEmails(A, [email(7, 2, 1), email(0, 1), email(0, 1), email(9, 1)], new Set());
    store().toggleSelect('9-1');
    store().selectAll();
    expect(store().selectedKeys).toEqual(['7-2', '7-1', '0-1', '9-1']);
  });
});

describe('the list belongs to the mailbox that found it', () => {
  const shown = () => {
    const { owner, emails, selectedKeys, processed, mailboxChanged } = store();
    return { owner, emails: emails.length, selectedKeys, processed: [...processed], mailboxChanged };
  };
  const LIST_OF_A = { owner: A, emails: 1, selectedKeys: ['7-1'], processed: ['7-2'], mailboxChanged: false };
  const DROPPED = { owner: null, emails: 0, selectedKeys: [], processed: [], mailboxChanged: true };

  it.each([
    ['another account', { emailAccount: 'you@qq.com' }, DROPPED],
    ['another provider', { emailType: '163' }, DROPPED],
    ['the account in other letter case, with blanks', { emailAccount: ' ME@qq.com ' }, LIST_OF_A],
    ['the default provider named', { emailType: '' }, LIST_OF_A],
    ['another setting', { buyerName: '我司', emailPassword: 'new' }, LIST_OF_A],
  ])('%s', (_case, change, expected) => {
    store().setEmails(A, [email(7, 1, 2)], new Set(['7-2']));
    store().toggleSelect('7-1');
    useSettingsStore.setState(change);
    expect(shown()).toEqual(expected);
  });

  it('drops the answer of a search made under the mailbox configured before, until the next search', () => {
    useSettingsStore.setState({ emailAccount: 'you@qq.com' });
    expect(store().setEmails(A, [email(7, 1)], new Set())).toBe(false);
    expect(shown()).toEqual(DROPPED);
    expect(store().setEmails('qq:you@qq.com', [email(8, 1)], new Set())).toBe(true);
    expect(shown()).toMatchObject({ owner: 'qq:you@qq.com', emails: 1, mailboxChanged: false });
  });

  it('changes the keys and the selection for a run only while the list is its own', () => {
    store().setEmails(A, [email(7, 1, 2)], new Set());
    store().selectAll();
    store().unselect('qq:you@qq.com', ['7-1']);
    store().setProcessed('qq:you@qq.com', new Set(['7-1']));
    expect(shown()).toMatchObject({ selectedKeys: ['7-1', '7-2'], processed: [] });
    store().unselect(A, ['7-1']);
    store().setProcessed(A, new Set(['7-1']));
    expect(shown()).toMatchObject({ selectedKeys: ['7-2'], processed: ['7-1'] });
  });
});
