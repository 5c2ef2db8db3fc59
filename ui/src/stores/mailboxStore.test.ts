import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EmailWithAttachment } from '../utils/mailbox';
import { isListShown, useEmailFetchStore } from './mailboxStore';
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
  useEmailFetchStore.setState({ owner: null, emails: [], selectedKeys: [], processed: new Set() });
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
  const seen = () => {
    const { owner, emails, selectedKeys, processed } = store();
    return { shown: isListShown(), owner, emails: emails.length, selectedKeys, processed: [...processed] };
  };
  const LIST_OF_A = { owner: A, emails: 1, selectedKeys: ['7-1'], processed: ['7-2'] };

  it.each([
    ['another account', { emailAccount: 'you@qq.com' }, false],
    ['another provider', { emailType: '163' }, false],
    ['no account', { emailAccount: '' }, false],
    ['the account in other letter case, with blanks', { emailAccount: ' ME@qq.com ' }, true],
    ['the default provider named', { emailType: '' }, true],
    ['another setting', { buyerName: '我司', emailPassword: 'new' }, true],
  ])('%s: the list is kept, shown only under its own mailbox', (_case, change, shown) => {
    store().setEmails(A, [email(7, 1, 2)], new Set(['7-2']));
    store().toggleSelect('7-1');
    useSettingsStore.setState(change);
    expect(seen()).toEqual({ shown, ...LIST_OF_A });
  });

  it('shows the list again with its selection when the account is typed back', () => {
    store().setEmails(A, [email(7, 1, 2)], new Set(['7-2']));
    store().toggleSelect('7-1');
    for (const account of ['me@qq.co', 'me@qq.', 'me@qq.c', 'me@qq.co']) {
      useSettingsStore.setState({ emailAccount: account });
      expect(isListShown()).toBe(false);
    }
    useSettingsStore.setState({ emailAccount: 'me@qq.com' });
    expect(seen()).toEqual({ shown: true, ...LIST_OF_A });
  });

  it('keeps the answer of a search made under the mailbox configured before hidden, until the next search', () => {
    useSettingsStore.setState({ emailAccount: 'you@qq.com' });
    expect(store().setEmails(A, [email(7, 1)], new Set())).toBe(false);
    expect(seen()).toMatchObject({ shown: false, owner: A, emails: 1 });
    expect(store().setEmails('qq:you@qq.com', [email(8, 1), email(9, 1)], new Set())).toBe(true);
    expect(seen()).toMatchObject({ shown: true, owner: 'qq:you@qq.com', emails: 2 });
  });

  it('changes the keys and the selection for a run only while the list is its own', () => {
    store().setEmails(A, [email(7, 1, 2)], new Set());
    store().selectAll();
    store().unselect('qq:you@qq.com', ['7-1']);
    store().setProcessed('qq:you@qq.com', new Set(['7-1']));
    expect(seen()).toMatchObject({ selectedKeys: ['7-1', '7-2'], processed: [] });
    store().unselect(A, ['7-1']);
    store().setProcessed(A, new Set(['7-1']));
    expect(seen()).toMatchObject({ selectedKeys: ['7-2'], processed: ['7-1'] });
  });
});
