// The main window's first script, run as the page runs it: a classic script in the document.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import bootSource from '../../public/boot.js?raw';

type Listener = [string, EventListenerOrEventListenerObject, boolean | AddEventListenerOptions | undefined];

let added: Listener[];
let invoke: ReturnType<typeof vi.fn>;

function boot() {
  const original = window.addEventListener.bind(window);
  const spy = vi.spyOn(window, 'addEventListener').mockImplementation((type, listener, options) => {
    added.push([type, listener!, options]);
    original(type, listener!, options);
  });
  new Function(bootSource)();
  spy.mockRestore();
}

const panel = () => document.getElementById('boot-fallback');
const text = (selector: string) => panel()?.querySelector(selector)?.textContent;
const logs = () => invoke.mock.calls.filter(([command]) => command === 'log_webview').map(([, args]) => args);

function loadFailure(src: string) {
  const script = document.createElement('script');
  script.src = src;
  document.head.appendChild(script);
  script.dispatchEvent(new Event('error'));
}

function rejection(reason: unknown) {
  const event = new Event('unhandledrejection', { cancelable: true });
  Object.defineProperty(event, 'reason', { value: reason });
  window.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  vi.useFakeTimers();
  added = [];
  invoke = vi.fn().mockResolvedValue(null);
  window.__TIDEWARDEN_IPC__ = { invoke, listen: vi.fn() } as never;
  document.body.innerHTML = '<div id="root"></div>';
  document.documentElement.removeAttribute('data-booted');
});

afterEach(() => {
  for (const [type, listener, options] of added) window.removeEventListener(type, listener, options);
  delete window.__TIDEWARDEN_IPC__;
  delete window.__tidewardenBlank;
  delete window.__tidewardenCrashHandlers;
  document.head.innerHTML = '';
  vi.useRealTimers();
});

describe('boot.js', () => {
  it('shows the start panel 1.5 s after the bundle fails to load', () => {
    boot();
    loadFailure('/assets/main-abc.js');
    const address = new URL('/assets/main-abc.js', location.href).href;
    expect(logs()).toEqual([{ level: 'error', message: `load: could not load ${address}`, detail: null }]);

    vi.advanceTimersByTime(1499);
    expect(panel()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(text('h2')).toBe('tidewarden could not start');
    expect(text('.crash-msg')).toBe(`load: could not load ${address}`);
    expect(text('.crash-detail')).toMatch(/^tidewarden desktop · during start · \d{4}-\d\d-\d\dT[\d:.]+Z\n/);
    expect(panel()!.className).toBe('crash crash-full');
    expect(panel()!.getAttribute('data-crash')).toBe('boot');
    expect([...panel()!.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Copy details',
      'Reload',
      'Reset saved state (keeps a backup)',
    ]);
  });

  it('leaves a window alone that React drew in the meantime', () => {
    boot();
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('early'), message: 'early' }));
    document.getElementById('root')!.appendChild(document.createElement('main'));
    vi.advanceTimersByTime(20_000);
    expect(panel()).toBeNull();
  });

  it('shows the panel when the window is still empty 15 s after loading', () => {
    boot();
    window.__tidewardenCrashHandlers = true;
    window.dispatchEvent(new Event('load'));
    vi.advanceTimersByTime(14_999);
    expect(panel()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(text('h2')).toBe('tidewarden could not start');
    expect(text('.crash-msg')).toBe('start: the window was still empty 15 s after loading');
    expect(logs()).toEqual([
      { level: 'error', message: 'start: the window was still empty 15 s after loading', detail: null },
    ]);
  });

  it('shows the crash panel 60 ms after the tree is lost after start', () => {
    boot();
    window.__tidewardenCrashHandlers = true;
    document.documentElement.setAttribute('data-booted', '1');
    window.__tidewardenBlank!('Error: gone', 'Error: gone\n    at App');
    vi.advanceTimersByTime(59);
    expect(panel()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(text('h2')).toBe('tidewarden hit an error');
    expect(text('.crash-msg')).toBe('react: Error: gone');
    expect(text('.crash-detail')).toContain('after start');
    expect(text('.crash-detail')).toContain('react: Error: gone\nError: gone\n    at App');
    // The bundle's handlers log from now on.
    expect(logs()).toEqual([]);
  });

  it('keeps the last 20 errors', () => {
    boot();
    for (let i = 1; i <= 25; i++) window.dispatchEvent(new ErrorEvent('error', { message: `failure ${i}` }));
    vi.advanceTimersByTime(1500);
    const entries = text('.crash-detail')!.split('\n\n').slice(1);
    expect(entries).toHaveLength(20);
    expect(entries[0]).toBe('window.onerror: failure 6');
    expect(entries[19]).toBe('window.onerror: failure 25');
    expect(text('.crash-msg')).toBe('window.onerror: failure 25');
  });

  it('records a false-like error as unknown', () => {
    boot();
    rejection(null);
    vi.advanceTimersByTime(1500);
    expect(text('.crash-msg')).toBe('unhandledrejection: unknown error');
  });

  it('ignores the notification permission probe, and rejections after start', () => {
    boot();
    const probe = rejection('Command plugin:notification|is_permission_granted not allowed by ACL');
    expect(probe.defaultPrevented).toBe(true);
    document.documentElement.setAttribute('data-booted', '1');
    rejection(new Error('later'));
    vi.advanceTimersByTime(20_000);
    expect(logs()).toEqual([]);
    expect(panel()).toBeNull();
  });

  it('does not fail without a host', async () => {
    delete window.__TIDEWARDEN_IPC__;
    boot();
    loadFailure('/assets/style.css');
    await vi.advanceTimersByTimeAsync(1500);
    expect(text('h2')).toBe('tidewarden could not start');
  });

  it.each([
    ['a backup path', '~/x/state.bak', 'Saved state reset. Backup: ~/x/state.bak. Reloading…'],
    ['an empty path', '', 'Saved state reset. Backup: -. Reloading…'],
    ['a decline', null, ''],
  ])('reset answered with %s', async (_, answer, status) => {
    boot();
    loadFailure('/assets/main.js');
    vi.advanceTimersByTime(1500);
    invoke.mockResolvedValue(answer);
    panel()!.querySelectorAll('button')[2].dispatchEvent(new MouseEvent('click'));
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenLastCalledWith('state_reset', {});
    expect(text('[role="status"]')).toBe(status);
    vi.clearAllTimers();
  });

  it('falls back to the copy command when the clipboard refuses', async () => {
    const writeText = () => Promise.reject(new Error('no'));
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    const execCommand = vi.fn().mockReturnValue(false);
    document.execCommand = execCommand;
    boot();
    loadFailure('/assets/main.js');
    vi.advanceTimersByTime(1500);
    panel()!.querySelector('button')!.dispatchEvent(new MouseEvent('click'));
    await vi.advanceTimersByTimeAsync(0);
    expect(execCommand).toHaveBeenCalledWith('copy');
    expect(text('[role="status"]')).toBe('Could not copy: select the details and copy them by hand.');
    vi.unstubAllGlobals();
  });
});
