import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { renderScreen, type Frame } from '../test-frame';
import IgnoredScreen from './IgnoredScreen';
import { candidateLabel, MAX_CANDIDATES, pairKeys, pairOptions, restoreAll } from './model';

let frame: Frame | null = null;
afterEach(() => {
  cleanup();
  frame?.host.uninstall();
  frame = null;
});

function storeApp(key: string, side: 'ios' | 'android', name: string, id: string): AppRecord {
  const entry = { key, account: 'acc', store: side, app: { id, bundleId: side === 'ios' ? id : undefined, name } };
  return {
    key,
    target: key,
    name,
    project: null,
    ios: side === 'ios' ? (entry as AppRecord['ios']) : null,
    android: side === 'android' ? (entry as AppRecord['android']) : null,
    studio: null,
    pairing: 'single',
    ignoreKeys: [],
    ignored: false,
    ignoredStores: [],
    sideKeys: { ios: null, android: null },
    storeIcon: null,
  };
}

describe('pairing candidates', () => {
  it('offers at most 30, best first, each as its name and bundle id', () => {
    const me = storeApp('i:me', 'ios', 'Reef', 'com.example.reef');
    const others = Array.from({ length: 40 }, (_, i) => storeApp(`a:${i}`, 'android', `Other ${i}`, `com.other.a${i}`));
    const named = storeApp('a:name', 'android', 'Reef', 'com.zzz.other');
    const same = storeApp('a:same', 'android', 'Something', 'com.example.reef');
    const list = pairOptions(me, [me, ...others, named, same]);
    expect(list).toHaveLength(MAX_CANDIDATES);
    expect(list.slice(0, 2).map((a) => a.key)).toEqual(['a:same', 'a:name']);
    expect(candidateLabel(list[0])).toBe('Something · com.example.reef');
    expect(pairKeys(list[0], me)).toEqual({ ios: 'i:me', android: 'a:same' });
  });

  it('"Restore all" empties the whole ignore list, accounts and sides included', () => {
    const o = { pairs: [], unpairs: [], links: [], appStudio: [], ignored: ['account:x', 'project:p:ios', 'app:k'] };
    expect(restoreAll(o).ignored).toEqual([]);
    expect(restoreAll(o).pairs).toBe(o.pairs);
  });
});

describe('IgnoredScreen', { timeout: 30000 }, () => {
  it('lists an ignored account and restores everything; its footer opens the pairing card', async () => {
    frame = renderScreen(<IgnoredScreen />, {
      accounts_list: () => [{ id: 'x', label: 'Old Play', kind: 'play' }],
      workspace_get: () => ({ overrides: { ignored: ['account:x'] } }),
      overrides_set: (args) => args.overrides,
    });
    expect(await screen.findByText('Old Play')).toBeTruthy();
    expect(screen.getByText(/0 apps/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restore all' }));
    await waitFor(() => expect(frame!.host.count('overrides_set')).toBe(1));
    expect((frame.host.calls.find((c) => c.cmd === 'overrides_set')!.args.overrides as { ignored: string[] }).ignored).toEqual([]);
    expect(await screen.findByText('Nothing is ignored')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Settings > App pairing' }));
    expect(frame.routes.at(-1)).toEqual({ screen: 'settings', section: 'pairing' });
  });
});
