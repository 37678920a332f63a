import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostEvent } from '../../lib/bridge';
import { setLanguage } from '../../lib/i18n';
import type { UiSettings } from '../../data/normalize';
import { UpdatesCard, UpdatesSection, progressDone } from './UpdatesCard';

function fakeShell() {
  const handlers = new Map<string, Set<(event: HostEvent) => void>>();
  const waiting: Record<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }> = {};
  const entry = {
    invoke: vi.fn(
      (cmd: string) => new Promise((resolve, reject) => (waiting[cmd] = { resolve, reject })),
    ),
    listen: vi.fn(async (event: string, handler: (event: HostEvent) => void) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => handlers.get(event)!.delete(handler);
    }),
  };
  window.__TIDEWARDEN_IPC__ = entry;
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h({ event, payload }));
  const listening = (event: string) => handlers.get(event)?.size ?? 0;
  return { entry, emit, waiting, listening };
}

const info = (over: Record<string, unknown> = {}) => ({
  current: '0.8.77',
  channel: 'stable',
  available: null,
  notes: null,
  date: null,
  ...over,
});

beforeEach(() => setLanguage('en'));
afterEach(() => {
  cleanup();
  delete window.__TIDEWARDEN_IPC__;
});

describe('progressDone', () => {
  it('shows a percentage with a known size, else the bytes', () => {
    expect(progressDone({ received: 5_000_000, total: 20_000_000 })).toBe('25%');
    expect(progressDone({ received: 850_000, total: null })).toBe('850 KB');
    expect(progressDone({ received: 1_200_000, total: 0 })).toBe('1.2 MB');
  });
});

describe('UpdatesCard', () => {
  it('checks only when asked, names the channel, and keeps the last answer beside a later error', async () => {
    const shell = fakeShell();
    render(<UpdatesCard />);
    expect(screen.getAllByRole('button')).toHaveLength(1);
    fireEvent.click(screen.getByText('Check for updates'));
    expect(screen.getByText('Checking…').closest('button')!.disabled).toBe(true);
    await act(async () => shell.waiting.update_check.resolve(info()));
    expect(screen.getByText('tidewarden 0.8.77 is the newest version on the Stable channel.')).toBeTruthy();

    fireEvent.click(screen.getByText('Check for updates'));
    await act(async () => shell.waiting.update_check.reject({ code: -1, message: 'no update information on updates.tidewarden.dev yet' }));
    expect(screen.getByRole('alert').textContent).toContain('no update information');
    expect(screen.getByText(/newest version on the Stable channel/)).toBeTruthy();
  });

  it('names Beta and Dev by their texts', async () => {
    const shell = fakeShell();
    render(<UpdatesCard />);
    fireEvent.click(screen.getByText('Check for updates'));
    await act(async () => shell.waiting.update_check.resolve(info({ channel: 'beta' })));
    expect(screen.getByText('tidewarden 0.8.77 is the newest version on the Beta channel.')).toBeTruthy();
  });

  it('installs with progress; a declined confirmation returns to the buttons', async () => {
    const shell = fakeShell();
    render(<UpdatesCard />);
    await act(async () => {});
    expect(shell.listening('update-progress')).toBe(1);
    fireEvent.click(screen.getByText('Check for updates'));
    await act(async () => shell.waiting.update_check.resolve(info({ available: '0.9.0', notes: 'Faster reads.' })));
    expect(screen.getByText('tidewarden 0.9.0 is available.').parentElement!.textContent).toBe(
      'tidewarden 0.9.0 is available. Faster reads.',
    );
    fireEvent.click(screen.getByText('Install 0.9.0…'));
    expect(shell.entry.invoke).toHaveBeenLastCalledWith('update_install', { version: '0.9.0' });
    act(() => shell.emit('update-progress', { received: 5_000_000, total: 20_000_000 }));
    expect(screen.getByRole('status').textContent).toBe('Downloading the update… 25%');
    act(() => shell.emit('update-progress', { received: 850_000, total: null }));
    expect(screen.getByRole('status').textContent).toBe('Downloading the update… 850 KB');
    await act(async () => shell.waiting.update_install.resolve(false));
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Install 0.9.0…').closest('button')!.disabled).toBe(false);
  });

  it('shows an install failure as the host wrote it', async () => {
    const shell = fakeShell();
    render(<UpdatesCard />);
    fireEvent.click(screen.getByText('Check for updates'));
    await act(async () => shell.waiting.update_check.resolve(info({ available: '0.9.0' })));
    fireEvent.click(screen.getByText('Install 0.9.0…'));
    await act(async () =>
      shell.waiting.update_install.reject({ code: -1, message: "the update's signature does not match this app's key: not installed" }),
    );
    expect(screen.getByRole('alert').textContent).toContain("signature does not match this app's key");
  });

  it('ends its subscription when it goes', async () => {
    const shell = fakeShell();
    const { unmount } = render(<UpdatesCard />);
    await act(async () => {});
    unmount();
    await act(async () => {});
    expect(shell.listening('update-progress')).toBe(0);
  });
});

describe('UpdatesSection', () => {
  it('offers Stable and Dev, saves the whole record, and notes a dev build on Stable', () => {
    fakeShell();
    const save = vi.fn();
    const settings = { channel: 'stable', autoRead: true };
    const { rerender } = render(<UpdatesSection settings={settings as unknown as UiSettings} updateSettings={save} version="0.9.0-dev.3" />);
    const stable = screen.getByText('Stable').closest('button')!;
    expect(stable.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText(/This is the dev build 0.9.0-dev.3/)).toBeTruthy();
    fireEvent.click(screen.getByText('Dev (every change)'));
    expect(save).toHaveBeenLastCalledWith({ channel: 'dev', autoRead: true });
    fireEvent.click(stable);
    expect(save).toHaveBeenLastCalledWith({ channel: 'stable', autoRead: true });

    rerender(<UpdatesSection settings={{ channel: 'dev' } as UiSettings} updateSettings={save} version="0.9.0-dev.3" />);
    expect(screen.queryByText(/This is the dev build/)).toBeNull();
    rerender(<UpdatesSection settings={{ channel: 'beta' } as UiSettings} updateSettings={save} version="0.8.77" />);
    expect(screen.queryAllByRole('button', { pressed: true })).toHaveLength(0);
    expect(screen.getByText(/Updates come from updates.tidewarden.dev and are signed/)).toBeTruthy();
  });

  it('speaks Turkish', () => {
    setLanguage('tr');
    fakeShell();
    render(<UpdatesSection settings={{ channel: 'stable' } as UiSettings} updateSettings={() => {}} version="0.8.77" />);
    expect(screen.getAllByText('Kanal').length).toBeGreaterThan(0);
    expect(screen.getByText(/Kararlı, yayımlanan sürümleri izler/)).toBeTruthy();
    expect(screen.getByText('Güncellemeleri denetle')).toBeTruthy();
  });
});
