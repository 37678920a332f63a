// When a store read may start: a few reads at once per store, a minimum gap between starts on
// one credential, a slower pace and then a pause when App Store Connect says its hourly quota
// runs out, and retries with growing waits when a store answers that it throttles.
import { browserClock, type Clock, type TimerId } from './clock';
import { classifyRead, type Lane, type QuotaRecord, type ReadClass } from './rules';

export interface ReadTask<T = unknown> {
  key: string;
  lanes: readonly Lane[];
  accounts: readonly string[];
  priority: number;
  run: () => Promise<T>;
}

export interface SchedulerOptions {
  limits?: Partial<Record<Lane, number>>;
  spacingMs?: number;
  reserve?: number;
  slowBelow?: number;
  pauseMs?: number;
  backoffBaseMs?: number;
  backoffMaxMs?: number;
  maxAttempts?: number;
  clock?: Clock;
  classify?: (answer: unknown, error: unknown, task: ReadTask) => ReadClass | null | undefined;
  /** Told of every start (test builds keep a log of them). */
  onStart?: (task: ReadTask, at: number) => void;
}

export interface SchedulerStats {
  queued: number;
  running: number;
  done: number;
  total: number;
  failed: number;
  quota: Record<string, QuotaRecord>;
  paused: Record<string, number>;
}

const HOUR = 3600000;

interface Entry {
  task: ReadTask;
  seq: number;
  attempts: number;
  notBefore: number;
  promise: Promise<unknown>;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

export class ReadScheduler {
  private limits: Record<Lane, number>;
  private readonly spacingMs: number;
  private readonly reserve: number;
  private readonly slowBelow: number;
  private readonly pauseMs: number;
  private readonly backoffBaseMs: number;
  private readonly backoffMaxMs: number;
  private readonly maxAttempts: number;
  private readonly clock: Clock;
  private readonly classify: NonNullable<SchedulerOptions['classify']>;
  private readonly onStart?: SchedulerOptions['onStart'];

  private queue: Entry[] = [];
  private queued = new Map<string, Entry>();
  private running = new Map<string, Entry>();
  private busy: Record<Lane, number> = { apple: 0, play: 0, local: 0 };
  private nextStart = new Map<string, number>();
  private quota = new Map<string, QuotaRecord>();
  private done = 0;
  private failed = 0;
  private seq = 0;
  private timer: TimerId | null = null;
  private timerAt = 0;
  private listeners = new Set<() => void>();

  constructor(options: SchedulerOptions = {}) {
    this.limits = { apple: 4, play: 4, local: 2 };
    this.spacingMs = options.spacingMs ?? 250;
    this.reserve = options.reserve ?? 100;
    this.slowBelow = options.slowBelow ?? 0.2;
    this.pauseMs = options.pauseMs ?? 600000;
    this.backoffBaseMs = options.backoffBaseMs ?? 5000;
    this.backoffMaxMs = options.backoffMaxMs ?? 300000;
    this.maxAttempts = options.maxAttempts ?? 4;
    this.clock = options.clock ?? browserClock;
    this.classify = options.classify ?? classifyRead;
    this.onStart = options.onStart;
    if (options.limits) this.mergeLimits(options.limits);
  }

  enqueue<T>(task: ReadTask<T>): Promise<T> {
    const running = this.running.get(task.key);
    if (running) return running.promise as Promise<T>;
    const queued = this.queued.get(task.key);
    if (queued) {
      if (task.priority < queued.task.priority) {
        queued.task = { ...queued.task, priority: task.priority };
        this.reposition(queued);
        this.pump();
        this.notify();
      }
      return queued.promise as Promise<T>;
    }
    let resolve!: (v: unknown) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<unknown>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    this.seq += 1;
    const entry: Entry = { task: task as ReadTask, seq: this.seq, attempts: 0, notBefore: 0, promise, resolve, reject };
    this.place(entry);
    this.queued.set(task.key, entry);
    this.pump();
    this.notify();
    return promise as Promise<T>;
  }

  /** Raises a queued key's priority; nothing for a key that is not queued. */
  raise(key: string, priority: number): void {
    const queued = this.queued.get(key);
    if (queued && priority < queued.task.priority) {
      queued.task = { ...queued.task, priority };
      this.reposition(queued);
      this.pump();
      this.notify();
    }
  }

  clear(test: (key: string) => boolean = () => true): void {
    const removed = this.queue.filter((e) => test(e.task.key));
    if (!removed.length) return;
    this.queue = this.queue.filter((e) => !test(e.task.key));
    for (const e of removed) {
      this.queued.delete(e.task.key);
      e.reject(new Error('cancelled'));
    }
    this.afterChange();
  }

  setLimits(limits: Partial<Record<Lane, number>>): void {
    this.mergeLimits(limits);
    this.pump();
    this.notify();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  isRunning(key: string): boolean {
    return this.running.has(key);
  }

  isQueued(key: string): boolean {
    return this.queued.has(key);
  }

  has(key: string): boolean {
    return this.running.has(key) || this.isQueued(key);
  }

  /** The next start of a credential when it waits longer than the plain gap, else null. */
  pausedUntil(credential: string): number | null {
    const at = this.nextStart.get(credential);
    return at !== undefined && at - this.clock.now() > this.spacingMs ? at : null;
  }

  stats(): SchedulerStats {
    const now = this.clock.now();
    const quota: Record<string, QuotaRecord> = {};
    for (const [credential, q] of this.quota) if (now - q.at < HOUR) quota[credential] = { ...q };
    const paused: Record<string, number> = {};
    for (const [credential, at] of this.nextStart) if (at - now > this.spacingMs) paused[credential] = at;
    const queued = this.queue.length;
    const running = this.running.size;
    return { queued, running, done: this.done, total: this.done + running + queued, failed: this.failed, quota, paused };
  }

  private mergeLimits(limits: Partial<Record<Lane, number>>): void {
    for (const lane of ['apple', 'play', 'local'] as const) {
      const v = limits[lane];
      if (typeof v === 'number' && !Number.isNaN(v)) this.limits[lane] = Math.max(1, Math.floor(v));
    }
  }

  private gap(credential: string): number {
    const q = this.quota.get(credential);
    if (!q || this.clock.now() - q.at >= HOUR) return this.spacingMs;
    if (q.remaining <= this.reserve) return this.pauseMs;
    if (q.remaining < q.limit * this.slowBelow) {
      return Math.max(this.spacingMs, Math.ceil(HOUR / Math.max(1, q.remaining - this.reserve)));
    }
    return this.spacingMs;
  }

  // The queue is kept in start order (priority, then arrival), so that a pump walks it instead
  // of sorting it: a batch of reads pumps once per start and once per end.
  private place(entry: Entry): void {
    const before = (a: Entry) => a.task.priority < entry.task.priority || (a.task.priority === entry.task.priority && a.seq < entry.seq);
    let lo = 0;
    let hi = this.queue.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (before(this.queue[mid])) lo = mid + 1;
      else hi = mid;
    }
    this.queue.splice(lo, 0, entry);
  }

  private reposition(entry: Entry): void {
    const at = this.queue.indexOf(entry);
    if (at >= 0) this.queue.splice(at, 1);
    this.place(entry);
  }

  private allFull(): boolean {
    return this.busy.apple >= this.limits.apple && this.busy.play >= this.limits.play && this.busy.local >= this.limits.local;
  }

  private laneFull(lanes: readonly Lane[]): boolean {
    for (const lane of lanes) if (this.busy[lane] >= this.limits[lane]) return true;
    return false;
  }

  // Starts what may start now and arms the timer for the earliest entry that waits for its time.
  // An entry whose lane is full neither starts nor counts: the end of a read pumps again.
  private pump(): void {
    for (;;) {
      if (this.queue.length === 0 || this.allFull()) {
        this.arm(Infinity);
        return;
      }
      const now = this.clock.now();
      let next: Entry | null = null;
      let earliest = Infinity;
      for (const entry of this.queue) {
        if (this.laneFull(entry.task.lanes)) continue;
        let ready = entry.notBefore;
        for (const c of entry.task.accounts) {
          const at = this.nextStart.get(c);
          if (at !== undefined && at > ready) ready = at;
        }
        if (ready <= now) {
          next = entry;
          break;
        }
        if (ready < earliest) earliest = ready;
      }
      if (!next) {
        this.arm(earliest);
        return;
      }
      this.start(next);
    }
  }

  private arm(at: number): void {
    if (at === Infinity) {
      if (this.timer !== null) this.clock.clearTimer(this.timer);
      this.timer = null;
      return;
    }
    if (this.timer !== null && this.timerAt === at) return;
    if (this.timer !== null) this.clock.clearTimer(this.timer);
    this.timerAt = at;
    this.timer = this.clock.setTimer(() => {
      this.timer = null;
      this.pump();
      this.notify();
    }, at - this.clock.now());
  }

  private start(entry: Entry): void {
    const at = this.queue.indexOf(entry);
    if (at >= 0) this.queue.splice(at, 1);
    this.queued.delete(entry.task.key);
    this.running.set(entry.task.key, entry);
    for (const lane of entry.task.lanes) this.busy[lane] += 1;
    const now = this.clock.now();
    for (const c of entry.task.accounts) this.nextStart.set(c, now + this.gap(c));
    entry.attempts += 1;
    try {
      this.onStart?.(entry.task, now);
    } catch {
      // An observer's failure is its own.
    }
    let run: Promise<unknown>;
    try {
      run = Promise.resolve(entry.task.run());
    } catch (error) {
      run = Promise.reject(error);
    }
    run.then(
      (value) => this.finish(entry, true, value),
      (error) => this.finish(entry, false, error),
    );
  }

  private finish(entry: Entry, ok: boolean, value: unknown): void {
    if (this.running.get(entry.task.key) === entry) this.running.delete(entry.task.key);
    for (const lane of entry.task.lanes) this.busy[lane] = Math.max(0, this.busy[lane] - 1);
    let verdict: ReadClass | null | undefined;
    try {
      verdict = this.classify(ok ? value : undefined, ok ? undefined : value, entry.task);
    } catch {
      verdict = null;
    }
    const now = this.clock.now();
    if (verdict?.quota) {
      const { credential, limit, remaining } = verdict.quota;
      const stored = this.quota.get(credential);
      const keepStored = stored && now - stored.at < HOUR && stored.remaining < remaining;
      if (!keepStored) this.quota.set(credential, { limit, remaining, at: now });
      this.nextStart.set(credential, Math.max(this.nextStart.get(credential) ?? 0, now + this.gap(credential)));
    }
    if (verdict?.throttled && entry.attempts < this.maxAttempts) {
      const w = Math.min(this.backoffMaxMs, this.backoffBaseMs * 2 ** (entry.attempts - 1));
      const delay = Math.round(w / 2 + this.clock.random() * (w / 2));
      entry.notBefore = Math.max(entry.notBefore, now + delay);
      for (const c of entry.task.accounts) this.nextStart.set(c, Math.max(this.nextStart.get(c) ?? 0, now + delay));
      this.place(entry);
      this.queued.set(entry.task.key, entry);
    } else {
      this.done += 1;
      if (!ok || verdict?.throttled) this.failed += 1;
      if (ok) entry.resolve(value);
      else entry.reject(value);
    }
    this.afterChange();
  }

  private afterChange(): void {
    if (this.queue.length === 0 && this.running.size === 0) {
      this.done = 0;
      this.failed = 0;
    }
    this.pump();
    this.notify();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch {
        // A listener's failure is its own.
      }
    }
  }
}
