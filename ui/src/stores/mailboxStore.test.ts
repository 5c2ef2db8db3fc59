import { beforeEach, describe, expect, it } from 'vitest';
import type { EmailWithAttachment } from '../utils/mailbox';
import { useEmailFetchStore } from './mailboxStore';

const email = (uid: number, ...indexes: number[]): EmailWithAttachment => ({
  uid,
  subject: '',
  from: '',
  date: '',
  attachments: indexes.map((index) => ({ index, filename: `f${index}`, content_type: '', size: 0 })),
});

const store = () => useEmailFetchStore.getState();

beforeEach(() => useEmailFetchStore.setState({ emails: [], selectedKeys: [] }));

describe('mailbox selection', () => {
  it('toggles keys in the order chosen and empties the selection with a new list', () => {
    store().setEmails([email(7, 1, 2), email(9, 1)], new Set());
    for (const key of ['9-1', '7-2', '7-1', '9-1']) store().toggleSelect(key);
    expect(store().selectedKeys).toEqual(['7-2', '7-1']);

    store().setEmails([email(3, 1)], new Set(['3-1']));
    expect(store().selectedKeys).toEqual([]);
    expect([...store().processed]).toEqual(['3-1']);
  });

  it('selects every attachment in list order, each key once', () => {
    // Two messages without a UID share the key 0-1.
    store().setEmails([email(7, 2, 1), email(0, 1), email(0, 1), email(9, 1)], new Set());
    store().toggleSelect('9-1');
    store().selectAll();
    expect(store().selectedKeys).toEqual(['7-2', '7-1', '0-1', '9-1']);
  });
});
