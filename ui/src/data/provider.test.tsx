import { act, cleanup, render, renderHook, waitFor } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ShellData } from '../app/shell-data';
import { JumpClock } from './fake-clock';
import { minutesAgo, saved, type FakeHost, type Handler } from './fake-host';
import { entry, world } from './one-app-world';
import { RefreshAllButton, useRead, useReadState, useWrite } from './hooks';
import { DataProvider, useData, type DataValue } from './provider';
import { LIVE_PORTFOLIO_KEY } from './rules';

// The value must keep every member the shell reads.
const shellCompatible = (v: DataValue): ShellData => v;
void shellCompatible;

vi.mock('../app/dialogs/DryRunPreview', () => ({ requestDryRunPreview: vi.fn(async () => true) }));

let host: FakeHost | null = null;
let latest: DataValue | null = null;
// Reads a test started finish before the next test's host is installed.
afterEach(async () => {
  if (latest) {
    const { scheduler, registry } = latest;
    await waitFor(() => expect(scheduler.stats().queued + scheduler.stats().running).toBe(0));
    await waitFor(() => expect(registry.state({ tags: ['all', 'portfolio-check', 'import', 'check'] }).busy).toBe(false));
  }
  latest = null;
  cleanup();
  host?.uninstall();
  host = null;
  localStorage.clear();
});

function Probe({ onValue }: { onValue?: (v: DataValue) => void }) {
  const value = useData();
  latest = value;
  onValue?.(value);
  return null;
}

function mount(children?: ReactNode) {
  let value!: DataValue;
  const utils = render(
    <StrictMode>
      <DataProvider clock={new JumpClock()}>
        <Probe onValue={(v) => (value = v)} />
        {children}
      </DataProvider>
    </StrictMode>,
  );
  return { ...utils, get: () => value };
}

const appReadsOf = (h: FakeHost) => h.sidecarMethods().filter((m) => !m.endsWith('project.icon'));

describe('DataProvider start', () => {
  it('starts once under strict mode and reads everything of every app once', async () => {
    host = world();
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    await waitFor(() => expect(appReadsOf(host!).length).toBe(14));
    await waitFor(() => expect(get().registry.state({ tags: ['all'] }).busy).toBe(false));
    expect(host.count('app_info')).toBe(1);
    expect(host.count('projects_list')).toBe(1);
    expect(host.count('portfolio_status', (a) => a.live === true)).toBe(1);
    expect(host.count('portfolio_status', (a) => a.live === false)).toBe(1);
    expect(new Set(appReadsOf(host)).size).toBe(14);
    expect(host.count('sidecar_call', (a) => a.method === 'project.icon')).toBe(1);
    expect(get().apps.map((a) => [a.name, a.pairing])).toEqual([['Harbor', 'folder']]);
    expect(get().live?.value.apps).toHaveLength(1);
  });

  it('reads nothing whose saved copy is within its age limit', async () => {
    host = world({}, { cached: (a) => (a.method === 'portfolio.status' ? { value: { apps: [entry], at: minutesAgo(1) }, at: minutesAgo(1) } : saved({}, minutesAgo(1))) });
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    await waitFor(() => expect(get().registry.state({ tags: ['all'] }).busy).toBe(false));
    expect(appReadsOf(host)).toEqual([]);
    expect(host.count('portfolio_status', (a) => a.live === true)).toBe(0);
  });

  it('with auto-read off reads no store but still checks the folders, and Refresh all reads everything', async () => {
    host = world({}, { autoRead: false });
    const { get, getByRole } = mount(<RefreshAllButton />);
    await waitFor(() => expect(get().ready).toBe(true));
    await waitFor(() => expect(host!.count('portfolio_status', (a) => a.live === false)).toBe(1));
    await waitFor(() => expect(get().ready).toBe(true));
    expect(appReadsOf(host)).toEqual([]);
    act(() => getByRole('button').click());
    await waitFor(() => expect(appReadsOf(host!).length).toBe(14));
    expect(host.count('portfolio_status', (a) => a.live === true)).toBe(1);
  });

  it('survives host answers of any shape', async () => {
    host = world({
      projects_list: () => [null, 3, { id: 7 }, { id: 'x', path: '/p' }, { id: 'x', path: '/q' }],
      accounts_list: () => ({ not: 'a list' }),
      workspace_get: () => 'garbage',
      store_apps_cached: () => [{ account: 5 }, { account: 'a', value: { apps: 'no' } }],
      portfolio_status: () => ({ apps: 'nope' }),
      sidecar_call: () => null,
      app_info: () => 42,
    });
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    expect(get().projects.map((p) => p.path)).toEqual(['/p']);
    expect(get().settings.refresh.everyMinutes).toBe(15);
  });
});

describe('DataProvider saved store apps', () => {
  it('takes the host\'s saved store-app reads back after a reload, an account never read staying unimported', async () => {
    const apps = { store: 'android', apps: [{ store: 'android', id: 'com.reef', name: 'Reef' }] };
    host = world(
      {
        projects_list: () => [],
        store_apps_cached: () => [
          { account: 'a1', entry: null },
          { account: 'g1', entry: { value: apps, at: '2026-01-01T00:00:00Z' } },
        ],
      },
      { autoRead: false },
    );
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    expect(get().storeApps).toEqual({ g1: { value: apps, at: '2026-01-01T00:00:00Z' } });
    expect(get().apps.map((a) => [a.name, a.project, a.android?.key])).toEqual([['Reef', null, 'android:g1:com.reef']]);
  });
});

describe('DataProvider changes', () => {
  it('rolls back settings that were not saved and says so', async () => {
    host = world({ settings_set: () => Promise.reject({ code: -1, message: 'parallel reads: 1 to 8' }) }, { autoRead: false });
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    const before = get().settings;
    await act(() => get().updateSettings({ ...before, refresh: { ...before.refresh, parallel: 99 } }));
    expect(get().settings.refresh.parallel).toBe(4);
    expect(get().toasts.at(-1)).toMatchObject({ kind: 'bad', title: 'Not saved', detail: 'parallel reads: 1 to 8' });
  });

  it('reports an import where one of two accounts failed', async () => {
    host = world(
      {
        store_apps_refresh: (a) =>
          a.id === 'g1' ? Promise.reject({ code: -1, message: 'key refused' }) : { value: { apps: [{ store: 'ios', id: '9', name: 'N' }] }, at: 'now' },
      },
      { autoRead: false },
    );
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    await act(() => get().importApps());
    expect(get().toasts.at(-1)).toMatchObject({ kind: 'info', title: '1 account could not be read', detail: 'Play: key refused' });
  });

  it('reads the portfolio again, quietly, after a change that outdates it', async () => {
    host = world({}, { autoRead: false });
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    await act(() => get().refreshPortfolio(true));
    const toastsBefore = get().toasts.length;
    expect(host.count('portfolio_status', (a) => a.live === true)).toBe(1);
    act(() => get().invalidate('f1', 'owner.play_rollout'));
    await waitFor(() => expect(host!.count('portfolio_status', (a) => a.live === true)).toBe(2));
    await waitFor(() => expect(host!.sidecarMethods()).toEqual(expect.arrayContaining(['f1:apple.status', 'f1:play.status'])));
    expect(host.sidecarMethods()).not.toContain('f1:reviews.list');
    expect(get().toasts.length).toBe(toastsBefore);
  });

  it('ends a cancelled live read in the info toast "Cancelled"', async () => {
    let reject!: (e: unknown) => void;
    host = world({ portfolio_status: (a) => (a.live ? new Promise((_, r) => (reject = r)) : { apps: [] }), job_cancel: () => (reject({ code: -32800, message: 'request cancelled' }), true) }, { autoRead: false });
    const { get } = mount();
    await waitFor(() => expect(get().ready).toBe(true));
    let done!: Promise<boolean>;
    act(() => {
      done = get().refreshPortfolio(true);
    });
    await waitFor(() => expect(get().portfolioBusy).toBe('live'));
    const job = get().toasts.at(-1)!.job!;
    act(() => get().cancelJob(job));
    expect(await done).toBe(false);
    await waitFor(() => expect(get().toasts.at(-1)).toMatchObject({ kind: 'info', title: 'Cancelled' }));
    expect(get().registry.outcome(LIVE_PORTFOLIO_KEY)).toBeUndefined();
  });
});

function wrapper({ children }: { children?: ReactNode }) {
  return (
    <DataProvider clock={new JumpClock()}>
      <Probe />
      {children}
    </DataProvider>
  );
}

describe('useRead', () => {
  it.each([
    ['a saved copy within its age limit', 1],
    ['a stale saved copy, with auto-read off', 20],
  ])('%s shows and reads nothing', async (_name, age) => {
    host = world({}, { autoRead: false, cached: (a) => (a.method === 'apple.status' ? saved({ v: 'saved' }, minutesAgo(age)) : null) });
    const { result } = renderHook(() => useRead('f1', 'apple.status', { network: true }), { wrapper });
    await waitFor(() => expect(result.current.data).toEqual({ v: 'saved' }));
    expect(result.current.fromCache).toBe(true);
    expect(result.current.stale).toBe(age > 5);
    expect(host.count('sidecar_call', (a) => a.method === 'apple.status')).toBe(0);
  });

  it('reads a stale network copy when auto-read is on, once for two views', async () => {
    host = world({ projects_list: () => [] }, { cached: (a) => (a.method === 'apple.status' ? saved({ v: 'saved' }, minutesAgo(20)) : null) });
    const { result } = renderHook(
      () => [useRead('f1', 'apple.status', { network: true }), useRead('f1', 'apple.status', { network: true })],
      { wrapper },
    );
    await waitFor(() => expect(result.current[0].data).toEqual({ method: 'apple.status' }));
    await waitFor(() => expect(result.current[1].data).toEqual({ method: 'apple.status' }));
    expect(result.current[0].fromCache).toBe(false);
    expect(host.count('sidecar_call', (a) => a.method === 'apple.status')).toBe(1);
  });

  it('reads a local read on every mount, also with auto-read off, and keeps data on a failure', async () => {
    let fail = false;
    host = world(
      { sidecar_call: (a) => (fail ? { ok: false, exitCode: 1, error: 'config broken' } : { ok: true, exitCode: 0, data: { n: a.method } }) },
      { autoRead: false },
    );
    const { result } = renderHook(() => useRead('f1', 'project.listings'), { wrapper });
    await waitFor(() => expect(result.current.data).toEqual({ n: 'project.listings' }));
    fail = true;
    act(() => result.current.refresh(true));
    await waitFor(() => expect(result.current.error).toBe('config broken'));
    expect(result.current.data).toEqual({ n: 'project.listings' });
  });
});

describe('useWrite', () => {
  async function setup(outcome: unknown, over: Record<string, Handler> = {}) {
    host = world({ write_with_confirm: () => outcome, ...over }, { autoRead: false });
    const { result } = renderHook(() => ({ w: useWrite('f1'), d: useData() }), { wrapper });
    await waitFor(() => expect(result.current.d.ready).toBe(true));
    return result;
  }

  it.each([
    ['exit code 3 is waiting, even with ok true', { stage: 'done', result: { ok: true, exitCode: 3, output: '10:00:00 [info] Apple waits for your decision' } }, { kind: 'info', title: 'Waiting for your decision', detail: 'Apple waits for your decision' }, true, false],
    ['a cancelled dialog', { stage: 'dialog' }, { kind: 'info', title: 'Not applied', detail: 'You chose Cancel in the dialog: nothing changed.' }, false, false],
    ['a failed second dry run', { stage: 'dry-run', dryRun: { ok: false, error: 'changed' } }, { kind: 'bad', title: 'The dry run failed, nothing was written' }, false, false],
    ['a failure', { stage: 'done', result: { ok: false, exitCode: 1, error: 'ECONNREFUSED' } }, { kind: 'bad', title: 'Not applied', detail: 'ECONNREFUSED · Check the internet connection and try again.' }, false, false],
    ['success', { stage: 'done', result: { ok: true, exitCode: 0, output: 'rolled out' } }, { kind: 'ok', title: 'Done', detail: 'rolled out' }, true, true],
  ])('%s', async (_name, outcome, toast, afterCalled, invalidated) => {
    const result = await setup(outcome);
    const after = vi.fn();
    const reads = host!.count('portfolio_status');
    await act(() => result.current.w.run({ method: 'owner.play_rollout', args: { percent: 20 }, title: 'Roll out', done: 'Done', after }));
    expect(result.current.d.toasts.at(-1)).toMatchObject(toast);
    expect(after).toHaveBeenCalledTimes(afterCalled ? 1 : 0);
    if (invalidated) await waitFor(() => expect(host!.count('portfolio_status')).toBe(reads + 1));
    else expect(host!.count('portfolio_status')).toBe(reads);
    expect(result.current.w.busy).toBeNull();
  });

  it('never opens the host dialog after its own dry run failed, and skips the dry run with preview off', async () => {
    const result = await setup({ stage: 'done', result: { ok: true, exitCode: 0 } }, { sidecar_call: () => ({ ok: false, error: 'no key' }) });
    await act(() => result.current.w.run({ method: 'owner.x', title: 'X' }));
    expect(host!.count('write_with_confirm')).toBe(0);
    await act(() => result.current.w.run({ method: 'owner.x', title: 'X', preview: false }));
    expect(host!.count('write_with_confirm')).toBe(1);
    expect(host!.count('sidecar_call', (a) => a.method === 'owner.x')).toBe(1);
  });
});

describe('useReadState', () => {
  it('fails outside the provider', () => {
    expect(() => renderHook(() => useReadState('k'))).toThrow('useReadState outside DataProvider');
  });
});

describe('DataProvider tray, card and notifications', () => {
  const lastArgs = (h: FakeHost, cmd: string) => h.calls.filter((c) => c.cmd === cmd).at(-1)?.args;
  const summary = (h: FakeHost) => lastArgs(h, 'tray_update')?.summary as Record<string, unknown> | undefined;
  const snapshot = (h: FakeHost) => lastArgs(h, 'card_snapshot')?.snapshot as Record<string, unknown> | undefined;
  const withRelease = (all: Record<string, unknown>[]) => ({ ...entry, release: { source: 'live', all, storeErrors: {} } });

  function mountOn(clock: JumpClock) {
    let value!: DataValue;
    render(
      <DataProvider clock={clock}>
        <Probe onValue={(v) => (value = v)} />
      </DataProvider>,
    );
    return () => value;
  }

  it('publishes the tray summary and the card snapshot from its apps', async () => {
    const rejected = withRelease([
      { store: 'ios', version: '2.0', phase: 'rejected', reason: 'Guideline 2.1' },
      { store: 'android', version: '2.0', phase: 'review' },
    ]);
    const low = { store: 'ios', id: 'r1', rating: 1, title: 'Bad', body: 'crashes', date: minutesAgo(60) };
    const health = { play: { crash: [{ date: '2026-01-01', values: { userPerceivedCrashRate: 0.02 }, dims: {} }] } };
    host = world({ portfolio_status: () => ({ apps: [rejected], at: minutesAgo(0) }) }, {
      autoRead: false,
      cached: (a) => (a.method === 'reviews.list' ? saved([low], minutesAgo(5)) : a.method === 'health' ? saved(health, minutesAgo(5)) : null),
    });
    const get = mountOn(new JumpClock());
    await waitFor(() => expect(get().ready).toBe(true));
    await act(() => get().refreshPortfolio(true));
    await waitFor(() => expect(summary(host!)).toMatchObject({
      tooltip: 'tidewarden · 1 in review · 1 needs you',
      attention: 1,
      muted: false,
      apps: [{ key: 'f1', name: 'Harbor', state: 'App Store: Rejected · Play: In review' }],
    }));
    expect(summary(host)!.labels).toMatchObject({ open: 'Open tidewarden', mute: 'Mute notifications for 1 hour', quit: 'Quit tidewarden' });
    await waitFor(() => expect(snapshot(host!)).toMatchObject({
      apps: 1,
      muted: false,
      rejections: [{ app: 'f1', name: 'Harbor', store: 'ios', version: '2.0', reason: 'Guideline 2.1' }],
      releases: [{ app: 'f1', store: 'android', phase: 'review' }],
      build: { version: '0.8.77', channel: 'stable' },
      // The saved reviews and health of every app feed the card.
      reviews: { recent: 1, low: [{ app: 'f1', rating: 1, text: 'Bad · crashes' }] },
      health: [{ app: 'f1', kinds: ['crash'] }],
    }));
  });

  it('keeps one mute for the page, the tray and the card, and ends it by itself', async () => {
    host = world({}, { autoRead: false });
    const clock = new JumpClock();
    const get = mountOn(clock);
    await waitFor(() => expect(get().ready).toBe(true));
    const muted = (flag: boolean) =>
      waitFor(() => {
        expect(get().muteUntil > clock.now()).toBe(flag);
        expect(summary(host!)).toMatchObject({ muted: flag, tooltip: flag ? 'tidewarden · muted' : 'tidewarden' });
        expect(snapshot(host!)).toMatchObject({ muted: flag });
      });

    act(() => get().setMute(60));
    expect(localStorage.getItem('tidewarden.muteUntil')).toBe(String(clock.now() + 3_600_000));
    await muted(true);
    // The tray's item toggles the same mute.
    act(() => host!.emit('tray-action', 'mute-toggle'));
    await muted(false);
    expect(localStorage.getItem('tidewarden.muteUntil')).toBe('0');
    act(() => host!.emit('tray-action', 'anything else'));
    await muted(true);
    // Half a second after the hour the tray says unmuted again, without anyone asking.
    act(() => clock.advance(3_600_500));
    await muted(false);

    // "read" reads everything, even with automatic reading off.
    act(() => host!.emit('tray-action', 'read'));
    await waitFor(() => expect(host!.count('portfolio_status', (a) => a.live === true)).toBe(1));
  });

  it.each([
    ['review to approved', 'approved', 1, 'Harbor: approved', 'App Store 1.0 passed review and is ready for release.', 0],
    ['review to rejected, with the reason', 'rejected', 1, 'Harbor: rejected by App Store', 'Version 1.0 was rejected. Missing screenshots', 0],
    ['a change while muted', 'approved', 0, '', '', 60],
  ])('tells a release change between two live reads of this page: %s', async (_name, to, count, title, body, mute) => {
    let phase = 'review';
    host = world(
      { portfolio_status: () => ({ apps: [withRelease([{ store: 'ios', version: '1.0', phase, reason: phase === 'rejected' ? 'Missing screenshots' : undefined }])], at: minutesAgo(0) }) },
      // A saved live read in another phase is no read of this page: nothing to tell on the first one.
      { autoRead: false, cached: (a) => (a.method === 'portfolio.status' ? { value: { apps: [withRelease([{ store: 'ios', version: '1.0', phase: 'live' }])] }, at: minutesAgo(30) } : null) },
    );
    const get = mountOn(new JumpClock());
    await waitFor(() => expect(get().ready).toBe(true));
    if (mute) act(() => get().setMute(mute));
    await act(() => get().refreshPortfolio(true));
    expect(host.count('notify')).toBe(0);
    phase = to;
    await act(() => get().refreshPortfolio(true));
    expect(host.calls.filter((c) => c.cmd === 'notify').map((c) => c.args)).toEqual(
      count ? [{ title, body, target: '{"screen":"app","appId":"f1","tab":"releases"}' }] : [],
    );
  });
});
