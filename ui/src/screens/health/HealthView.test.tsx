import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost } from '../../data/fake-host';
import { DataProvider } from '../../data/provider';
import HealthView from './HealthView';

let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

const play = {
  crash: [{ date: '2026-01-01', values: { userPerceivedCrashRate: 0.0088 }, dims: {} }],
  anr: 'not a list',
  devices: [{ model: 'a52', crash: 0.05, anr: 0.09 }],
  issues: [
    { id: 'c1', type: 'crash', cause: '', location: 'Bridge.java', reports: 3 },
    { id: 'a1', type: 'ANR', cause: 'Input timed out' },
  ],
};

function start(health: unknown, sample: unknown = { ok: true, exitCode: 0, data: { sample: { stack: ['x'] } } }) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({ settings: { refresh: { autoRead: true } } }),
    cache_get: () => null,
    sidecar_call: (args) => (args.method === 'health' ? { ok: true, exitCode: 0, data: health } : sample),
  });
  const app = { key: 'p1', target: 'p1', name: 'G', android: null, ios: null } as unknown as AppRecord;
  render(
    <DataProvider clock={new JumpClock()}>
      <HealthView app={app} tab="health" status={null} live={null} projectId="p1" target="p1" />
    </DataProvider>,
  );
}

describe('HealthView', () => {
  it('shows tiles, devices and one open issue per list', async () => {
    start({ play, apple: { error: 'App Store Connect: no API key came with this request' } });
    await waitFor(() => expect(screen.getAllByTestId('vitals-value').map((e) => e.textContent)).toEqual(['0.88 %', '–']));
    expect(screen.getByText('Near threshold')).toBeTruthy();
    expect(screen.getByText('Unknown')).toBeTruthy();
    expect(screen.getByText('9.00 %')).toBeTruthy();
    const rows = () => [...document.querySelectorAll('.hl-row-b')];
    expect(rows()[0].textContent).toContain('?');
    fireEvent.click(rows()[0]);
    await waitFor(() => expect(screen.getByTestId('issue-detail').textContent).toContain('Bridge.java'));
    fireEvent.click(rows()[1]);
    expect(rows().map((r) => r.getAttribute('aria-expanded'))).toEqual(['false', 'true']);
    fireEvent.click(rows()[1]);
    expect(screen.queryByTestId('issue-detail')).toBeNull();
    expect(document.body.textContent).toContain('could not be read');
  });

  it('keeps the detail without a stack when the sample read fails', async () => {
    start({ play }, { ok: false, exitCode: 1, error: 'boom', data: null });
    const row = await waitFor(() => {
      const r = document.querySelector('.hl-row-b');
      if (!r) throw new Error('no row');
      return r;
    });
    fireEvent.click(row);
    await waitFor(() => expect(screen.getByTestId('issue-detail')).toBeTruthy());
    await waitFor(() => expect(screen.queryByTestId('issue-stack')).toBeNull());
    expect(screen.getByText('Copy for AI')).toBeTruthy();
    expect(document.body.textContent).toContain('This app is not on the App Store.');
  });

  it('survives odd answers', async () => {
    start({ play: { issues: 'x', devices: null, crash: [null] }, apple: { metrics: 5 } });
    await waitFor(() => expect(screen.getByText('No issues reported')).toBeTruthy());
    expect(screen.getByText('No device has enough users to compare.')).toBeTruthy();
    expect(screen.getByText('No metrics yet')).toBeTruthy();
  });
});
