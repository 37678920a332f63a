import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import {
  CrashScreen,
  ErrorBoundary,
  crashErrorText,
  crashInfo,
  hideHome,
  installCrashHandlers,
  isNotificationProbe,
  recentCrashReports,
  reportCrash,
  setCrashContext,
} from './crash';
import { hostApi } from './host-api';

let logged: unknown[][];

beforeEach(() => {
  setCrashContext(null, '');
  recentCrashReports.clear();
  logged = [];
  vi.spyOn(hostApi, 'logWebview').mockImplementation(async (...args: unknown[]) => {
    logged.push(args);
    return null as never;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('crashErrorText', () => {
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  it.each<[string, unknown, string]>([
    ['an Error', new TypeError('boom'), 'TypeError: boom'],
    ['a text', 'plain', 'plain'],
    ['an error record', { code: -1, message: 'state poisoned' }, 'state poisoned'],
    ['an object without message', { a: 1 }, '{"a":1}'],
    ['a number', 42, '42'],
    ['null', null, 'null'],
    ['undefined', undefined, 'undefined'],
    ['a cycle', cyclic, '[object Object]'],
    ['a big integer', 10n, '10'],
  ])('of %s', (_, value, text) => {
    expect(crashErrorText(value)).toBe(text);
  });
});

describe('hideHome', () => {
  it.each([
    ['/home/ann/', '/home/ann/a and /home/ann/b', '~/a and ~/b'],
    ['/home/ann', 'no folder here', 'no folder here'],
    ['C:\\Users\\ann\\', 'C:\\Users\\ann\\x', '~\\x'],
    ['/', '/etc/x', '/etc/x'],
    ['///', '/etc/x', '/etc/x'],
  ])('with home %s', (home, text, hidden) => {
    setCrashContext(home, '1.0');
    expect(hideHome(text)).toBe(hidden);
  });

  it('leaves the text alone before the context is known', () => {
    expect(hideHome('/home/ann/x')).toBe('/home/ann/x');
  });
});

describe('crashInfo', () => {
  it('marks an unknown version and hides the home folder once known', () => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse('2025-01-02T03:04:05.678Z'));
    const error = new Error('open /home/ann/x failed');
    error.stack = 'Error: open /home/ann/x failed\n    at f (/home/ann/a.js:1)\n  ';
    const before = crashInfo('tab art', error, '\n    in Art\n');
    expect(before.detail.split('\n')[0]).toBe('tidewarden desktop ? · tab art');
    expect(before.message).toBe('Error: open /home/ann/x failed');

    setCrashContext('/home/ann', '0.8.77');
    const after = crashInfo('tab art', error, '\n    in Art\n');
    expect(after.message).toBe('Error: open ~/x failed');
    expect(after.detail).toBe(
      [
        'tidewarden desktop 0.8.77 · tab art',
        'time: 2025-01-02T03:04:05.678Z',
        '',
        'Error: open ~/x failed',
        '',
        'Error: open ~/x failed\n    at f (~/a.js:1)',
        '',
        'component stack:',
        'in Art',
      ].join('\n'),
    );
  });
});

describe('reportCrash', () => {
  it('sends one record per place and message every ten seconds', () => {
    vi.useFakeTimers();
    reportCrash('screen portfolio', new Error('x'));
    reportCrash('screen portfolio', new Error('x'));
    reportCrash('screen settings', new Error('x'));
    vi.advanceTimersByTime(10_000);
    reportCrash('screen portfolio', new Error('x'));
    vi.advanceTimersByTime(1);
    reportCrash('screen portfolio', new Error('x'), undefined, 'warn');
    expect(logged.map(([level, message]) => `${level} ${message}`)).toEqual([
      'error screen portfolio: Error: x',
      'error screen settings: Error: x',
      'warn screen portfolio: Error: x',
    ]);
  });

  it('starts the de-duplication afresh after 101 distinct reports', () => {
    for (let i = 0; i <= 100; i++) reportCrash('p', `error ${i}`);
    expect(recentCrashReports.size).toBe(0);
    reportCrash('p', 'error 0');
    expect(logged).toHaveLength(102);
  });

  it('returns the details also when suppressed and survives a failing host', () => {
    vi.mocked(hostApi.logWebview).mockImplementation(() => {
      throw new Error('no host');
    });
    expect(reportCrash('p', 'x').message).toBe('x');
    vi.mocked(hostApi.logWebview).mockRejectedValue('Command log_webview not allowed by ACL');
    expect(reportCrash('q', 'x').message).toBe('x');
  });
});

describe('window handlers', () => {
  it('report errors and rejections but not the notification probe', () => {
    installCrashHandlers();
    expect(window.__tidewardenCrashHandlers).toBe(true);
    window.dispatchEvent(new ErrorEvent('error', { error: new RangeError('r'), message: 'ignored' }));
    window.dispatchEvent(new ErrorEvent('error', { message: 'Script error.' }));
    const rejection = (reason: unknown) => {
      const event = new Event('unhandledrejection');
      Object.defineProperty(event, 'reason', { value: reason });
      window.dispatchEvent(event);
    };
    rejection('Command plugin:notification|is_permission_granted not allowed by ACL');
    rejection({ code: -1, message: 'unknown project' });
    expect(logged.map(([level, message]) => `${level} ${message}`)).toEqual([
      'error window.onerror: RangeError: r',
      'error window.onerror: Script error.',
      'warn unhandledrejection: unknown project',
    ]);
  });

  it.each([
    ['Command plugin:notification|is_permission_granted not allowed by ACL', true],
    [new Error('plugin:notification|is_permission_granted not allowed'), true],
    ['plugin:notification is_permission_granted not allowed', false],
    ['Command app_info not allowed by ACL', false],
  ])('treats %s as the probe: %s', (value, probe) => {
    expect(isNotificationProbe(value)).toBe(probe);
  });
});

function Thrower({ value }: { value: unknown }): never {
  throw value;
}

// Fails until the test mends it: Try again must then bring the children back.
const flaky = { broken: true };
function Flaky() {
  if (flaky.broken) throw new Error('screen failed');
  return <p>screen works</p>;
}

describe('ErrorBoundary', () => {
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('shows the screen crash panel with Try again and reports the failure once', async () => {
    render(
      <ErrorBoundary where="screen settings">
        <Flaky />
      </ErrorBoundary>,
    );
    const panel = screen.getByRole('alert');
    expect(panel.className).toBe('crash');
    expect(panel.getAttribute('data-crash')).toBe('screen settings');
    expect(screen.getByRole('heading').textContent).toBe('This screen hit an error');
    expect(panel.querySelector('.crash-msg')!.textContent).toBe('Error: screen failed');
    expect(logged).toHaveLength(1);
    expect(logged[0][1]).toBe('screen settings: Error: screen failed');
    expect(logged[0][2]).toContain('component stack:');

    flaky.broken = false;
    await act(async () => fireEvent.click(screen.getByText('Try again')));
    expect(screen.getByText('screen works')).toBeTruthy();
  });

  it('fills the window for the whole app, without Try again', () => {
    render(
      <ErrorBoundary where="app" full>
        <Thrower value={null} />
      </ErrorBoundary>,
    );
    const panel = screen.getByRole('alert');
    expect(panel.className).toBe('crash crash-full');
    expect(screen.getByRole('heading').textContent).toBe('tidewarden hit an error');
    expect(panel.querySelector('.crash-msg')!.textContent).toBe('Error: unknown error');
    expect(screen.queryByText('Try again')).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('CrashScreen actions', () => {
  const info = { message: 'Error: x', detail: 'details of x' };

  it.each<[string, () => Promise<unknown>, string | null]>([
    ['a backup path', () => Promise.resolve('~/x.bak'), 'Saved state reset. Backup: ~/x.bak. Reloading…'],
    ['an empty path', () => Promise.resolve(''), 'Saved state reset. Backup: -. Reloading…'],
    ['a decline', () => Promise.resolve(null), null],
    ['a failure', () => Promise.reject({ code: -1, message: 'state poisoned' }), 'state poisoned'],
  ])('reset answered with %s', async (_, answer, status) => {
    vi.useFakeTimers();
    vi.spyOn(hostApi, 'resetState').mockImplementation(answer as never);
    render(<CrashScreen where="app" full info={info} />);
    await act(async () => fireEvent.click(screen.getByText('Reset saved state (keeps a backup)')));
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(status);
    vi.clearAllTimers();
  });

  it.each([
    ['accepted', () => Promise.resolve(), 'Details copied.'],
    [
      'refused',
      () => Promise.reject(new Error('denied')),
      'Could not copy: select the details and copy them by hand.',
    ],
  ])('copy %s by the clipboard', async (_, writeText, status) => {
    const write = vi.fn(writeText);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: write } });
    render(<CrashScreen where="screen apps" info={info} />);
    await act(async () => fireEvent.click(screen.getByText('Copy details')));
    expect(write).toHaveBeenCalledWith('details of x');
    expect(screen.getByRole('status').textContent).toBe(status);
    vi.unstubAllGlobals();
  });
});
