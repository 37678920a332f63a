import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AppRecord } from '../../data/app-model';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost, type FakeHost } from '../../data/fake-host';
import { DataProvider } from '../../data/provider';
import ToolsView from './ToolsView';

let host: FakeHost | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
  localStorage.clear();
});

const methods = [
  { method: 'apple.testflight_info', title: 'TestFlight info', kind: 'read', network: true, args: { properties: { build: { type: 'string' } }, required: ['build'] } },
  { method: 'play.upload', title: 'Upload', kind: 'write', args: { properties: { share: { type: 'number' } }, required: [] } },
  { method: 'apple.adhoc_devices', title: 'Devices', kind: 'read' },
];

function start(answer: unknown = { ok: true, data: { methods } }) {
  host = installFakeHost({
    projects_list: () => [],
    accounts_list: () => [],
    workspace_get: () => ({}),
    sidecar_call: (args) => {
      if (args.method === 'system.methods') {
        if (answer instanceof Error) throw answer;
        return answer;
      }
      return { ok: true, command: 'tidewarden apple testflight info', exitCode: 0, output: 'build 42 ready' };
    },
  });
  const app = { key: 'p1', target: 'p1', name: 'G' } as unknown as AppRecord;
  render(
    <DataProvider clock={new JumpClock()}>
      <ToolsView app={app} tab="tools" status={null} live={null} projectId="p1" target="p1" />
    </DataProvider>,
  );
}

describe('ToolsView', () => {
  it('reads the catalogue once, with no project, and lists groups with their counts and the owner steps', async () => {
    start();
    const search = (await screen.findByRole('searchbox', { name: 'Search commands' })) as HTMLInputElement;
    expect(search.placeholder).toBe('Search 3 commands (name, method, what it does)');
    expect(host!.calls.filter((c) => c.cmd === 'sidecar_call')).toEqual([
      { cmd: 'sidecar_call', args: { method: 'system.methods', projectId: null, params: null, job: null } },
    ]);
    const counts = [...document.querySelectorAll('[data-testid=group-count]')].map((e) => e.textContent);
    expect(counts).toEqual(['2 commands', '1 command', '0 commands', '0 commands', '0 commands', '0 commands', '0 commands', '0 commands']);
    expect(document.querySelectorAll('[data-testid=owner-step]')).toHaveLength(10);
    // One open group: pressing another opens it, pressing the open one closes it.
    const buttons = document.querySelectorAll('.tl-group');
    expect(buttons[0].getAttribute('aria-expanded')).toBe('true');
    fireEvent.click(buttons[1]);
    expect([...buttons].map((b) => b.getAttribute('aria-expanded'))).toEqual(['false', 'true', 'false', 'false', 'false', 'false', 'false', 'false']);
    fireEvent.click(buttons[1]);
    expect(document.querySelectorAll('[data-testid=tool-card]')).toHaveLength(0);
  });

  it('searches literally, empties on Escape and keeps the density', async () => {
    start();
    const search = await screen.findByRole('searchbox', { name: 'Search commands' });
    fireEvent.change(search, { target: { value: 'TESTFLIGHT' } });
    expect(document.querySelectorAll('[data-testid=tool-card]')).toHaveLength(1);
    fireEvent.change(search, { target: { value: '.*' } });
    expect(screen.getByText('No command matches. Try a store word (listing, prices, testflight...).')).toBeTruthy();
    fireEvent.keyDown(search, { key: 'Escape' });
    expect((search as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: /List/ }));
    expect(localStorage.getItem('tw.tools.dense')).toBe('1');
    expect(document.querySelector('.tlw')?.classList.contains('dense')).toBe(true);
  });

  it('runs a read with its arguments and refuses a write number that is no whole number', async () => {
    start();
    await screen.findByRole('searchbox', { name: 'Search commands' });
    const card = document.querySelector('[data-method="apple.testflight_info"]')!;
    const run = card.querySelector('button')!;
    expect(run.disabled).toBe(true);
    fireEvent.change(card.querySelector('input')!, { target: { value: '42' } });
    fireEvent.click(run);
    await waitFor(() => expect(screen.getByTestId('tool-exit').textContent).toBe('tidewarden apple testflight info · exit 0'));
    expect(host!.calls.at(-1)?.args).toMatchObject({ method: 'apple.testflight_info', projectId: 'p1', params: { args: { build: '42' } } });

    const upload = document.querySelector('[data-method="play.upload"]')!;
    fireEvent.change(upload.querySelector('input')!, { target: { value: '12.5' } });
    expect(screen.getByTestId('tool-number-refused').textContent).toContain('share');
    expect((upload.querySelector('.actions button') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(upload.querySelector('input')!, { target: { value: '12' } });
    expect(screen.queryByTestId('tool-number-refused')).toBeNull();
  });

  it('shows the catalogue error and still the owner steps', async () => {
    start(new Error('no sidecar'));
    await screen.findByText('no sidecar');
    expect(document.querySelectorAll('[data-testid=owner-step]')).toHaveLength(10);
  });
});
