import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

let log: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-01T00:00:00Z') });
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  log.mockRestore();
});

/** A fresh copy of the module, so each test gets its own global pacer. */
async function freshModule() {
  vi.resetModules();
  return import('./rateLimiter');
}

/** Starts the acquires and records, per caller, the elapsed ms at its grant. */
function grantTimes(acquires: Promise<void>[]) {
  const start = Date.now();
  const times: number[] = [];
  acquires.forEach((p, i) => p.then(() => (times[i] = Date.now() - start)));
  return times;
}

describe('RateLimiter', () => {
  it.each([
    [1, 3000, '3000ms (约 3秒/请求)'],
    [2, 2500, '2500ms (约 2秒/请求)'],
  ])('rate %i gives an interval of %i ms', async (rate, interval, text) => {
    const { RateLimiter } = await freshModule();
    expect(new RateLimiter(rate).minInterval).toBe(interval);
    expect(log).toHaveBeenCalledWith(`[RateLimiter] 初始化，最小间隔: ${text}`);
  });

  it('grants three requests at once 0, 3000 and 6000 ms apart, in order', async () => {
    const { RateLimiter } = await freshModule();
    const limiter = new RateLimiter(1);
    const order: number[] = [];
    const acquires = [0, 1, 2].map((i) => limiter.acquire().then(() => void order.push(i)));
    const times = grantTimes(acquires);
    await vi.runAllTimersAsync();
    await Promise.all(acquires);
    expect(times).toEqual([0, 3000, 6000]);
    expect(order).toEqual([0, 1, 2]);
    expect(log).toHaveBeenCalledWith('[RateLimiter] 请求 #1, 当前等待: 0ms, 队列长度: 0');
    expect(log).toHaveBeenCalledWith('[RateLimiter] 请求 #3, 当前等待: 3000ms, 队列长度: 1');
  });

  it('counts the interval from the last grant', async () => {
    const { RateLimiter } = await freshModule();
    const limiter = new RateLimiter(1);
    await limiter.acquire();
    expect(limiter.waitTime).toBe(3000);
    await vi.advanceTimersByTimeAsync(1000);
    expect(limiter.waitTime).toBe(2000);
    const times = grantTimes([limiter.acquire()]);
    await vi.advanceTimersByTimeAsync(1999);
    expect(times).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(times).toEqual([2000]);
  });

  it('grants at once after a quiet spell', async () => {
    const { RateLimiter } = await freshModule();
    const limiter = new RateLimiter(2);
    await limiter.acquire();
    await vi.advanceTimersByTimeAsync(10_000);
    const times = grantTimes([limiter.acquire()]);
    await vi.advanceTimersByTimeAsync(0);
    expect(times).toEqual([0]);
  });
});

describe('getGlobalLimiter', () => {
  it('is created once, with the rate of the first call', async () => {
    const { getGlobalLimiter } = await freshModule();
    const first = getGlobalLimiter(1);
    const second = getGlobalLimiter(2);
    expect(second).toBe(first);
    expect(second.minInterval).toBe(3000);
    expect(log.mock.calls.filter(([line]) => String(line).includes('初始化'))).toHaveLength(1);
  });
});
