import { describe, expect, it } from 'vitest';
import {
  buildWorkList,
  countNewAttachments,
  daysBack,
  mailboxLogin,
  mailboxName,
  progressPercent,
  sizeInKb,
  splitKeywords,
  type EmailWithAttachment,
} from './mailbox';

// A zone with summer time, so that a change of offset between start and now shows.
process.env.TZ = 'America/New_York';

const email = (uid: number, ...indexes: number[]): EmailWithAttachment => ({
  uid,
  subject: `s${uid}`,
  from: 'a@b.c',
  date: '',
  attachments: indexes.map((index) => ({ index, filename: `f${uid}-${index}.pdf`, content_type: 'application/pdf', size: 1 })),
});

describe('daysBack', () => {
  const now = new Date(2024, 5, 15, 12, 0, 0);
  it.each([
    ['no start (cleared range)', null, now, 30],
    ['exactly 30 days', new Date(2024, 4, 16, 12, 0, 0), now, 30],
    ['30 days less a second', new Date(2024, 4, 16, 12, 0, 1), now, 29],
    ['a start today', new Date(2024, 5, 15, 8, 0, 0), now, 1],
    ['a start in the future', new Date(2024, 6, 1), now, 1],
    // 47 elapsed hours across the spring change are two local days
    ['across the start of summer time', new Date(2024, 2, 9, 12), new Date(2024, 2, 11, 12), 2],
    ['across the end of summer time', new Date(2024, 10, 2, 12), new Date(2024, 10, 4, 12), 2],
  ])('%s', (_name, start, at, days) => {
    expect(daysBack(start, at)).toBe(days);
  });
});

describe('splitKeywords', () => {
  it.each([
    ['', null],
    [' \t　\u00a0 ', null],
    ['Foo,，BAR  baz,,qux\u3000Foo\u00a0x', ['foo', 'bar', 'baz', 'qux', 'foo', 'x']],
    ['，发票 , ', ['发票']],
  ])('%j', (text, words) => {
    expect(splitKeywords(text)).toEqual(words);
  });
});

describe('sizes and progress', () => {
  it.each([
    [1536, 2],
    [400, 0],
    [512, 1],
    [0, 0],
  ])('%i bytes show as %i KB', (bytes, kb) => expect(sizeInKb(bytes)).toBe(kb));

  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [3, 3, 100],
  ])('%i of %i is %i per cent', (current, total, pct) => expect(progressPercent(current, total)).toBe(pct));
});

describe('mailbox lists', () => {
  const emails = [email(7, 1, 3), email(9, 2)];

  it('builds the work list in selection order and passes over keys the list lacks', () => {
    const work = buildWorkList(['9-2', '7-2', '8-1', '7-3', '7-1'], emails);
    expect(work.map((w) => [w.key, w.email.uid, w.attachment.index])).toEqual([
      ['9-2', 9, 2],
      ['7-3', 7, 3],
      ['7-1', 7, 1],
    ]);
  });

  it('counts the attachments not imported before', () => {
    expect(countNewAttachments(emails, new Set(['7-3', '1-1']))).toBe(2);
    expect(countNewAttachments(emails, new Set())).toBe(3);
  });

  it('takes host and port from the provider row, none for an unknown provider', () => {
    expect(mailboxLogin('163', 'u', 'p')).toEqual({ host: 'imap.163.com', port: 993, username: 'u', password: 'p' });
    expect(mailboxLogin('nope', 'u', 'p')).toEqual({ host: '', port: 993, username: 'u', password: 'p' });
  });

  it('sends the account without blanks around it and the password as typed', () => {
    expect(mailboxLogin('qq', ' XiaoHe \t', ' pass word ')).toMatchObject({ username: 'XiaoHe', password: ' pass word ' });
  });
});

describe('mailboxName', () => {
  it.each([
    ['qq', 'me@qq.com', 'qq:me@qq.com'],
    ['', 'me@qq.com', 'qq:me@qq.com'],
    ['qq', '  Me@QQ.com\t', 'qq:me@qq.com'],
    ['163', 'me@qq.com', '163:me@qq.com'],
    ['qq', 'you@qq.com', 'qq:you@qq.com'],
  ])('names provider %j and account %j as %j', (emailType, account, name) => {
    expect(mailboxName(emailType, account)).toBe(name);
  });
});
