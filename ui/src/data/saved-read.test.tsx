import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { renderScreen, type Frame } from '../screens/test-frame';
import { saved } from './fake-host';
import { useSavedRead } from './hooks';

let frame: Frame | null = null;
afterEach(() => {
  cleanup();
  frame?.host.uninstall();
  frame = null;
});

function Shown() {
  const value = useSavedRead('p1', 'reviews.list', { days: 30 });
  return <output data-testid="shown">{JSON.stringify(value)}</output>;
}
const shown = () => screen.getByTestId('shown').textContent;

describe('useSavedRead', { timeout: 30000 }, () => {
  it('keeps a read\'s answer through later provider changes while the saved copy is not written yet', async () => {
    let cache: unknown = null;
    frame = renderScreen(<Shown />, {
      projects_list: () => [{ id: 'p1', name: 'Harbor', path: '/h/harbor' }],
      cache_get: () => cache,
      sidecar_call: () => ({ ok: true, outcome: 'ok', exitCode: 0, data: [{ id: 'r1' }] }),
    });
    await waitFor(() => expect(frame!.data().ready).toBe(true));
    expect(shown()).toBe('null');
    await act(async () => {
      await frame!.data().schedule('p1', 'reviews.list', { days: 30 }, 0, true);
    });
    await waitFor(() => expect(shown()).toBe('[{"id":"r1"}]'));
    // Anything else changing in the provider leaves the answer in place.
    act(() => frame!.data().toast({ kind: 'ok', title: 'x' }));
    await act(async () => {
      await frame!.data().reload();
    });
    expect(shown()).toBe('[{"id":"r1"}]');
  });

  it('shows the saved copy of its key', async () => {
    frame = renderScreen(<Shown />, {
      cache_get: (a) => (a.method === 'reviews.list' && (a.args as { days?: number }).days === 30 ? saved([{ id: 's' }], '2026-01-01T00:00:00Z') : null),
    });
    await waitFor(() => expect(shown()).toBe('[{"id":"s"}]'));
  });
});
