import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { DryRunPreview } from '../../app/dialogs/DryRunPreview';
import type { AppRecord } from '../../data/app-model';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost } from '../../data/fake-host';
import { DataProvider } from '../../data/provider';
import GrowthView from './GrowthView';

let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

const app = { key: 'p1', target: 'p1', name: 'G', ios: null, android: null } as unknown as AppRecord;
const status = { summary: { apple: { appId: '1' }, variants: [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }] } };

function start(reads: Record<string, unknown>) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({ settings: { refresh: { autoRead: true } } }),
    cache_get: () => null,
    sidecar_call: (args) => reads[String(args.method)] ?? { ok: true, exitCode: 0, data: {} },
    write_with_confirm: () => ({ confirmed: false, stage: 'dialog' }),
  });
  render(
    <DataProvider clock={new JumpClock()}>
      <DryRunPreview />
      <GrowthView app={app} tab="growth" status={status} live={null} projectId="p1" target="p1" />
    </DataProvider>,
  );
}

describe('GrowthView', () => {
  it('shows the no-snapshots state and, for Product Page tests, creates with a whole traffic share and at most three variants', async () => {
    start({
      'analytics.compare': { ok: false, exitCode: 1, error: 'No Snapshots in .tidewarden/analytics yet', data: null },
      'apple.ppo_status': { ok: true, exitCode: 0, data: { tests: [] } },
    });
    await waitFor(() => expect(screen.getByText('No analytics snapshots yet')).toBeTruthy());
    await waitFor(() => expect(screen.getByText('No tests yet')).toBeTruthy());
    const boxes = () => [...document.querySelectorAll('.gr-ppo-cols input[type=checkbox]')] as HTMLInputElement[];
    expect(boxes().map((b) => b.checked)).toEqual([true, false, false, false]);
    fireEvent.click(boxes()[1]);
    fireEvent.click(boxes()[2]);
    fireEvent.click(boxes()[3]);
    expect(boxes().map((b) => b.checked)).toEqual([true, true, true, false]);
    fireEvent.change(document.querySelector('.gr-traffic')!, { target: { value: '12.5' } });
    fireEvent.click(screen.getByRole('button', { name: /Create test/ }));
    await waitFor(() => expect(host!.count('sidecar_call', (a) => a.method === 'apple.ppo_create')).toBe(1));
    const call = host!.calls.find((c) => c.cmd === 'sidecar_call' && c.args.method === 'apple.ppo_create')!;
    expect(call.args.params).toEqual({ args: { variants: 'a,b,c', traffic: 13 } });
  });
});
