import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostEvent } from './bridge';
import {
  callHost,
  errorText,
  followHostRoutes,
  hostApi,
  makeJobId,
  onSidecarProgress,
  sidecarReads,
} from './host-api';

// A stand-in for the shell's page-side entry: records calls and lets a test emit events.
function fakeShell() {
  const handlers = new Map<string, Set<(event: HostEvent) => void>>();
  const entry = {
    invoke: vi
      .fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>()
      .mockResolvedValue(null),
    listen: vi.fn(async (event: string, handler: (event: HostEvent) => void) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => handlers.get(event)!.delete(handler);
    }),
  };
  window.__TIDEWARDEN_IPC__ = entry;
  const emit = (event: string, payload: unknown) =>
    handlers.get(event)?.forEach((handler) => handler({ event, payload }));
  const listening = (event: string) => handlers.get(event)?.size ?? 0;
  return { entry, emit, listening };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  delete window.__TIDEWARDEN_IPC__;
  vi.useRealTimers();
});

describe('makeJobId', () => {
  it('turns every character the host would not want into a dash', () => {
    expect(makeJobId('a b:c/d')).toMatch(/^a-b-c-d-[0-9a-z]+-\d+$/);
    expect(makeJobId('console.fill')).toMatch(/^console\.fill-[0-9a-z]+-\d+$/);
  });

  it('keeps the first 40 characters of a long name and stays within 64', () => {
    const id = makeJobId('x'.repeat(20) + 'y'.repeat(40));
    expect(id.startsWith('x'.repeat(20) + 'y'.repeat(20) + '-')).toBe(true);
    expect(id.length).toBeLessThanOrEqual(64);
    expect(id).toMatch(/^[A-Za-z0-9_.:-]{1,64}$/);
  });

  it('makes distinct ids within one millisecond', () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_750_000_000_000);
    const [a, b] = [makeJobId('check'), makeJobId('check')];
    const time = (1_750_000_000_000).toString(36);
    expect(a).not.toBe(b);
    expect(a.startsWith(`check-${time}-`)).toBe(true);
    expect(Number(b.split('-').pop())).toBe(Number(a.split('-').pop()) + 1);
  });
});

describe('errorText', () => {
  it.each([
    ['a text', 'Command x not allowed by ACL', 'Command x not allowed by ACL'],
    ['an error record', { code: -1, message: 'unknown project' }, 'unknown project'],
    ['an object without message', { code: 3 }, 'Something went wrong'],
    ['a message that is not a text', { message: 42 }, 'Something went wrong'],
    ['null', null, 'Something went wrong'],
    ['a number', 7, 'Something went wrong'],
  ])('of %s', (_, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe('host calls', () => {
  it('passes the shell refusal and the error record through unchanged', async () => {
    const { entry } = fakeShell();
    const record = { code: -32001, message: 'the tidewarden sidecar stopped', data: { x: 1 } };
    entry.invoke.mockRejectedValueOnce('Command x not allowed by ACL').mockRejectedValueOnce(record);
    await expect(callHost('x')).rejects.toBe('Command x not allowed by ACL');
    await expect(callHost('app_info')).rejects.toBe(record);
  });

  it('rejects with a text when there is no host', async () => {
    await expect(hostApi.appInfo()).rejects.toBe('the host bridge is not available');
  });

  // Every wrapper: the command it calls and exactly the argument object it sends.
  const calls: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
    ['appInfo', () => hostApi.appInfo(), 'app_info', {}],
    ['sidecarStatus', () => hostApi.sidecarStatus(), 'sidecar_status', {}],
    [
      'call',
      () => hostApi.call('system.tools'),
      'sidecar_call',
      { method: 'system.tools', projectId: null, params: null, job: null },
    ],
    [
      'call',
      () => hostApi.call('m', 'p', { a: 1 }, 'j'),
      'sidecar_call',
      { method: 'm', projectId: 'p', params: { a: 1 }, job: 'j' },
    ],
    [
      'cached',
      () => hostApi.cached('portfolio.status', '*', { live: true }),
      'cache_get',
      { method: 'portfolio.status', projectId: '*', args: { live: true } },
    ],
    ['cached', () => hostApi.cached('m', 'p'), 'cache_get', { method: 'm', projectId: 'p', args: {} }],
    ['clearCache', () => hostApi.clearCache(), 'cache_clear', {}],
    ['cancel', () => hostApi.cancel('j'), 'job_cancel', { job: 'j' }],
    [
      'aiFixInfo',
      () => hostApi.aiFixInfo('p', { code: 'c' }),
      'ai_fix_info',
      { projectId: 'p', finding: { code: 'c' } },
    ],
    [
      'aiFixRun',
      () => hostApi.aiFixRun('p', { code: 'c' }, 'j'),
      'ai_fix_run',
      { projectId: 'p', finding: { code: 'c' }, job: 'j' },
    ],
    ['aiFixUndo', () => hostApi.aiFixUndo('r'), 'ai_fix_undo', { runId: 'r' }],
    [
      'writeWithConfirm',
      () => hostApi.writeWithConfirm('m', 'p'),
      'write_with_confirm',
      { method: 'm', projectId: 'p', args: {}, job: null },
    ],
    ['projects', () => hostApi.projects(), 'projects_list', {}],
    ['addProject', () => hostApi.addProject(), 'project_add', {}],
    ['initProject', () => hostApi.initProject('game'), 'project_init', { profile: 'game' }],
    ['removeProject', () => hostApi.removeProject('i'), 'project_remove', { id: 'i' }],
    [
      'setProjectAccounts',
      () => hostApi.setProjectAccounts('i', null, 'a'),
      'project_set_accounts',
      { id: 'i', play: null, apple: 'a' },
    ],
    ['accounts', () => hostApi.accounts(), 'accounts_list', {}],
    ['addPlayAccount', () => hostApi.addPlayAccount('L'), 'account_add_play', { label: 'L', studio: null }],
    [
      'addAppleAccount',
      () => hostApi.addAppleAccount('L', 'K', 'I', 's'),
      'account_add_apple',
      { label: 'L', keyId: 'K', issuerId: 'I', studio: 's' },
    ],
    ['removeAccount', () => hostApi.removeAccount('i'), 'account_remove', { id: 'i' }],
    [
      'updateAccount',
      () => hostApi.updateAccount('i', 'L', null),
      'account_update',
      { id: 'i', label: 'L', studio: null },
    ],
    [
      'setPlayDeveloper',
      () => hostApi.setPlayDeveloper('i', '123'),
      'account_set_play_developer',
      { id: 'i', developerId: '123' },
    ],
    ['checkAccount', () => hostApi.checkAccount('i'), 'account_check', { id: 'i', job: null }],
    [
      'refreshStoreApps',
      () => hostApi.refreshStoreApps('i', 'j'),
      'store_apps_refresh',
      { id: 'i', job: 'j' },
    ],
    ['storeAppsCached', () => hostApi.storeAppsCached(), 'store_apps_cached', {}],
    ['workspace', () => hostApi.workspace(), 'workspace_get', {}],
    [
      'saveStudio',
      () => hostApi.saveStudio(null, 'N', 'teal'),
      'studio_save',
      { id: null, name: 'N', color: 'teal' },
    ],
    ['removeStudio', () => hostApi.removeStudio('i'), 'studio_remove', { id: 'i' }],
    ['studioLogo', () => hostApi.studioLogo('i'), 'studio_logo', { id: 'i', clear: false }],
    [
      'setOverrides',
      () => hostApi.setOverrides({ ignored: [] }),
      'overrides_set',
      { overrides: { ignored: [] } },
    ],
    [
      'setSettings',
      () => hostApi.setSettings({ keepDays: 3 }),
      'settings_set',
      { settings: { keepDays: 3 } },
    ],
    ['cacheInfo', () => hostApi.cacheInfo(), 'cache_info', {}],
    ['revealData', () => hostApi.revealData(), 'data_reveal', {}],
    ['notify', () => hostApi.notify('T', 'B'), 'notify', { title: 'T', body: 'B', target: null }],
    ['trayUpdate', () => hostApi.trayUpdate({ apps: [] }), 'tray_update', { summary: { apps: [] } }],
    ['reset', () => hostApi.reset(), 'app_reset', {}],
    ['portfolio', () => hostApi.portfolio(), 'portfolio_status', { live: false, stores: [], job: null }],
    [
      'portfolio',
      () => hostApi.portfolio(true, 'j', ['ios']),
      'portfolio_status',
      { live: true, stores: ['ios'], job: 'j' },
    ],
    ['openExternal', () => hostApi.openExternal('https://x'), 'open_external', { url: 'https://x' }],
    ['toolsInfo', () => hostApi.toolsInfo(), 'tools_info', {}],
    ['installTool', () => hostApi.installTool('ffmpeg', 'j'), 'tools_install', { tool: 'ffmpeg', job: 'j' }],
    ['uninstallTool', () => hostApi.uninstallTool('chrome'), 'tools_uninstall', { tool: 'chrome' }],
    ['updateCheck', () => hostApi.updateCheck(), 'update_check', {}],
    ['updateInstall', () => hostApi.updateInstall('1.2.3'), 'update_install', { version: '1.2.3' }],
    ['importFastlane', () => hostApi.importFastlane(), 'project_import_fastlane', { profile: null }],
    [
      'exportSave',
      () => hostApi.exportSave('f.csv', 'csv', 'a,b'),
      'export_save',
      { name: 'f.csv', kind: 'csv', content: 'a,b', personal: false },
    ],
    ['pickPriceSheet', () => hostApi.pickPriceSheet('p'), 'price_sheet_pick', { projectId: 'p' }],
    ['pickImage', () => hostApi.pickImage('p'), 'image_pick', { projectId: 'p' }],
    ['reveal', () => hostApi.reveal('p'), 'project_reveal', { projectId: 'p', rel: '', open: false }],
    ['locateProject', () => hostApi.locateProject('i'), 'project_locate', { id: 'i' }],
    ['resetState', () => hostApi.resetState(), 'state_reset', {}],
    [
      'logWebview',
      () => hostApi.logWebview('warn', 'm'),
      'log_webview',
      { level: 'warn', message: 'm', detail: null },
    ],
    [
      'sidecarReads.renders',
      () => sidecarReads.renders('p'),
      'sidecar_call',
      { method: 'project.renders', projectId: 'p', params: null, job: null },
    ],
  ];

  it.each(calls)('%s sends %s', async (_, run, command, args) => {
    const { entry } = fakeShell();
    await run();
    expect(entry.invoke).toHaveBeenCalledTimes(1);
    const [sentCommand, sentArgs = {}] = entry.invoke.mock.calls[0];
    expect(sentCommand).toBe(command);
    expect(JSON.parse(JSON.stringify(sentArgs))).toStrictEqual(args);
  });

  it('offers a wrapper for each of the 50 commands', () => {
    expect(Object.keys(hostApi)).toHaveLength(50);
    const covered = new Set(calls.map(([name]) => name));
    expect(Object.keys(hostApi).filter((name) => !covered.has(name))).toEqual([]);
  });
});

describe('host events', () => {
  let shell: ReturnType<typeof fakeShell>;
  beforeEach(() => {
    shell = fakeShell();
  });

  it('hands sidecar progress on as its params with the job', async () => {
    const seen: unknown[] = [];
    const subscription = onSidecarProgress((progress) => seen.push(progress));
    await subscription;
    shell.emit('sidecar-progress', { job: 'j1', params: { done: 2, total: 5 } });
    shell.emit('sidecar-progress', { job: 'j2', params: 'odd' });
    expect(seen).toEqual([{ done: 2, total: 5, job: 'j1' }, { job: 'j2' }]);
    (await subscription)();
    shell.emit('sidecar-progress', { job: 'j3', params: {} });
    expect(seen).toHaveLength(2);
  });

  it('follows the navigation events the way the app shell does', async () => {
    const go = vi.fn();
    let fail!: (error: Error) => void;
    const reload = vi.fn(() => new Promise<void>((_, reject) => (fail = reject)));
    const stop = followHostRoutes(go, reload);
    await flush();

    shell.emit('deep-link', 'settings:updates');
    shell.emit('deep-link', 'app:checks:1');
    shell.emit('deep-link', 'nowhere');
    shell.emit('tray-route', '{"screen":"app","appId":"p1","tab":"health"}');
    shell.emit('tray-route', 'not json');
    shell.emit('tray-route', '{"screen":"elsewhere"}');
    expect(go.mock.calls.map(([route]) => route)).toEqual([
      { screen: 'settings', section: 'updates' },
      { screen: 'app', appId: 'p1', tab: 'health' },
    ]);

    go.mockClear();
    shell.emit('deep-link-folder', 'p9');
    expect(go).not.toHaveBeenCalled();
    fail(new Error('reload failed'));
    await flush();
    expect(go).toHaveBeenCalledWith({ screen: 'app', appId: 'p9', tab: 'releases' });

    stop();
    await flush();
    expect(['deep-link', 'deep-link-folder', 'tray-route'].map(shell.listening)).toEqual([0, 0, 0]);
  });
});
