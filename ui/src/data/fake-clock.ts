// A clock for tests: time moves only when the test says so, timers fire in time order.
import type { Clock } from './clock';

interface Pending {
  id: number;
  at: number;
  fn: () => void;
  held?: boolean;
}

export class FakeClock implements Clock {
  t: number;
  private timers: Pending[] = [];
  private next = 1;
  randomValue = 0.5;

  constructor(start = 1_700_000_000_000) {
    this.t = start;
  }

  now = (): number => this.t;
  random = (): number => this.randomValue;

  setTimer = (fn: () => void, ms: number): number => {
    const id = this.next++;
    this.timers.push({ id, at: this.t + Math.max(0, ms), fn });
    return id;
  };

  clearTimer = (id: unknown): void => {
    this.timers = this.timers.filter((p) => p.id !== id);
  };

  pendingTimers(): number {
    return this.timers.length;
  }

  /** Moves time forward, firing every timer that falls due, in order. */
  advance(ms: number): void {
    const end = this.t + ms;
    for (;;) {
      const due = this.timers.filter((p) => p.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.timers = this.timers.filter((p) => p !== due);
      this.t = Math.max(this.t, due.at);
      due.fn();
    }
    this.t = end;
  }

  /** Like advance, letting promise callbacks run after every timer. */
  async tick(ms: number): Promise<void> {
    const end = this.t + ms;
    await flush();
    for (;;) {
      const due = this.timers.filter((p) => p.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.timers = this.timers.filter((p) => p !== due);
      this.t = Math.max(this.t, due.at);
      due.fn();
      await flush();
    }
    this.t = end;
    await flush();
  }
}

/** Lets pending promise callbacks run. */
export async function flush(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

/**
 * A clock whose time jumps to the next timer as soon as the page has nothing else to do: time
 * moves in order, as fast as the code under test runs, never with real waits.
 */
export class JumpClock implements Clock {
  t: number;
  private timers: Pending[] = [];
  private next = 1;
  private pumping: ReturnType<typeof setTimeout> | null = null;

  /** Timers set further ahead than `holdAboveMs` wait for `advance`. */
  constructor(
    start = Date.now(),
    private readonly holdAboveMs = 5000,
  ) {
    this.t = start;
  }

  advance(ms: number): void {
    const end = this.t + ms;
    for (const p of this.timers) if (p.at <= end) p.held = false;
    this.schedule();
  }

  now = (): number => this.t;
  random = (): number => 0.5;

  setTimer = (fn: () => void, ms: number): number => {
    const id = this.next++;
    this.timers.push({ id, at: this.t + Math.max(0, ms), fn, held: ms > this.holdAboveMs });
    this.schedule();
    return id;
  };

  clearTimer = (id: unknown): void => {
    this.timers = this.timers.filter((p) => p.id !== id);
  };

  private schedule(): void {
    if (this.pumping !== null) return;
    this.pumping = setTimeout(() => {
      this.pumping = null;
      const due = this.timers.filter((p) => !p.held).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) return;
      this.timers = this.timers.filter((p) => p !== due);
      this.t = Math.max(this.t, due.at);
      due.fn();
      if (this.timers.some((p) => !p.held)) this.schedule();
    }, 0);
  }
}
