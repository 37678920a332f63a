// One app folder on both stores with its two accounts, in a fake host: the world the data
// layer's tests run the real provider in.
import { installFakeHost, minutesAgo, type Handler } from './fake-host';

export const folder = { id: 'f1', path: '/w/harbor', name: 'Harbor', appleAccount: 'a1', playAccount: 'g1' };
export const accounts = [
  { id: 'a1', kind: 'apple', label: 'Apple' },
  { id: 'g1', kind: 'play', label: 'Play' },
];
export const entry = {
  project: '/w/harbor',
  app: { name: 'Harbor', platforms: { ios: {}, android: {} } },
  summary: { apple: { appId: '1', bundleId: 'com.h' }, play: { packageName: 'com.h' } },
  release: { source: 'live', all: [{ store: 'ios', version: '1.0', phase: 'live' }], storeErrors: {} },
};

export function world(over: Record<string, Handler> = {}, opts: { autoRead?: boolean; cached?: (a: Record<string, unknown>) => unknown } = {}) {
  return installFakeHost({
    app_info: () => ({ version: '0.8.77', home: '/home/u' }),
    projects_list: () => [folder],
    accounts_list: () => accounts,
    workspace_get: () => ({ settings: { refresh: { autoRead: opts.autoRead ?? true, parallel: 4, everyMinutes: 0 } }, overrides: {}, studios: [] }),
    store_apps_cached: () => [],
    sidecar_status: () => ({ running: true }),
    cache_get: (a) => (opts.cached ? opts.cached(a) : null),
    portfolio_status: () => ({ apps: [entry], at: minutesAgo(0) }),
    sidecar_call: (a) => ({ ok: true, outcome: 'ok', exitCode: 0, data: { method: a.method }, command: `tidewarden ${a.method}` }),
    ...over,
  });
}
