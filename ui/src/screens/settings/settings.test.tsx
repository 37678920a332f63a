import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppRoot } from '../../app/AppRoot';
import { installFakeHost } from '../../data/fake-host';
import { renderScreen, type Frame } from '../test-frame';
import { everyLabel, searchWords, sectionMatches, spyIndex } from './model';
import SettingsScreen from './SettingsScreen';

// The provider's first reads take a while on a loaded machine.

let frame: Frame | null = null;
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  frame?.host.uninstall();
  frame = null;
});

describe('settings search', () => {
  it.each([
    ['quiet hours', 'Notifications', 'Quiet hours No notifications', true],
    ['QUIET  notif', 'Notifications', 'Quiet hours', true],
    ['quiet theme', 'Notifications', 'Quiet hours', false],
    ['(a+', 'Cache', 'x (a+b) y', true],
    ['.*', 'Cache', 'nothing here', false],
    ['', 'Cache', '', true],
  ])('%j in %s', (query, title, text, hit) => {
    expect(sectionMatches(searchWords(query), title, text)).toBe(hit);
  });
});

describe('scroll spy rule', () => {
  const base = { scrollHeight: 3000, clientHeight: 600 };
  it.each([
    ['start', { tops: [0, 500, 900], scrollTop: 0 }, 0],
    ['a top within the upper third', { tops: [-300, 199, 900], scrollTop: 300 }, 1],
    ['a top just past the third', { tops: [-300, 201, 900], scrollTop: 300 }, 0],
    ['within 2 px of the end', { tops: [-2000, -1500, 500], scrollTop: 2398 }, 2],
    ['3 px before the end', { tops: [-2000, -1500, 500], scrollTop: 2397 }, 1],
  ])('%s', (_, geometry, index) => {
    expect(spyIndex({ ...base, ...geometry })).toBe(index);
  });
  it('names 60 minutes "1 h"', () => {
    expect(everyLabel(60)).toEqual({ key: 'set.hour', n: 1 });
    expect(everyLabel(0).key).toBe('set.onlyOnStart');
  });
});

const stored = {
  settings: {
    refresh: { autoMinutes: 7, onLaunch: true, parallel: 4, icons: true, autoRead: true, everyMinutes: 60 },
    cache: { keepDays: 30 },
    notify: { quietHours: { enabled: false, from: '22:00', to: '07:00' } },
    channel: 'beta',
  },
};

async function openSettings(section?: string) {
  frame = renderScreen(<SettingsScreen section={section} />, {
    workspace_get: () => stored,
    cache_info: () => ({ file_bytes: 2_500_000, rows: 1, oldest: '2026-01-02T00:00:00Z' }),
    settings_set: (args) => args.settings,
  });
  await waitFor(() => expect(screen.getByRole('button', { name: '1 h' }).getAttribute('aria-pressed')).toBe('true'), {
    timeout: 15000,
  });
  await waitFor(() => expect(screen.getByText(/1 saved read$/)).toBeTruthy(), { timeout: 15000 });
  return frame;
}

const visibleCards = () =>
  Array.from(document.querySelectorAll<HTMLElement>('.set-card'))
    .filter((c) => !c.hidden)
    .map((c) => c.id);

describe('SettingsScreen', { timeout: 30000 }, () => {
  it('lists the twelve cards in order and shows the stored choices', async () => {
    await openSettings();
    expect(visibleCards()).toEqual([
      'set-studios', 'set-pairing', 'set-refresh', 'set-cache', 'set-appearance', 'set-notifications',
      'set-dependencies', 'set-cli', 'set-privacy', 'set-shortcuts', 'set-updates', 'set-reset',
    ]);
    // A stored "beta" channel is neither choice.
    expect(screen.getByRole('button', { name: 'Stable' }).getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByRole('button', { name: 'Dev (every change)' }).getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByText(/1 saved read$/)).toBeTruthy();
    // Quiet hours off: no time inputs.
    expect(document.querySelector('input[type="time"]')).toBeNull();
  });

  it('filters cards by every word, says when nothing matches, and Escape brings all back', async () => {
    await openSettings();
    const search = screen.getByRole('searchbox', { name: 'Search settings' });
    fireEvent.change(search, { target: { value: 'quiet hours' } });
    expect(visibleCards()).toEqual(['set-notifications']);
    fireEvent.change(search, { target: { value: 'zzz quiet' } });
    expect(visibleCards()).toEqual([]);
    expect(screen.getByText('No setting matches')).toBeTruthy();
    fireEvent.keyDown(search, { key: 'Escape' });
    expect(visibleCards()).toHaveLength(12);
  });

  it('keeps the typed search, its field and caret while the workspace reloads and the link lands again', async () => {
    localStorage.setItem('tidewarden.prefs.v1', JSON.stringify({ theme: 'light', lang: 'en', onboarded: true }));
    let reads = 0;
    const host = installFakeHost({
      projects_list: () => [],
      accounts_list: () => [],
      workspace_get: () => {
        reads += 1;
        return { settings: { ...stored.settings, refresh: { ...stored.settings.refresh, everyMinutes: 15 * reads } } };
      },
    });
    try {
      render(<AppRoot />);
      await act(async () => host.emit('deep-link', 'settings'));
      const search = (await screen.findByRole('searchbox', { name: 'Search settings' }, { timeout: 15000 })) as HTMLInputElement;
      fireEvent.change(search, { target: { value: 'quiet hours' } });
      search.setSelectionRange(3, 3);
      const before = reads;
      // The workspace read again (as after an account or folder change), and the link sent again.
      await act(async () => {
        await (window as unknown as { __tidewardenData: { reload: () => Promise<void> } }).__tidewardenData.reload();
        host.emit('deep-link', 'settings');
      });
      expect(reads).toBeGreaterThan(before);
      expect(screen.getByRole('searchbox', { name: 'Search settings' })).toBe(search);
      expect([search.value, search.selectionStart]).toEqual(['quiet hours', 3]);
      expect(visibleCards()).toEqual(['set-notifications']);
    } finally {
      host.uninstall();
      localStorage.clear();
    }
  });

  it('sends "Always" as keepDays 0 with the hidden refresh members unchanged, then reads the cache again', async () => {
    const f = await openSettings();
    const before = f.host.count('cache_info');
    fireEvent.click(screen.getByRole('button', { name: 'Always' }));
    await waitFor(() => expect(f.host.count('cache_info')).toBe(before + 1));
    const sent = f.host.calls.filter((c) => c.cmd === 'settings_set').at(-1)!.args.settings as typeof stored.settings;
    expect(sent.cache.keepDays).toBe(0);
    expect(sent.refresh).toMatchObject({ autoMinutes: 7, onLaunch: true });
  });

  it('reverts a refused save and says "Not saved"', async () => {
    const f = await openSettings();
    f.host.handlers.settings_set = () => Promise.reject({ message: 'settings: bad value' });
    fireEvent.click(screen.getByRole('button', { name: '5 min' }));
    await waitFor(() => expect(f.data().toasts.at(-1)).toMatchObject({ kind: 'bad', title: 'Not saved' }));
    expect(screen.getByRole('button', { name: '1 h' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('shows the stored quiet hours when turned on; an emptied input changes nothing', async () => {
    const f = await openSettings();
    fireEvent.click(screen.getByRole('switch', { name: /Quiet hours/ }));
    await waitFor(() => expect(document.querySelectorAll('input[type="time"]')).toHaveLength(2));
    const [from] = Array.from(document.querySelectorAll<HTMLInputElement>('input[type="time"]'));
    expect(from.value).toBe('22:00');
    const saves = f.host.count('settings_set');
    fireEvent.change(from, { target: { value: '' } });
    expect(f.host.count('settings_set')).toBe(saves);
  });

  it('marks the route section, keeps a jump quiet for 1200 ms, then follows the scrolling', async () => {
    await openSettings('updates');
    const current = () => document.querySelector('.set-nav [aria-current]')?.textContent;
    expect(current()).toBe('Updates');
    vi.useFakeTimers({ toFake: ['Date', 'requestAnimationFrame', 'setTimeout'] });
    fireEvent.click(screen.getByRole('button', { name: 'Offline cache' }));
    expect(current()).toBe('Offline cache');
    act(() => {
      window.dispatchEvent(new Event('scroll'));
      vi.advanceTimersByTime(100);
    });
    expect(current()).toBe('Offline cache');
    act(() => {
      vi.advanceTimersByTime(1200);
      window.dispatchEvent(new Event('scroll'));
      vi.advanceTimersByTime(100);
    });
    // No layout here: the page counts as scrolled to its end, so the last card is current.
    expect(current()).toBe('Reset');
  });

  it('resets only when the host says so', async () => {
    const f = await openSettings();
    f.host.handlers.app_reset = () => false;
    fireEvent.click(screen.getByRole('button', { name: 'Reset the app' }));
    await waitFor(() => expect(f.host.count('app_reset')).toBe(1));
    expect(f.welcome).toBe(0);
    f.host.handlers.app_reset = () => true;
    localStorage.setItem('x', '1');
    fireEvent.click(screen.getByRole('button', { name: 'Reset the app' }));
    await waitFor(() => expect(f.welcome).toBe(1));
    expect(localStorage.getItem('x')).toBeNull();
    expect(f.data().toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'tidewarden desktop was reset' });
  });

  it('counts one studio, account and folder in the singular', async () => {
    frame = renderScreen(<SettingsScreen />, {
      workspace_get: () => ({
        ...stored,
        studios: [{ id: 's1', name: 'North', color: 'indigo', created: '2026-01-01T00:00:00Z' }],
        accounts: [{ id: 'a1', label: 'North', kind: 'apple', created: '2026-01-01T00:00:00Z', studio: 's1', profile: 'north' }],
      }),
      accounts_list: () => [{ id: 'a1', label: 'North', kind: 'apple', studio: 's1' }],
      projects_list: () => [{ id: 'p1', name: 'Harbor', path: '/home/u/harbor', playAccount: null, appleAccount: null }],
      cache_info: () => ({ file_bytes: 0, rows: 0, oldest: null }),
    });
    await waitFor(() =>
      expect(screen.getByText(/^Forgets 1 studio, the labels of 1 account, .* and the one app folder stay:/)).toBeTruthy(),
    );
    await waitFor(() => expect(screen.getByText('1 app known to this computer')).toBeTruthy());
  });

  it('puts a failed reveal in the top notice', async () => {
    const f = await openSettings();
    f.host.handlers.data_reveal = () => Promise.reject({ message: 'no file manager' });
    fireEvent.click(screen.getByRole('button', { name: 'Show the data folder' }));
    expect(await screen.findByText('no file manager')).toBeTruthy();
  });
});

