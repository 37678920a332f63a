import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ScanFinding } from './ai-finding';
import { useAiFixCard } from './useAiFixCard';

const base: ScanFinding = { rule: 'r', guideline: 'g', store: 'play', title: 't', fix: 'f', skill: 's', aiFix: true };

function fakeInvoke(answer: (cmd: string) => Promise<unknown>) {
  const invoke = vi.fn((cmd: string, _args?: Record<string, unknown>) => answer(cmd));
  window.__TIDEWARDEN_IPC__ = { invoke, listen: async () => () => {} };
  return invoke;
}

afterEach(() => {
  cleanup();
  delete window.__TIDEWARDEN_IPC__;
});

describe('useAiFixCard', () => {
  it('probes once with the first finding the AI may take', async () => {
    const invoke = fakeInvoke(async () => ({ claude: true }));
    const accepted = { ...base, rule: 'acc', accepted: 'fine' };
    const listing = { ...base, rule: 'lst', action: { method: 'play.listing', args: {} } };
    const { result, rerender } = renderHook(({ list }) => useAiFixCard('p1', list), {
      initialProps: { list: [accepted, listing, base] as ScanFinding[] },
    });
    expect(result.current.claude).toBeNull();
    await waitFor(() => expect(result.current.claude).toBe(true));
    rerender({ list: [base, { ...base, rule: 'r2' }] });
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0][1]).toMatchObject({ projectId: 'p1', finding: { rule: 'r' } });
  });

  it('takes a failed probe as no agent, and skips the probe without AI findings', async () => {
    fakeInvoke(async () => {
      throw 'no host';
    });
    const { result } = renderHook(() => useAiFixCard('p1', [base]));
    await waitFor(() => expect(result.current.claude).toBe(false));

    const invoke = fakeInvoke(async () => ({ claude: true }));
    renderHook(() => useAiFixCard('p1', [{ ...base, aiFix: false }]));
    expect(invoke).not.toHaveBeenCalled();
  });

  it('keeps the active finding on screen after the scan dropped it', () => {
    fakeInvoke(async () => ({ claude: true }));
    const other = { ...base, rule: 'other' };
    const { result, rerender } = renderHook(({ list }) => useAiFixCard('p1', list), {
      initialProps: { list: [base, other] as ScanFinding[] },
    });
    act(() => result.current.activeSetter(base)(true));
    rerender({ list: [other] });
    expect(result.current.shown).toEqual([other, base]);
    expect(result.current.stillThere(base)).toBe(false);
    expect(result.current.stillThere(other)).toBe(true);
    act(() => result.current.activeSetter(base)(false));
    expect(result.current.shown).toEqual([other]);
  });
});
