import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { ExportMenu, registerExports, ReleasePips, type ExportItem } from './exports/ExportMenu';
import { JumpClock } from './fake-clock';
import { installFakeHost, type FakeHost } from './fake-host';
import { DataProvider, useData, type DataValue } from './provider';
import { BlockedProjectsNotice, StoreErrorNotice } from './StoreErrorNotice';
import { blockedProjects } from './store-errors';

let host: FakeHost | null = null;
let data: DataValue | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  data = null;
});

function Probe() {
  data = useData();
  return null;
}

function shell(children: React.ReactNode) {
  host ??= installFakeHost({ projects_list: () => [], accounts_list: () => [], workspace_get: () => ({}) });
  return render(
    <DataProvider clock={new JumpClock()}>
      <Probe />
      {children}
    </DataProvider>,
  );
}

function Screen({ items }: { items: ExportItem[] }) {
  registerExports('screen', items);
  return null;
}

function Toggle({ items }: { items: ExportItem[] }) {
  const [shown, setShown] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setShown(false)}>
        leave
      </button>
      {shown ? <Screen items={items} /> : null}
    </>
  );
}

const item = (over: Partial<ExportItem> = {}): ExportItem => ({ id: 'a', label: 'Reviews (CSV)', kind: 'csv', file: 'G reviews 2026-01-01', build: () => 'x\n', ...over });

describe('ExportMenu', () => {
  it('lists the registered items, saves the chosen one and disappears when the screen goes', async () => {
    host = installFakeHost({ export_save: () => '/home/u/G reviews.csv' });
    shell(
      <>
        <ExportMenu />
        <Toggle items={[item({ personal: true }), item({ id: 'b', label: 'Other', disabled: 'Read it first' })]} />
      </>,
    );
    fireEvent.click(await screen.findByRole('button', { name: /Export/ }));
    const entries = screen.getAllByRole('menuitem');
    expect(entries.map((e) => e.textContent)).toEqual(['Reviews (CSV).csv · personal data', 'OtherRead it first']);
    expect(document.activeElement).toBe(entries[0]);
    fireEvent.keyDown(entries[0], { key: 'ArrowUp' });
    expect(document.activeElement).toBe(entries[1]);
    fireEvent.keyDown(entries[1], { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Export/ }));
    fireEvent.click(screen.getAllByRole('menuitem')[0]);
    await waitFor(() => expect(data!.toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'Saved', detail: '/home/u/G reviews.csv' }));
    expect(host.calls.find((c) => c.cmd === 'export_save')?.args).toEqual({ name: 'G reviews 2026-01-01', kind: 'csv', content: 'x\n', personal: true });
    fireEvent.click(screen.getByRole('button', { name: /Export/ }));
    fireEvent.click(screen.getAllByRole('menuitem')[1]);
    await waitFor(() => expect(data!.toasts.at(-1)).toMatchObject({ kind: 'info', title: 'Other', detail: 'Read it first' }));
    fireEvent.click(screen.getByRole('button', { name: 'leave' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: /Export/ })).toBeNull());
  });

  it('shows "Export failed" and nothing else when the build fails', async () => {
    shell(
      <>
        <ExportMenu />
        <Screen items={[item({ build: () => Promise.reject(new Error('no data')) })]} />
      </>,
    );
    fireEvent.click(await screen.findByRole('button', { name: /Export/ }));
    fireEvent.click(screen.getAllByRole('menuitem')[0]);
    await waitFor(() => expect(data!.toasts.at(-1)).toMatchObject({ kind: 'bad', title: 'Export failed', detail: 'no data' }));
    expect(host!.count('export_save')).toBe(0);
  });
});

describe('store error notices', () => {
  const disabled =
    '403 PERMISSION_DENIED: Google Play Developer Reporting API has not been used in project p-123 before or it is disabled. ' +
    '{"error":{"code":403,"details":[{"reason":"SERVICE_DISABLED","metadata":{"service":"playdeveloperreporting.googleapis.com","consumer":"projects/p-123"}}]}}';

  it('explains a disabled API with its button and the raw text, logging once per raw text', async () => {
    function Holder() {
      const [error, setError] = useState(disabled);
      const [, setTick] = useState(0);
      return (
        <>
          <button type="button" onClick={() => setTick((t) => t + 1)}>
            render
          </button>
          <button type="button" onClick={() => setError('timeout')}>
            change
          </button>
          <StoreErrorNotice store="Google Play" entry={{ error }} />
        </>
      );
    }
    shell(<Holder />);
    expect(screen.getByText('Crash and ANR data needs the Google Play Developer Reporting API turned on in Google Cloud project p-123.')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Turn it on/ })).toBeTruthy();
    expect(screen.getByText('Details')).toBeTruthy();
    await waitFor(() => expect(host!.count('log_webview')).toBe(1));
    expect(host!.calls.find((c) => c.cmd === 'log_webview')?.args).toMatchObject({ level: 'warn', message: 'Google Play could not be read (api-disabled)' });
    fireEvent.click(screen.getByRole('button', { name: 'render' }));
    fireEvent.click(screen.getByRole('button', { name: 'render' }));
    fireEvent.click(screen.getByRole('button', { name: 'change' }));
    await waitFor(() => expect(host!.count('log_webview')).toBe(2));
    expect(screen.getByText('Google Play could not be read, shown as unknown: timeout')).toBeTruthy();
  });

  it('groups blocked projects and writes the plural heading', () => {
    const groups = blockedProjects([
      { name: 'A', errors: [disabled, null] },
      { name: 'B', errors: [disabled] },
      { name: 'C', errors: [disabled.replace(/p-123/g, 'p-9')] },
      { name: 'D', errors: ['SERVICE_DISABLED androidpublisher.googleapis.com'] },
    ]);
    expect(groups.map((g) => [g.projectId, g.apps])).toEqual([
      ['p-123', ['A', 'B']],
      ['p-9', ['C']],
      [null, ['D']],
    ]);
    expect(groups[2].serviceTitle).toBe('Google Play Android Developer API');
    shell(<BlockedProjectsNotice groups={groups} />);
    expect(screen.getByText('3 Google Cloud projects need an API turned on: affects A, B, C, D')).toBeTruthy();
    expect(screen.getByText(/Reading the app on Google Play needs the Google Play Android Developer API turned on in Google Cloud project \(the service account's project\)/)).toBeTruthy();
  });
});

describe('ReleasePips', () => {
  it('lights the steps before the current one and shows a rollout share', () => {
    const { container } = render(<ReleasePips store="android" release={{ phase: 'rollout', fraction: 0.2 }} />);
    expect([...container.querySelectorAll('.pip')].map((p) => p.className)).toEqual(['pip lit', 'pip lit', 'pip lit', 'pip lit', 'pip lit']);
    expect(container.textContent).toBe('20%');
    act(() => {});
  });
});
