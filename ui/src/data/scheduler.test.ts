import { describe, expect, it } from 'vitest';
import { FakeClock, flush } from './fake-clock';
import { ReadRegistry } from './registry';
import { ReadScheduler, type ReadTask } from './scheduler';

// A read whose answer the test hands over when it likes.
function manual() {
  const starts: Array<{ key: string; at: number; resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const make = (clock: FakeClock, key: string) => () =>
    new Promise((resolve, reject) => {
      starts.push({ key, at: clock.now(), resolve, reject });
    });
  return { starts, make };
}

function task(clock: FakeClock, m: ReturnType<typeof manual>, key: string, extra: Partial<ReadTask> = {}): ReadTask {
  return { key, lanes: ['apple'], accounts: ['apple:a1'], priority: 2, run: m.make(clock, key), ...extra };
}

describe('ReadScheduler lanes and spacing', () => {
  it('starts four reads of one lane, at least 250 ms apart on one credential, and the fifth when a slot frees', async () => {
    const clock = new FakeClock();
    const s = new ReadScheduler({ clock });
    const m = manual();
    const t0 = clock.now();
    for (let i = 0; i < 5; i++) s.enqueue(task(clock, m, `k${i}`)).catch(() => {});
    await clock.tick(5000);
    expect(m.starts.map((x) => x.key)).toEqual(['k0', 'k1', 'k2', 'k3']);
    expect(m.starts.map((x) => x.at - t0)).toEqual([0, 250, 500, 750]);
    // Only one timer is ever armed, for the earliest ready time.
    expect(clock.pendingTimers()).toBe(0);
    m.starts[0].resolve({ ok: true });
    await clock.tick(0);
    expect(m.starts.map((x) => x.key)).toContain('k4');
  });

  it('needs a free slot in every lane of a read, and a limit below 1 counts as 1', async () => {
    const clock = new FakeClock();
    const s = new ReadScheduler({ clock, limits: { play: 0 } });
    const m = manual();
    s.enqueue(task(clock, m, 'play1', { lanes: ['play'], accounts: [] }));
    s.enqueue(task(clock, m, 'both', { lanes: ['apple', 'play'], accounts: [] }));
    s.enqueue(task(clock, m, 'apple1', { lanes: ['apple'], accounts: [] }));
    await clock.tick(0);
    expect(m.starts.map((x) => x.key)).toEqual(['play1', 'apple1']);
    m.starts[0].resolve(1);
    await clock.tick(0);
    expect(m.starts.map((x) => x.key)).toEqual(['play1', 'apple1', 'both']);
  });

  it('joins a key already queued or running and lets a more urgent caller raise it', async () => {
    const clock = new FakeClock();
    const s = new ReadScheduler({ clock, limits: { local: 1 } });
    const m = manual();
    const first = s.enqueue(task(clock, m, 'a', { lanes: ['local'], accounts: [] }));
    const b = s.enqueue(task(clock, m, 'b', { lanes: ['local'], accounts: [] }));
    const c = s.enqueue(task(clock, m, 'c', { lanes: ['local'], accounts: [] }));
    expect(s.enqueue(task(clock, m, 'a', { lanes: ['local'], accounts: [] }))).toBe(first);
    expect(s.enqueue(task(clock, m, 'c', { lanes: ['local'], accounts: [], priority: 0 }))).toBe(c);
    m.starts[0].resolve('A');
    await clock.tick(0);
    expect(m.starts.map((x) => x.key)).toEqual(['a', 'c']);
    expect(await first).toBe('A');
    s.clear((k) => k === 'b');
    await expect(b).rejects.toThrow('cancelled');
  });

  it('starts queued reads by priority, then by arrival, also after a raise', async () => {
    const clock = new FakeClock();
    const s = new ReadScheduler({ clock, limits: { local: 1 } });
    const m = manual();
    const local = (key: string, priority: number) => void s.enqueue(task(clock, m, key, { lanes: ['local'], accounts: [], priority })).catch(() => {});
    local('hold', 0);
    for (const [key, priority] of [['a', 2], ['b', 1], ['c', 2], ['d', 0], ['e', 1]] as const) local(key, priority);
    s.raise('c', 1);
    s.raise('a', 3);
    for (let i = 0; i < 6; i++) {
      m.starts[i].resolve(i);
      await clock.tick(0);
    }
    expect(m.starts.map((x) => x.key)).toEqual(['hold', 'd', 'b', 'c', 'e', 'a']);
  });

  it('follows the App Store quota: pause, spread over the hour, or the plain gap', async () => {
    const cases: Array<[number, number]> = [
      [90, 600000],
      [100, 600000],
      [500, 9000],
      [3000, 250],
    ];
    for (const [remaining, gap] of cases) {
      const clock = new FakeClock();
      const s = new ReadScheduler({ clock });
      const m = manual();
      s.enqueue(task(clock, m, 'q'));
      await clock.tick(0);
      const t = clock.now();
      m.starts[0].resolve({ ok: true, quota: { store: 'apple', limit: 3600, remaining, throttled: false } });
      s.enqueue(task(clock, m, 'next'));
      await clock.tick(gap + 1000);
      const next = m.starts.find((x) => x.key === 'next')!;
      expect(next.at - t, `remaining ${remaining}`).toBe(gap);
      expect(s.stats().quota['apple:a1'].remaining).toBe(remaining);
    }
  });

  it('keeps the lower remaining count of the same hour', async () => {
    const clock = new FakeClock();
    const s = new ReadScheduler({ clock });
    const answer = (remaining: number) => async () => ({ quota: { store: 'apple', limit: 3600, remaining } });
    await s.enqueue({ key: 'x', lanes: ['apple'], accounts: ['apple:a1'], priority: 0, run: answer(400) });
    await clock.tick(60000);
    await s.enqueue({ key: 'y', lanes: ['apple'], accounts: ['apple:a1'], priority: 0, run: answer(3000) });
    expect(s.stats().quota['apple:a1'].remaining).toBe(400);
    expect(s.stats().paused['apple:a1']).toBeGreaterThan(clock.now());
    // After an hour the old record no longer holds.
    await clock.tick(3600000);
    const p = s.enqueue({ key: 'z', lanes: ['apple'], accounts: ['apple:a1'], priority: 0, run: answer(3000) });
    await clock.tick(0);
    await p;
    expect(s.stats().quota['apple:a1'].remaining).toBe(3000);
  });

  it('retries a throttled read up to four tries with growing waits, keeping its place and the promise', async () => {
    const clock = new FakeClock();
    clock.randomValue = 0; // the shortest wait of each range
    const s = new ReadScheduler({ clock });
    const starts: number[] = [];
    let settled = false;
    const throttled = { ok: false, output: 'HTTP 429 Too Many Requests' };
    const p = s.enqueue({
      key: 't',
      lanes: ['play'],
      accounts: ['play:p1'],
      priority: 0,
      run: async () => {
        starts.push(clock.now());
        return throttled;
      },
    });
    p.then(() => (settled = true));
    const t0 = clock.now();
    await clock.tick(2400);
    expect(starts.length).toBe(1);
    expect(settled).toBe(false);
    await clock.tick(60000);
    expect(starts.map((t) => t - t0)).toEqual([0, 2500, 7500, 17500]);
    expect(settled).toBe(true);
    expect(await p).toBe(throttled);
  });

  it('counts a read that stays throttled as failed, and an error text can mean throttling', async () => {
    const clock = new FakeClock();
    const s = new ReadScheduler({ clock, maxAttempts: 2 });
    let tries = 0;
    const p = s.enqueue({
      key: 'e',
      lanes: ['apple'],
      accounts: [],
      priority: 0,
      run: async () => {
        tries += 1;
        throw new Error('RESOURCE_EXHAUSTED: rate limit');
      },
    });
    const hold = s.enqueue({ key: 'hold', lanes: ['local'], accounts: [], priority: 0, run: () => new Promise(() => {}) });
    void hold;
    p.catch(() => {});
    await clock.tick(20000);
    expect(tries).toBe(2);
    await expect(p).rejects.toThrow('RESOURCE_EXHAUSTED');
    expect(s.stats()).toMatchObject({ done: 1, failed: 1, running: 1 });
  });

  it('ignores a classifier and listeners that throw', async () => {
    const clock = new FakeClock();
    const s = new ReadScheduler({
      clock,
      classify: () => {
        throw new Error('bad classifier');
      },
    });
    s.subscribe(() => {
      throw new Error('bad listener');
    });
    await expect(s.enqueue({ key: 'k', lanes: ['local'], accounts: [], priority: 0, run: async () => 7 })).resolves.toBe(7);
  });
});

describe('ReadRegistry', () => {
  function setup(justNowMs = 20000) {
    const clock = new FakeClock();
    const scheduler = new ReadScheduler({ clock });
    const events: Array<[string, string]> = [];
    const registry = new ReadRegistry(scheduler, { clock, justNowMs, onEvent: (k, e) => events.push([k, e.kind]) });
    return { clock, scheduler, registry, events };
  }

  it('reads a key once for two callers and remembers the result for the just-now window', async () => {
    const { clock, registry, events } = setup();
    let runs = 0;
    const spec = { key: 'k', lanes: ['local'] as const, accounts: [], priority: 0, tags: ['all'], run: async () => ++runs };
    const a = registry.read(spec);
    const b = registry.read(spec);
    expect(a).toBe(b);
    expect(registry.state({ tags: ['all'] }).busy).toBe(true);
    expect(await a).toBe(1);
    await flush();
    expect(registry.state('k')).toMatchObject({ busy: false, justNow: true, error: null });
    await clock.tick(10000);
    expect(await registry.read(spec)).toBe(1);
    expect(await registry.read(spec, { force: true })).toBe(2);
    expect(events).toEqual([
      ['k', 'start'],
      ['k', 'done'],
      ['k', 'start'],
      ['k', 'done'],
    ]);
    await clock.tick(20100);
    expect(registry.state('k').justNow).toBe(false);
  });

  it('keeps the last outcome through a cancellation, and records a failure', async () => {
    const { registry } = setup();
    const spec = (run: () => Promise<unknown>) => ({ key: 'k', lanes: ['local'] as const, accounts: [], priority: 0, run });
    await registry.read(spec(async () => 'old'));
    await expect(registry.read(spec(async () => Promise.reject(new Error('store down'))), { force: true })).rejects.toThrow();
    await flush();
    expect(registry.state('k').error).toBe('store down');
    await expect(registry.read(spec(async () => Promise.reject(new Error('request Cancelled'))), { force: true })).rejects.toThrow();
    await flush();
    expect(registry.state('k').error).toBe('store down');
  });

  it('makes a covered key wait for the batch and return its fresh result; release frees a key', async () => {
    const { registry } = setup();
    let reads = 0;
    const spec = { key: 'k', lanes: ['local'] as const, accounts: [], priority: 2, run: async () => ++reads };
    let releaseLater!: () => void;
    const gate = new Promise<void>((r) => (releaseLater = r));
    const group = registry.group({
      key: 'all',
      tags: ['all'],
      covers: ['k', 'other'],
      run: async (h) => {
        await gate;
        h.release('k');
        await registry.read(spec);
        return true;
      },
    });
    expect(registry.active('other')).toBe(true);
    const waiting = registry.read({ ...spec, priority: 0 });
    await flush();
    expect(reads).toBe(0);
    releaseLater();
    expect(await group).toBe(true);
    expect(await waiting).toBe(1);
    expect(reads).toBe(1);
    expect(registry.active('other')).toBe(false);
  });

  it('cancels a queued read by tag and asks the host to stop a running one', async () => {
    const { registry, scheduler } = setup();
    scheduler.setLimits({ local: 1 });
    const cancelled: string[] = [];
    const never = () => new Promise(() => {});
    const running = registry.read({ key: 'r', lanes: ['local'], accounts: [], priority: 0, tags: ['app:x'], run: never, cancel: () => cancelled.push('r') });
    const queued = registry.read({ key: 'q', lanes: ['local'], accounts: [], priority: 0, tags: ['app:x'], run: never, cancel: () => cancelled.push('q') });
    void running;
    registry.cancel({ tags: ['app:x'] });
    await expect(queued).rejects.toThrow('cancelled');
    expect(cancelled).toEqual(['r']);
  });

  it('tells coalesced listeners once per burst, on one timer, and the end of just-now after the last read of a batch', async () => {
    const { clock, registry } = setup(1000);
    const calls = { a: 0, b: 0, c: 0 };
    registry.subscribeCoalesced(() => (calls.a += 1));
    registry.subscribeCoalesced(() => (calls.b += 1));
    const offC = registry.subscribeCoalesced(() => (calls.c += 1));
    const spec = (key: string) => ({ key, lanes: ['local'] as const, accounts: [], priority: 0, run: async () => key });
    // A batch read one after the other, 300 ms apart: every change within 200 ms is one call.
    await registry.read(spec('k1'));
    await flush();
    expect(clock.pendingTimers()).toBe(2); // the listeners' one timer and the end of just-now
    offC();
    await clock.tick(200);
    expect(calls).toEqual({ a: 1, b: 1, c: 0 });
    await clock.tick(100);
    await registry.read(spec('k2'));
    await flush();
    await clock.tick(200);
    expect(calls).toEqual({ a: 2, b: 2, c: 0 });
    // The end of just-now is told 1050 ms after the last read settled (at 300), not the first.
    await clock.tick(849);
    expect(calls.a).toBe(2);
    await clock.tick(1);
    expect(calls.a).toBe(2);
    await clock.tick(200);
    expect(calls).toEqual({ a: 3, b: 3, c: 0 });
    expect(clock.pendingTimers()).toBe(0);
  });

  it('reports the pause of a credential it read with', async () => {
    const { registry, clock } = setup();
    await registry.read({
      key: 'k',
      lanes: ['apple'],
      accounts: ['apple:a1'],
      priority: 0,
      run: async () => ({ quota: { store: 'apple', limit: 3600, remaining: 90 } }),
    });
    expect(registry.state('k').pausedUntil).toBe(clock.now() + 600000);
    expect(registry.invalidate((k) => k === 'k')).toEqual(['k']);
    expect(registry.state('k').lastAt).toBeNull();
  });
});
