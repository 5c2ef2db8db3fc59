import { describe, expect, it } from 'vitest';
import { ZHIPU_API_BASE, API_KEY_URL, TEXT_MODELS, VISION_MODELS, findEmailProvider, pacerRate } from '.';

describe('constants', () => {
  it('builds the addresses from the one model host', () => {
    expect(ZHIPU_API_BASE).toMatch(/^https:\/\/[^/]+\/api\/paas\/v4$/);
    expect(API_KEY_URL).toBe(ZHIPU_API_BASE.replace('/api/paas/v4', '/usercenter/proj-mgmt/apikeys'));
  });

  it('labels every model with full-width brackets', () => {
    for (const { label } of [...TEXT_MODELS, ...VISION_MODELS]) expect(label).toMatch(/^[^()]+（[^（）]+）$/);
  });

  it.each([
    ['glm-4.7-flash', 'glm-4.6v-flash', 1],
    ['glm-4.7', 'glm-4.6v-flash', 2],
    ['glm-4.7-flash', 'glm-4.6v', 2],
    ['glm-4.7-flash', 'no-such-model', 2],
  ])('pacer rate for %s + %s is %i', (text, vision, rate) => {
    expect(pacerRate(text, vision)).toBe(rate);
  });

  it('finds a provider by value, QQ for the empty setting, none for an unknown one', () => {
    expect(findEmailProvider('163')).toMatchObject({ host: 'imap.163.com', port: 993 });
    expect(findEmailProvider('')).toMatchObject({ value: 'qq', host: 'imap.qq.com' });
    expect(findEmailProvider('nowhere')).toBeUndefined();
  });
});
