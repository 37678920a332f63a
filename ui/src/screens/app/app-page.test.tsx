import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { useData } from '../../data/provider';
import { renderScreen, type Frame } from '../test-frame';
import { editStore } from '../../data/edit-store';
import AppView from './AppView';

let frame: Frame | null = null;
afterEach(() => {
  cleanup();
  frame?.host.uninstall();
  frame = null;
});

const harbor = { id: 'p1', name: 'Harbor Lights', path: '/home/u/games/harbor', playAccount: null, appleAccount: null };
const accounts = [
  { id: 'a', label: 'Studio', kind: 'apple' },
  { id: 'g', label: 'Studio', kind: 'play' },
];
const storeApps = [
  { account: 'a', value: { apps: [{ store: 'ios', id: '64', bundleId: 'com.reef', name: 'Coral Drift' }] } },
  { account: 'g', value: { apps: [{ store: 'android', id: 'com.reef', name: 'Coral Drift' }] } },
];

/** The app page of the first app the data layer lists that `pick` accepts. */
function Page({ pick }: { pick: (app: AppRecord) => boolean }) {
  const data = useData();
  const app = data.apps.find(pick);
  return app ? <AppView app={app} tab="releases" /> : null;
}

const present = () => ({
  controls: !!document.querySelector('.app-controls'),
  link: !!screen.queryByText('Store only.'),
  missing: !!screen.queryByText('Folder not found.'),
  tabs: !!screen.queryByRole('tablist'),
  panel: !!screen.queryByRole('tabpanel'),
  // The hero's next step leads to a tab, so it needs the tabs.
  cta: !!document.querySelector('.ds-hero .pf-cta'),
});

describe('the app page mounts the controls and the folder panels', { timeout: 30000 }, () => {
  it.each([
    ['a folder app whose folder is there', { ...harbor }, (a: AppRecord) => a.key === 'p1', { controls: true, link: false, missing: false, tabs: true, panel: true, cta: true }],
    ['a folder app whose folder has gone', { ...harbor, missing: true }, (a: AppRecord) => a.key === 'p1', { controls: true, link: false, missing: true, tabs: false, panel: false, cta: false }],
    ['a store-only app', null, (a: AppRecord) => !a.project, { controls: true, link: true, missing: false, tabs: true, panel: true, cta: true }],
  ])('%s', async (_, project, pick, want) => {
    frame = renderScreen(<Page pick={pick} />, {
      projects_list: () => (project ? [project] : []),
      accounts_list: () => accounts,
      store_apps_cached: () => (project ? [] : storeApps),
    });
    await waitFor(() => expect(document.querySelector('[data-testid=app-page]')).toBeTruthy());
    expect(present()).toEqual(want);
    // The controls come right under the head, before any folder panel.
    const order = [...document.querySelectorAll('.app-controls, .notice, [role=tablist]')].map((e) => e.className);
    expect(order[0]).toContain('app-controls');
  });

  it('a store-only app has no revenue section and its link panel links the folder', async () => {
    frame = renderScreen(<Page pick={(a) => !a.project} />, {
      projects_list: () => [],
      accounts_list: () => accounts,
      store_apps_cached: () => storeApps,
      project_add: () => ({ id: 'p9', name: 'coral', path: '/home/u/coral' }),
      overrides_set: (args) => args.overrides,
    });
    await screen.findByText('Store only.');
    expect(screen.queryByRole('tab', { name: /Revenue/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Link a folder' }));
    await waitFor(() => expect(frame!.data().toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'Coral Drift is linked' }));
    const links = (frame.host.calls.find((c) => c.cmd === 'overrides_set')!.args.overrides as { links: unknown[] }).links;
    expect(links).toEqual([
      { key: 'ios:a:64', project: 'p9' },
      { key: 'android:g:com.reef', project: 'p9' },
    ]);
  });

  it('locating a missing folder brings the tabs back', async () => {
    let listed = { ...harbor, missing: true };
    frame = renderScreen(<Page pick={(a) => a.key === 'p1'} />, {
      projects_list: () => [listed],
      project_locate: () => {
        listed = { ...harbor, path: '/home/u/games/harbor-moved', missing: false };
        return listed;
      },
    });
    await screen.findByText('Folder not found.');
    expect(screen.queryByRole('tablist')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Locate…' }));
    await screen.findByRole('tablist');
    expect(screen.queryByText('Folder not found.')).toBeNull();
    expect(frame.host.calls.find((c) => c.cmd === 'project_locate')!.args).toEqual({ id: 'p1' });
    expect(frame.data().toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'Harbor Lights found' });
  });
});

describe('the leave guard', { timeout: 30000 }, () => {
  const unload = () => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it('asks before the page goes only while an app holds unsaved edits, and stops asking when the page closes', async () => {
    frame = renderScreen(<Page pick={(a) => a.key === 'p1'} />, {
      projects_list: () => [harbor],
      accounts_list: () => accounts,
      store_apps_cached: () => [],
    });
    await waitFor(() => expect(document.querySelector('[data-testid=app-page]')).toBeTruthy());
    expect(unload()).toBe(false);

    editStore.set('p1', { kind: 'listing', store: 'apple', lang: 'en-US', field: 'subtitle', value: 'New' }, 'listings', 'Old');
    // The guard is an effect of the page: it may come a moment after the page is drawn.
    await waitFor(() => expect(unload()).toBe(true));
    // Typing the saved text back is no edit at all.
    editStore.set('p1', { kind: 'listing', store: 'apple', lang: 'en-US', field: 'subtitle', value: 'Old' }, 'listings', 'Old');
    expect(unload()).toBe(false);

    editStore.set('p1', { kind: 'listing', store: 'apple', lang: 'en-US', field: 'subtitle', value: 'New' }, 'listings', 'Old');
    cleanup();
    expect(unload()).toBe(false);
    editStore.clear('p1');
  });
});
