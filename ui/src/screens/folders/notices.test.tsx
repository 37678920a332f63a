import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { AppControls } from '../ignored/AppControls';
import { renderScreen, type Frame } from '../test-frame';
import { LinkFolderPanel, MissingFolderNotice } from './AppFolderNotices';

let frame: Frame | null = null;
afterEach(() => {
  cleanup();
  frame?.host.uninstall();
  frame = null;
});

const storeOnly: AppRecord = {
  key: 'i:1',
  target: 'i:1',
  name: 'Reef',
  project: null,
  ios: { key: 'i:1', account: 'a', store: 'ios', app: { id: '1', bundleId: 'com.reef', name: 'Reef' } } as AppRecord['ios'],
  android: { key: 'g:1', account: 'g', store: 'android', app: { id: 'com.reef', name: 'Reef' } } as AppRecord['android'],
  studio: null,
  pairing: 'id',
  ignoreKeys: ['app:i:1'],
  ignored: true,
  ignoredStores: [],
  sideKeys: { ios: 'app:i:1', android: 'app:g:1' },
  storeIcon: null,
};

describe('app page folder pieces', { timeout: 30000 }, () => {
  it('the link panel drops the app keys\' old links, links both keys to the new folder and says so', async () => {
    frame = renderScreen(<LinkFolderPanel app={storeOnly} />, {
      workspace_get: () => ({ overrides: { links: [{ key: 'i:1', project: 'old' }, { key: 'x', project: 'p' }] } }),
      project_init: () => ({ id: 'p9', name: 'reef-folder' }),
      overrides_set: (args) => args.overrides,
    });
    await waitFor(() => expect(frame!.data().overrides.links).toHaveLength(2));
    fireEvent.click(screen.getByRole('button', { name: 'Game' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start an app folder here' }));
    await waitFor(() => expect(frame!.data().toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'Reef is linked' }));
    expect(frame.host.calls.find((c) => c.cmd === 'project_init')!.args).toEqual({ profile: 'game' });
    expect(frame.routes.at(-1)).toEqual({ screen: 'app', appId: 'p9', tab: 'releases' });
    const links = (frame.host.calls.find((c) => c.cmd === 'overrides_set')!.args.overrides as { links: unknown[] }).links;
    expect(links).toEqual([
      { key: 'x', project: 'p' },
      { key: 'i:1', project: 'p9' },
      { key: 'g:1', project: 'p9' },
    ]);
  });

  it('the missing-folder notice writes the path with ~ and removes the folder, then goes to the portfolio', async () => {
    frame = renderScreen(<MissingFolderNotice project={{ id: 'p1', name: 'reef', path: '/home/u/apps/reef' }} name="Reef" />, {
      app_info: () => ({ home: '/home/u' }),
      project_remove: () => null,
    });
    await waitFor(() => expect(screen.getByText(/~\/apps\/reef/)).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: 'Remove from list' }));
    await waitFor(() => expect(frame!.routes.at(-1)).toEqual({ screen: 'portfolio' }));
    expect(frame.data().toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'Reef removed from the list' });
  });

  it('app controls show the pairing, move the app to a studio and mark an ignored app', async () => {
    frame = renderScreen(<AppControls app={storeOnly} />, {
      workspace_get: () => ({ studios: [{ id: 's1', name: 'Reef Games', color: 'teal' }] }),
      overrides_set: (args) => args.overrides,
    });
    expect(screen.getByText('Paired: same bundle id and package name')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'More actions' }).textContent).toBe('Ignored');
    await screen.findByRole('option', { name: 'Reef Games' });
    fireEvent.change(screen.getByRole('combobox', { name: 'Move to a studio' }), { target: { value: 's1' } });
    await waitFor(() => expect(frame!.host.count('overrides_set')).toBe(1));
    const sent = frame.host.calls.find((c) => c.cmd === 'overrides_set')!.args.overrides as { appStudio: unknown[] };
    expect(sent.appStudio).toEqual([
      { key: 'i:1', studio: 's1' },
      { key: 'g:1', studio: 's1' },
    ]);
  });
});
