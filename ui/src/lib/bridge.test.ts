import { afterEach, describe, expect, it, vi } from 'vitest';
import { insideShell, invoke } from './bridge';

describe('bridge', () => {
  afterEach(() => {
    delete window.__TIDEWARDEN_IPC__;
  });

  it('rejects when the page runs outside the shell', async () => {
    expect(insideShell()).toBe(false);
    await expect(invoke('app_info')).rejects.toBe('the host bridge is not available');
  });

  it('passes the command and its arguments to the shell entry', async () => {
    const entry = { invoke: vi.fn().mockResolvedValue(42), listen: vi.fn() };
    window.__TIDEWARDEN_IPC__ = entry;
    await expect(invoke('app_info', { a: 1 })).resolves.toBe(42);
    expect(entry.invoke).toHaveBeenCalledWith('app_info', { a: 1 });
  });
});
