import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostEvent } from '../../lib/bridge';
import { installFakeHost } from '../../data/fake-host';
import { ReadRegistry } from '../../data/registry';
import { SYSTEM_TOOLS_KEY } from '../../data/rules';
import { ReadScheduler } from '../../data/scheduler';
import { setLanguage } from '../../lib/i18n';
import DependenciesScreen from './DependenciesScreen';
import { DepsEnvContext, type DepsEnv } from './env';
import { LocalToolsStep } from './LocalToolsStep';
import {
  applyDownloadEvent,
  downloadShare,
  infoForRow,
  localToolsDone,
  shortenHome,
  toolStatus,
  type SystemTool,
  type ToolInfo,
} from './model';

function fakeShell() {
  const handlers = new Map<string, Set<(event: HostEvent) => void>>();
  const pending = new Map<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  const entry = {
    invoke: vi.fn((cmd: string, args?: Record<string, unknown>) => {
      if (cmd === 'tools_install' || cmd === 'tools_uninstall') {
        return new Promise((resolve, reject) => pending.set(`${cmd}:${String(args?.tool)}`, { resolve, reject }));
      }
      return Promise.resolve(null);
    }),
    listen: vi.fn(async (event: string, handler: (event: HostEvent) => void) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => handlers.get(event)!.delete(handler);
    }),
  };
  window.__TIDEWARDEN_IPC__ = entry;
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h({ event, payload }));
  return { entry, emit, pending };
}

const tool = (over: Partial<SystemTool>): SystemTool => ({ id: 'x', name: 'X', found: true, usedFor: 'use', ...over });

const tools: SystemTool[] = [
  tool({ id: 'ffmpeg', name: 'ffmpeg', found: false, install: { kind: 'download' } }),
  tool({ id: 'ffprobe', name: 'ffprobe', found: false, install: { kind: 'download' } }),
  tool({ id: 'chrome', name: 'Chrome for Testing', found: true, source: 'app', path: '/home/ada/.local/share/x/chrome', install: { kind: 'download' } }),
  tool({ id: 'adb', name: 'Android Debug Bridge', found: false, install: { kind: 'link', url: 'https://developer.android.com/tools' } }),
  tool({ id: 'git', name: 'git', found: true, status: 'outdated', required: '2.40', version: '2.30', install: { kind: 'link', url: 'https://git-scm.com' } }),
];

const infos: ToolInfo[] = [
  { tool: 'ffmpeg', available: true, version: '9.0.2', size: 151141436, license: 'GPL', licenseUrl: 'https://ffmpeg.org/legal.html', source: 'https://github.com/BtbN/FFmpeg-Builds', installed: false, folder: 'tools/bin' },
  { tool: 'chrome', available: true, version: null, size: null, license: 'BSD', licenseUrl: 'https://github.com/x', source: 'https://googlechromelabs.github.io/chrome-for-testing/', installed: true, folder: 'tools/chrome' },
];

function makeEnv(over: Partial<DepsEnv> = {}): DepsEnv & { toasts: unknown[]; updates: unknown[] } {
  const toasts: unknown[] = [];
  const updates: unknown[] = [];
  return {
    toasts,
    updates,
    toast: (t) => toasts.push(t),
    updateToast: (id, patch) => updates.push({ id, ...patch }),
    cancelJob: vi.fn(),
    reload: vi.fn(async () => {}),
    home: '/home/ada',
    sidecarTools: null,
    readTools: vi.fn(async () => ({ report: { tools, androidSdk: { source: 'none', checked: ['/home/ada/Android/Sdk'] } }, info: infos })),
    ...over,
  };
}

const flush = () => act(async () => {});

beforeEach(() => setLanguage('en'));
afterEach(() => {
  cleanup();
  delete window.__TIDEWARDEN_IPC__;
});

describe('dependencies model', () => {
  it('names each status in order of precedence', () => {
    expect(toolStatus(tool({ found: false, status: 'outdated' }))).toMatchObject({ key: 'deps.missing', tone: 'warn' });
    expect(toolStatus(tool({ status: 'outdated', required: '7' }))).toMatchObject({ key: 'deps.outdated', values: { version: '7' } });
    expect(toolStatus(tool({ source: 'app' }))).toMatchObject({ key: 'deps.appCopy', tone: 'accent' });
    expect(toolStatus(tool({ source: 'path' }))).toMatchObject({ key: 'deps.installed', tone: 'ok' });
  });

  it('gives ffprobe the ffmpeg entry and link tools none', () => {
    expect(infoForRow(tools[1], infos)?.tool).toBe('ffmpeg');
    expect(infoForRow(tools[3], infos)).toBeUndefined();
  });

  it('follows only the running jobs and draws unknown totals as indeterminate', () => {
    const running = { ffmpeg: { job: 'a', stage: 'resolve', received: 0, total: null } };
    expect(applyDownloadEvent(running, { job: 'b', stage: 'download', received: 5, total: 10 })).toBe(running);
    const next = applyDownloadEvent(running, { job: 'a', stage: 'download', received: 5, total: 10 });
    expect(next.ffmpeg).toEqual({ job: 'a', stage: 'download', received: 5, total: 10 });
    expect(downloadShare(next.ffmpeg!)).toBe(0.5);
    expect(downloadShare({ job: 'a', stage: 'x', received: 5, total: 0 })).toBeNull();
    expect(downloadShare({ job: 'a', stage: 'x', received: 5, total: null })).toBeNull();
  });

  it('writes the home folder as ~ only as a whole folder', () => {
    expect(shortenHome('/home/ada', '/home/ada')).toBe('~');
    expect(shortenHome('/home/ada/x', '/home/ada/')).toBe('~/x');
    expect(shortenHome('/home/adam/x', '/home/ada')).toBe('/home/adam/x');
    expect(shortenHome('/opt/x', null)).toBe('/opt/x');
  });

  it('counts the welcome step done only with ffmpeg and chrome found', () => {
    expect(localToolsDone([])).toBe(false);
    expect(localToolsDone([tool({ id: 'ffmpeg' }), tool({ id: 'git', found: false })])).toBe(true);
    expect(localToolsDone([tool({ id: 'chrome', found: false })])).toBe(false);
  });
});

describe('DependenciesScreen', () => {
  it('shows tools, counts, the SDK and the tool cards after its read', async () => {
    fakeShell();
    const env = makeEnv();
    render(
      <DepsEnvContext.Provider value={env}>
        <DependenciesScreen />
      </DepsEnvContext.Provider>,
    );
    await flush();
    expect(screen.getByText('2 / 5')).toBeTruthy();
    expect(screen.getByText('2 of 5 found')).toBeTruthy();
    const chrome = document.querySelector('[data-tool="chrome"]') as HTMLElement;
    expect(within(chrome).getByText('App copy')).toBeTruthy();
    expect(within(chrome).getByText('~/.local/share/x/chrome').getAttribute('title')).toBe('/home/ada/.local/share/x/chrome');
    expect(within(chrome).getByText('Remove')).toBeTruthy();
    const ffmpeg = document.querySelector('[data-tool="ffmpeg"]') as HTMLElement;
    expect(within(ffmpeg).getByText('Download').closest('button')!.getAttribute('title')).toBe(
      'GPL · https://github.com/BtbN/FFmpeg-Builds',
    );
    expect(within(ffmpeg).getByText('· 151 MB')).toBeTruthy();
    expect(within(document.querySelector('[data-tool="ffprobe"]') as HTMLElement).queryByRole('button')).toBeNull();
    expect(within(document.querySelector('[data-tool="git"]') as HTMLElement).getByText('Too old (needs 2.40)')).toBeTruthy();
    expect(within(document.querySelector('[data-tool="git"]') as HTMLElement).queryByText('Get it')).toBeNull();
    expect(within(document.querySelector('[data-tool="adb"]') as HTMLElement).getByText('Get it')).toBeTruthy();
    expect(screen.getByText('~/Android/Sdk')).toBeTruthy();
    expect(screen.getByText('ffmpeg 9.0.2')).toBeTruthy();
    expect(screen.getByText('In the app data folder (tools/chrome)')).toBeTruthy();
    expect(screen.getByLabelText('Copy "tidewarden doctor"')).toBeTruthy();
  });

  it('runs a download with progress, a cancel and the cancelled toast', async () => {
    const shell = fakeShell();
    const env = makeEnv();
    render(
      <DepsEnvContext.Provider value={env}>
        <DependenciesScreen />
      </DepsEnvContext.Provider>,
    );
    await flush();
    fireEvent.click(within(document.querySelector('[data-tool="ffmpeg"]') as HTMLElement).getByText('Download'));
    await flush();
    const call = shell.entry.invoke.mock.calls.find(([cmd]) => cmd === 'tools_install')!;
    const job = (call[1] as { job: string }).job;
    expect(job).toMatch(/^dl-ffmpeg-[0-9a-z]+-\d+$/);
    expect(env.toasts[0]).toMatchObject({ id: job, kind: 'job', title: 'Downloading ffmpeg', detail: 'Finding the download', job });

    // Another job's event changes nothing; this job's fills the bar on both rows.
    act(() => shell.emit('tool-download', { job: 'other', tool: 'ffmpeg', stage: 'install', received: 1, total: 1 }));
    expect(document.querySelector('[data-tool="ffmpeg"] [data-stage]')!.getAttribute('data-stage')).toBe('resolve');
    act(() => shell.emit('tool-download', { job, tool: 'ffmpeg', stage: 'download', received: 50_000_000, total: 151_000_000 }));
    const row = document.querySelector('[data-tool="ffprobe"]') as HTMLElement;
    expect(within(row).getByText('Downloading')).toBeTruthy();
    expect(within(row).getByText('50 MB / 151 MB')).toBeTruthy();
    expect(row.querySelector('.prog span')!.getAttribute('data-pct')).toBe('33');

    fireEvent.click(within(row).getByText('Cancel'));
    expect(env.cancelJob).toHaveBeenCalledWith(job);
    await act(async () => shell.pending.get('tools_install:ffmpeg')!.reject({ code: -1, message: 'cancelled' }));
    expect(env.updates[0]).toMatchObject({ id: job, kind: 'info', title: 'Cancelled', detail: 'The partial download was deleted.' });
    expect(document.querySelector('[data-tool="ffmpeg"] [data-stage]')).toBeNull();
    expect(env.readTools).toHaveBeenCalledTimes(2);
  });

  it('keeps the old list and shows the error when the read fails; removal errors show there too', async () => {
    const shell = fakeShell();
    let fail = false;
    const env = makeEnv({
      readTools: vi.fn(async () => {
        if (fail) throw { code: -1, message: 'the tidewarden sidecar stopped' };
        return { report: { tools }, info: infos };
      }),
    });
    render(
      <DepsEnvContext.Provider value={env}>
        <DependenciesScreen />
      </DepsEnvContext.Provider>,
    );
    await flush();
    fail = true;
    fireEvent.click(screen.getByText('Check again'));
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('the tidewarden sidecar stopped');
    expect(screen.getByText('2 of 5 found')).toBeTruthy();
    expect(screen.queryByText('Android SDK')).toBeNull();

    fail = false;
    fireEvent.click(screen.getByText('Remove'));
    await act(async () => shell.pending.get('tools_uninstall:chrome')!.resolve(null));
    expect(env.toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'Removed from the app data folder' });
  });

  it('shows a failed download as a bad toast in Turkish too', async () => {
    setLanguage('tr');
    const shell = fakeShell();
    const env = makeEnv();
    render(
      <DepsEnvContext.Provider value={env}>
        <DependenciesScreen />
      </DepsEnvContext.Provider>,
    );
    await flush();
    expect(screen.getByText('Bu bilgisayardaki araçlar')).toBeTruthy();
    fireEvent.click(within(document.querySelector('[data-tool="ffmpeg"]') as HTMLElement).getByText('İndir'));
    await act(async () => shell.pending.get('tools_install:ffmpeg')!.reject({ code: -1, message: 'checksum mismatch for /a (deleted)' }));
    expect(env.updates[0]).toMatchObject({ kind: 'bad', title: 'İndirme başarısız oldu', detail: 'checksum mismatch for /a (deleted)' });
  });
});

describe('LocalToolsStep', () => {
  // The guide's runner as the guide has it: busy marker, then the work, then the reload.
  const guideRun = (env: ReturnType<typeof makeEnv>, marks: string[]) => async (key: string, work: () => Promise<unknown>) => {
    marks.push(key);
    await work();
    await env.reload();
    marks.push('done');
  };

  it('downloads through the guide\'s runner: toast, reload, and a cancel reads as a failure', async () => {
    const shell = fakeShell();
    const env = makeEnv({ sidecarTools: { tools } });
    const marks: string[] = [];
    render(
      <DepsEnvContext.Provider value={env}>
        <LocalToolsStep heading={<h2>Check the local tools</h2>} busy={false} run={guideRun(env, marks)} />
      </DepsEnvContext.Provider>,
    );
    expect(within(document.querySelector('[data-tool="chrome"]') as HTMLElement).getByText('App copy')).toBeTruthy();
    expect(within(document.querySelector('[data-tool="ffprobe"]') as HTMLElement).queryByText('Download')).toBeNull();
    expect(screen.getByText('The same check in a terminal:')).toBeTruthy();
    fireEvent.click(within(document.querySelector('[data-tool="ffmpeg"]') as HTMLElement).getByText('Download'));
    expect(marks).toEqual(['dl-ffmpeg']);
    await flush();
    await act(async () => shell.pending.get('tools_install:ffmpeg')!.reject({ code: -1, message: 'cancelled' }));
    expect(env.updates[0]).toMatchObject({ kind: 'bad', title: 'Download failed', detail: 'cancelled' });
    expect(env.reload).toHaveBeenCalled();
    expect(marks).toEqual(['dl-ffmpeg', 'done']);
  });

  it('disables its buttons while the guide is busy and waits for the list', () => {
    fakeShell();
    const run = async () => {};
    const { rerender } = render(
      <DepsEnvContext.Provider value={makeEnv()}>
        <LocalToolsStep heading={null} busy={false} run={run} />
      </DepsEnvContext.Provider>,
    );
    expect(screen.getByText('Loading')).toBeTruthy();
    rerender(
      <DepsEnvContext.Provider value={makeEnv({ sidecarTools: { tools } })}>
        <LocalToolsStep heading={null} busy run={run} />
      </DepsEnvContext.Provider>,
    );
    expect((screen.getAllByText('Download')[0].closest('button') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('depsEnvFromShell', () => {
  it('takes toasts, cancel, reload, home and the tools list from the shell data', async () => {
    const { depsEnvFromShell } = await import('./env');
    const data = {
      toast: vi.fn(() => 'id'),
      updateToast: vi.fn(),
      cancelJob: vi.fn(),
      reload: vi.fn(async () => {}),
      info: { home: '/home/ada' },
      sidecar: { tools: { tools, androidSdk: { source: 'none', checked: [] } } },
      registry: new ReadRegistry(new ReadScheduler({ spacingMs: 0 })),
    };
    const env = depsEnvFromShell(data);
    env.toast({ kind: 'ok', title: 'x' });
    expect(data.toast).toHaveBeenCalledWith({ kind: 'ok', title: 'x' });
    env.cancelJob('j');
    expect(data.cancelJob).toHaveBeenCalledWith('j');
    expect(env.home).toBe('/home/ada');
    expect(env.sidecarTools?.tools).toHaveLength(5);
    expect(depsEnvFromShell({ ...data, sidecar: null, info: null }).sidecarTools).toBeNull();
  });

  it('reads both lists through the registry under the tools key: forced, joined while running, failures kept', async () => {
    const { depsEnvFromShell } = await import('./env');
    let answer: unknown = { tools, androidSdk: { source: 'none', checked: [] } };
    const host = installFakeHost({ sidecar_call: () => answer, tools_info: () => infos });
    const registry = new ReadRegistry(new ReadScheduler({ spacingMs: 0 }));
    const read = vi.spyOn(registry, 'read');
    const env = depsEnvFromShell({ toast: vi.fn(), updateToast: vi.fn(), cancelJob: vi.fn(), reload: async () => {}, info: null, sidecar: null, registry });
    try {
      const [a, b] = [env.readTools(), env.readTools()];
      expect(registry.state(SYSTEM_TOOLS_KEY).busy).toBe(true);
      expect((await a).report.tools).toHaveLength(5);
      expect(await b).toBe(await a);
      expect(read.mock.calls[0]).toMatchObject([{ key: `*\u001fsystem.tools`, lanes: ['local'], accounts: [], priority: 0 }, { force: true }]);
      expect(host.calls.filter((c) => c.cmd === 'sidecar_call').map((c) => c.args)).toEqual([
        { method: 'system.tools', projectId: null, params: null, job: null },
      ]);
      expect(host.count('tools_info')).toBe(1);
      // Forced: a result from just before is not reused.
      expect((await env.readTools()).info).toEqual(infos);
      expect(host.count('sidecar_call')).toBe(2);
      answer = null;
      await expect(env.readTools()).rejects.toThrow('system.tools did not answer');
      expect(registry.state(SYSTEM_TOOLS_KEY).error).toBe('system.tools did not answer');
    } finally {
      host.uninstall();
    }
  });
});
