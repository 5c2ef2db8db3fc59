const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Spaces the starts of model requests: slots are granted one at a time, first come
 * first served, at least `minInterval` ms apart (counted from grant to grant).
 */
export class RateLimiter {
  readonly minInterval: number;
  private lastRequestTime = 0;
  private readonly queue: (() => void)[] = [];
  private processing = false;
  private requestCount = 0;

  /** @param rate requests per second; two seconds of margin are added to the interval. */
  constructor(rate = 1) {
    this.minInterval = Math.ceil(1000 / rate) + 2000;
    console.log(
      `[RateLimiter] 初始化，最小间隔: ${this.minInterval}ms (约 ${Math.floor(this.minInterval / 1000)}秒/请求)`,
    );
  }

  /** Milliseconds until the next grant could come, ignoring requesters already waiting. */
  get waitTime(): number {
    return Math.max(0, this.minInterval - (Date.now() - this.lastRequestTime));
  }

  /** Completes when the caller may start its request. */
  acquire(): Promise<void> {
    this.requestCount += 1;
    console.log(
      `[RateLimiter] 请求 #${this.requestCount}, 当前等待: ${this.waitTime}ms, 队列长度: ${this.queue.length}`,
    );
    return new Promise<void>((grant) => {
      this.queue.push(grant);
      void this.dispatch();
    });
  }

  private async dispatch(): Promise<void> {
    if (this.processing || this.queue.length === 0) return;
    this.processing = true;
    const wait = this.waitTime;
    if (wait > 0) await sleep(wait);
    this.lastRequestTime = Date.now();
    const grant = this.queue.shift()!;
    this.processing = false;
    grant();
    if (this.queue.length > 0) setTimeout(() => void this.dispatch(), 0);
  }
}

let globalLimiter: RateLimiter | undefined;

/** The one pacer of the page; the first call fixes its rate, later rates are ignored. */
export function getGlobalLimiter(rate = 1): RateLimiter {
  globalLimiter ??= new RateLimiter(rate);
  return globalLimiter;
}
