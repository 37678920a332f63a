import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost } from '../../data/fake-host';
import { DataProvider, useData } from '../../data/provider';
import { ReportControl } from './ChecksView';

let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

function Toasts() {
  const { toasts } = useData() as unknown as { toasts: Array<{ title: string; detail?: string }> };
  return <ul>{(toasts ?? []).map((t, i) => <li key={i} data-testid="toast">{`${t.title} | ${t.detail ?? ''}`}</li>)}</ul>;
}

function start(report: unknown) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({}),
    sidecar_call: (args) => (args.method === 'report' ? report : null),
    project_reveal: () => null,
  });
  render(
    <DataProvider clock={new JumpClock()}>
      <ReportControl projectId="p1" />
      <Toasts />
    </DataProvider>,
  );
}

describe('ReportControl', () => {
  it('writes the report through the sidecar, opens it and shows the summary', async () => {
    start({ ok: true, data: { path: '.tidewarden/reports/readiness-1.html', stores: ['apple', 'play'], summary: { apple: { blockers: 1 } }, read: { play: { checked: true } } } });
    fireEvent.click(screen.getByRole('button', { name: 'Report' }));
    await waitFor(() => expect(screen.getByTestId('report-summary').textContent).toBe('App Store: 1 blocker · Google Play: ready to submit'));
    const call = host!.calls.find((c) => c.cmd === 'sidecar_call')!;
    expect(call.args).toMatchObject({ method: 'report', projectId: 'p1', params: {} });
    expect(String(call.args.job)).toMatch(/^report/);
    expect(host!.calls.find((c) => c.cmd === 'project_reveal')?.args).toEqual({ projectId: 'p1', rel: '.tidewarden/reports/readiness-1.html', open: true });
  });

  it.each([
    [{ ok: true, output: 'wrote nothing', data: {} }, 'wrote nothing'],
    [{ ok: false, output: '' }, 'The report was not written'],
  ])('fails on %o with the output text', async (answer, detail) => {
    start(answer);
    fireEvent.click(screen.getByRole('button', { name: 'Report' }));
    await waitFor(() => expect(screen.getByTestId('toast').textContent).toBe(`The report was not written | ${detail}`));
    expect(host!.count('project_reveal')).toBe(0);
    expect(screen.getByTestId('report-summary').textContent).toContain('One page for both stores');
  });
});
