// One read per key in flight, the last outcome of each key, batches that cover the keys they
// will read, and the read state the screens show (busy, just now, failed, waiting for a limit).
import { browserClock, type Clock, type TimerId } from './clock';
import type { Lane } from './rules';
import type { ReadScheduler } from './scheduler';

export interface ReadSpec<T = unknown> {
  key: string;
  lanes: readonly Lane[];
  accounts: readonly string[];
  priority: number;
  run: () => Promise<T>;
  cancel?: () => void;
  tags?: readonly string[];
}

export interface GroupHandle {
  release(key: string): void;
}

export interface GroupSpec<T = unknown> {
  key: string;
  tags?: readonly string[];
  covers: readonly string[];
  run: (handle: GroupHandle) => Promise<T>;
}

export type Outcome = { at: number; ok: true; result: unknown } | { at: number; ok: false; error: string };

export type ReadEvent =
  | { kind: 'start' }
  | { kind: 'done'; result: unknown }
  | { kind: 'error'; error: string }
  | { kind: 'invalidate' };

export type Target = string | { keys?: readonly string[]; tags?: readonly string[] };

export interface ReadState {
  busy: boolean;
  inFlight: number;
  justNow: boolean;
  lastAt: number | null;
  error: string | null;
  pausedUntil: number | null;
}

interface InFlight {
  key: string;
  tags: readonly string[];
  covers: Set<string>;
  accounts: readonly string[];
  promise: Promise<unknown>;
  cancel?: () => void;
  group: boolean;
}

export interface RegistryOptions {
  justNowMs?: number;
  clock?: Clock;
  onEvent?: (key: string, event: ReadEvent) => void;
}

export function errorTextOf(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

const isCancel = (text: string) => /cancel/i.test(text);

function call(listener: () => void): void {
  try {
    listener();
  } catch {
    // A listener's failure is its own.
  }
}

export class ReadRegistry {
  private readonly justNowMs: number;
  private readonly clock: Clock;
  private readonly onEvent?: RegistryOptions['onEvent'];
  private inflight = new Map<string, InFlight>();
  private outcomes = new Map<string, Outcome>();
  private accountsOf = new Map<string, readonly string[]>();
  private listeners = new Set<() => void>();
  // Coalesced listeners by their interval: one timer per interval for all of them.
  private coalesced = new Map<number, { listeners: Set<() => void>; timer: TimerId | null }>();
  private ver = 0;
  private expiry: TimerId | null = null;
  private expiryAt = 0;

  constructor(
    readonly scheduler: ReadScheduler,
    options: RegistryOptions = {},
  ) {
    this.justNowMs = options.justNowMs ?? 20000;
    this.clock = options.clock ?? browserClock;
    this.onEvent = options.onEvent;
    scheduler.subscribe(() => this.notify());
  }

  read<T = unknown>(spec: ReadSpec<T>, opts: { force?: boolean } = {}): Promise<T> {
    this.accountsOf.set(spec.key, spec.accounts);
    const current = this.inflight.get(spec.key);
    if (current && !current.group) {
      this.scheduler.raise(spec.key, spec.priority);
      return current.promise as Promise<T>;
    }
    const cover = this.coveringGroup(spec.key);
    if (cover) {
      const again = () => this.read(spec);
      return cover.promise.then(again, again);
    }
    if (!opts.force) {
      const last = this.outcomes.get(spec.key);
      if (last && last.ok && this.clock.now() - last.at < this.justNowMs) return Promise.resolve(last.result as T);
    }
    const promise = this.scheduler.enqueue<T>({
      key: spec.key,
      lanes: spec.lanes,
      accounts: spec.accounts,
      priority: spec.priority,
      run: spec.run,
    });
    const entry: InFlight = {
      key: spec.key,
      tags: spec.tags ?? [],
      covers: new Set(),
      accounts: spec.accounts,
      promise,
      cancel: spec.cancel,
      group: false,
    };
    this.inflight.set(spec.key, entry);
    this.emit(spec.key, { kind: 'start' });
    this.notify();
    promise.then(
      (result) => this.settle(entry, true, result),
      (error) => this.settle(entry, false, error),
    );
    return promise;
  }

  group<T = unknown>(spec: GroupSpec<T>): Promise<T> {
    const current = this.inflight.get(spec.key);
    if (current) return current.promise as Promise<T>;
    const covers = new Set(spec.covers);
    const handle: GroupHandle = {
      release: (key) => {
        if (covers.delete(key)) this.notify();
      },
    };
    let promise: Promise<T>;
    try {
      promise = Promise.resolve(spec.run(handle));
    } catch (error) {
      promise = Promise.reject(error);
    }
    const entry: InFlight = {
      key: spec.key,
      tags: spec.tags ?? [],
      covers,
      accounts: [],
      promise,
      group: true,
    };
    this.inflight.set(spec.key, entry);
    this.notify();
    promise.then(
      (result) => this.settle(entry, true, result),
      (error) => this.settle(entry, false, error),
    );
    return promise;
  }

  cancel(target: Target): void {
    const { keys, tags } = this.parts(target);
    for (const entry of [...this.inflight.values()]) {
      if (entry.group) continue;
      const hit =
        keys.some((k) => k === entry.key || entry.covers.has(k)) || tags.some((t) => entry.tags.includes(t) || t === entry.key);
      if (!hit) continue;
      if (this.scheduler.isRunning(entry.key)) {
        try {
          entry.cancel?.();
        } catch {
          // Cancelling on the host is best effort; the read settles on its own.
        }
      } else {
        this.scheduler.clear((k) => k === entry.key);
      }
    }
  }

  invalidate(test: (key: string) => boolean): string[] {
    const forgotten: string[] = [];
    for (const key of [...this.outcomes.keys()]) {
      if (test(key)) {
        this.outcomes.delete(key);
        forgotten.push(key);
      }
    }
    if (forgotten.length) this.notify();
    return forgotten;
  }

  active(key: string): boolean {
    if (this.inflight.has(key)) return true;
    return this.coveringGroup(key) !== null;
  }

  recent(key: string): unknown {
    const last = this.outcomes.get(key);
    if (last && last.ok && this.clock.now() - last.at < this.justNowMs) return last.result;
    return undefined;
  }

  outcome(key: string): Outcome | undefined {
    return this.outcomes.get(key);
  }

  state(target: Target): ReadState {
    const { keys, tags } = this.parts(target);
    const now = this.clock.now();
    const overlapping = [...this.inflight.values()].filter(
      (e) =>
        keys.some((k) => k === e.key || e.covers.has(k)) || tags.some((t) => e.tags.includes(t)),
    );
    const inFlight = overlapping.length;
    const justNow =
      keys.length > 0 &&
      inFlight === 0 &&
      keys.every((k) => {
        const o = this.outcomes.get(k);
        return !!o && o.ok && now - o.at < this.justNowMs;
      });
    let lastAt: number | null = null;
    if (keys.length > 0) {
      for (const k of keys) {
        const o = this.outcomes.get(k);
        if (!o) {
          lastAt = null;
          break;
        }
        lastAt = lastAt === null ? o.at : Math.min(lastAt, o.at);
      }
    }
    let error: string | null = null;
    if (keys.length === 1) {
      const o = this.outcomes.get(keys[0]);
      if (o && !o.ok) error = o.error;
    }
    const credentials = new Set<string>();
    for (const e of overlapping) e.accounts.forEach((c) => credentials.add(c));
    for (const k of keys) (this.accountsOf.get(k) ?? []).forEach((c) => credentials.add(c));
    let pausedUntil: number | null = null;
    for (const c of credentials) {
      const at = this.scheduler.pausedUntil(c);
      if (at !== null && at > now && (pausedUntil === null || at > pausedUntil)) pausedUntil = at;
    }
    return { busy: inFlight > 0, inFlight, justNow, lastAt, error, pausedUntil };
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Like `subscribe`, but a burst of changes reaches the listener at most once every `ms`
   * (trailing). Screens follow reads this way: a batch of reads changes the registry many
   * times a second, and busy flags and times need no more.
   */
  subscribeCoalesced(listener: () => void, ms = 200): () => void {
    let group = this.coalesced.get(ms);
    if (!group) {
      group = { listeners: new Set(), timer: null };
      this.coalesced.set(ms, group);
    }
    const g = group;
    g.listeners.add(listener);
    return () => {
      g.listeners.delete(listener);
      if (g.listeners.size === 0 && g.timer !== null) {
        this.clock.clearTimer(g.timer);
        g.timer = null;
      }
    };
  }

  version(): number {
    return this.ver;
  }

  private parts(target: Target): { keys: readonly string[]; tags: readonly string[] } {
    if (typeof target === 'string') return { keys: [target], tags: [] };
    return { keys: target?.keys ?? [], tags: target?.tags ?? [] };
  }

  private coveringGroup(key: string): InFlight | null {
    for (const e of this.inflight.values()) if (e.group && e.key !== key && e.covers.has(key)) return e;
    return null;
  }

  private settle(entry: InFlight, ok: boolean, value: unknown): void {
    if (this.inflight.get(entry.key) === entry) this.inflight.delete(entry.key);
    const now = this.clock.now();
    if (ok) {
      this.outcomes.set(entry.key, { at: now, ok: true, result: value });
      if (!entry.group) this.emit(entry.key, { kind: 'done', result: value });
    } else {
      const text = errorTextOf(value);
      if (!isCancel(text)) this.outcomes.set(entry.key, { at: now, ok: false, error: text });
      if (!entry.group) this.emit(entry.key, { kind: 'error', error: text });
    }
    this.expireAt(now + this.justNowMs + 50);
    this.notify();
  }

  // "Just now" ends a while after the last read settled. A batch settles many reads in a row:
  // the timer armed by the first is moved on when it fires, not cleared and armed again per read.
  private expireAt(at: number): void {
    this.expiryAt = at;
    if (this.expiry !== null) return;
    const arm = (wait: number) => {
      this.expiry = this.clock.setTimer(() => {
        const left = this.expiryAt - this.clock.now();
        if (left > 0) {
          arm(left);
          return;
        }
        this.expiry = null;
        this.notify();
      }, wait);
    };
    arm(at - this.clock.now());
  }

  private emit(key: string, event: ReadEvent): void {
    try {
      this.onEvent?.(key, event);
    } catch {
      // A listener's failure is its own.
    }
  }

  notify(): void {
    this.ver += 1;
    for (const listener of [...this.listeners]) call(listener);
    for (const [ms, group] of this.coalesced) {
      if (group.timer !== null || group.listeners.size === 0) continue;
      group.timer = this.clock.setTimer(() => {
        group.timer = null;
        for (const listener of [...group.listeners]) call(listener);
      }, ms);
    }
  }
}
