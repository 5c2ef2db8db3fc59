import { describe, expect, it } from 'vitest';
import { mailboxName } from './processedKeys';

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
