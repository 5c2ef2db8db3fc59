import { describe, expect, it } from 'vitest';
import { WELCOME_FLAG, isWelcomeDue, markWelcomeShown } from './welcomeFlag';

const storage = (initial?: string) => {
  const map = new Map<string, string>(initial === undefined ? [] : [[WELCOME_FLAG, initial]]);
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
};

describe('first-run flag', () => {
  it.each([
    [undefined, true],
    ['', true],
    ['true', false],
    ['false', false],
    ['0', false],
  ])('flag %j: guide due %s', (value, due) => {
    expect(isWelcomeDue(storage(value))).toBe(due);
  });

  it('closing writes "true" and the guide is no longer due', () => {
    const s = storage('');
    markWelcomeShown(s);
    expect(s.getItem(WELCOME_FLAG)).toBe('true');
    expect(isWelcomeDue(s)).toBe(false);
  });
});
