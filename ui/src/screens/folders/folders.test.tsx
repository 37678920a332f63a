import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { shortenPathsInText } from '../../lib/paths';
import { renderScreen, type Frame } from '../test-frame';
import { MissingFolderNotice } from './AppFolderNotices';
import FoldersScreen from './FoldersScreen';
import { appendLine, folderPill, RUN_LINES, runStatus, type RunPanelState } from './model';

let frame: Frame | null = null;
afterEach(() => {
  cleanup();
  frame?.host.uninstall();
  frame = null;
});

describe('folder status pill', () => {
  const check = (problems: number, warnings: number) => ({
    check: { problems: Array(problems).fill({}), warnings: Array(warnings).fill({}) },
  });
  it.each([
    ['missing beats everything', true, check(2, 0), 'bad', 'Folder not found'],
    ['no status yet', false, undefined, 'neutral', 'Not checked'],
    ['load errors', false, { errors: ['x'], ...check(0, 0) }, 'bad', 'Config not loaded'],
    ['no check', false, {}, 'bad', 'Config not loaded'],
    ['problems before warnings', false, check(2, 3), 'bad', '2 problems'],
    ['one problem', false, check(1, 0), 'bad', '1 problem'],
    ['warnings', false, check(0, 3), 'warn', '3 warnings'],
    ['one warning', false, check(0, 1), 'warn', '1 warning'],
    ['clean', false, check(0, 0), 'ok', 'Config OK'],
  ])('%s', (_, missing, status, tone, text) => {
    expect(folderPill(missing, status)).toEqual({ tone, text });
  });
});

describe('run panel', () => {
  it('keeps the last 401 lines', () => {
    let lines: string[] = [];
    for (let i = 1; i <= 402; i++) lines = appendLine(lines, `line ${i}`);
    expect(lines).toHaveLength(RUN_LINES);
    expect(lines[0]).toBe('line 2');
    expect(lines.at(-1)).toBe('line 402');
  });

  const panel = (over: Partial<RunPanelState>): RunPanelState => ({ title: 't', folder: 'f', job: 'j', lines: [], ...over });
  it.each([
    ['nothing yet', {}, 'Running'],
    ['error first', { error: 'boom', result: { ok: true } }, 'Failed'],
    ['confirmed write', { outcome: { confirmed: true, stage: 'done' } }, 'Applied after your confirmation'],
    ['declined in the dialog', { outcome: { confirmed: false, stage: 'dialog' } }, 'Cancelled in the dialog: nothing was written'],
    ['failed dry run', { outcome: { confirmed: false, stage: 'dry-run' } }, 'The dry run failed: nothing was written'],
    ['read done', { result: { ok: true } }, 'Done'],
    ['read failed', { result: { ok: false, error: 'no folder at /x' } }, 'no folder at /x'],
  ])('status: %s', (_, over, text) => {
    expect(runStatus(panel(over as Partial<RunPanelState>))).toBe(text);
  });

  it.each([
    ['/home/ann/game/a.ts', '/home/ann', '~/game/a.ts'],
    ['/home/anna/game', '/home/ann', '/home/anna/game'],
    ['in /home/ann: done', '/home/ann/', 'in ~: done'],
    ['"/home/ann"', '/home/ann', '"~"'],
    ['/home/ann\n/home/ann.bak', '/home/ann', '~\n/home/ann.bak'],
    ['/x/y', '/', '/x/y'],
    ['a+b (c)/d', 'a+b (c)', '~/d'],
  ])('writes %j with home %j as %j', (text, home, out) => {
    expect(shortenPathsInText(text, home)).toBe(out);
  });
});

const project = { id: 'p1', name: 'reef', path: '/home/u/apps/reef', playAccount: null, appleAccount: 'a1' };

describe('FoldersScreen', { timeout: 30000 }, () => {
  it('streams only its own job into the run panel, ends Done, and Close leaves the run going', async () => {
    let answer: (v: unknown) => void = () => undefined;
    frame = renderScreen(<FoldersScreen />, {
      projects_list: () => [project],
      accounts_list: () => [
        { id: 'g1', label: 'Play one', kind: 'play' },
        { id: 'a1', label: 'Apple one', kind: 'apple' },
      ],
      app_info: () => ({ home: '/home/u', version: '1.0.0' }),
      sidecar_call: (args) => (args.method === 'check' ? new Promise((r) => (answer = r)) : null),
    });
    const row = (await screen.findByText('~/apps/reef')).closest('li')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Check' }));
    await waitFor(() => expect(frame!.host.count('sidecar_call', (a) => a.method === 'check')).toBe(1));
    const job = frame.host.calls.find((c) => c.cmd === 'sidecar_call' && c.args.method === 'check')!.args.job;
    expect(within(row).getByRole('button', { name: 'Check' })).toHaveProperty('disabled', true);
    frame.host.emit('sidecar-progress', { job: 'other', params: { line: '<b>not mine</b>' } });
    frame.host.emit('sidecar-progress', { job, params: { line: '<b>at /home/u/apps/reef</b>' } });
    const log = await waitFor(() => document.querySelector('.run-panel pre')!);
    await waitFor(() => expect(log.textContent).toBe('<b>at ~/apps/reef</b>'));
    expect(log.querySelector('b')).toBeNull();
    expect(screen.getByText(/Config check · reef/)).toBeTruthy();
    answer({ ok: true, output: 'checked /home/u/apps/reef', command: 'tidewarden check --json' });
    await waitFor(() => expect(screen.getByText(/Done/)).toBeTruthy());
    expect(log.textContent).toBe('checked ~/apps/reef');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(document.querySelector('.run-panel')).toBeNull();
    expect(frame.host.count('job_cancel')).toBe(0);
  });

  it('sends null for "No Google Play account" and keeps the App Store account', async () => {
    frame = renderScreen(<FoldersScreen />, {
      projects_list: () => [{ ...project, playAccount: 'g1' }],
      accounts_list: () => [
        { id: 'g1', label: 'Play one', kind: 'play' },
        { id: 'a1', label: 'Apple one', kind: 'apple' },
      ],
      project_set_accounts: () => project,
    });
    const select = await screen.findByRole('combobox', { name: 'Google Play account for reef' });
    await waitFor(() => expect((select as HTMLSelectElement).value).toBe('g1'));
    fireEvent.change(select, { target: { value: '' } });
    await waitFor(() => expect(frame!.host.count('project_set_accounts')).toBe(1));
    expect(frame.host.calls.find((c) => c.cmd === 'project_set_accounts')!.args).toEqual({ id: 'p1', play: null, apple: 'a1' });
  });

  it('a cancelled picker changes nothing and shows nothing; a missing folder offers only Locate and Remove', async () => {
    frame = renderScreen(<FoldersScreen />, {
      projects_list: () => [{ ...project, missing: true }],
      project_add: () => null,
    });
    const row = (await screen.findByText('Folder not found')).closest('li')!;
    expect(within(row).queryByRole('button', { name: 'Check' })).toBeNull();
    expect(within(row).queryByRole('button', { name: 'Open' })).toBeNull();
    expect(within(row).getByRole('button', { name: 'Locate…' })).toBeTruthy();
    const toasts = frame.data().toasts.length;
    fireEvent.click(screen.getByRole('button', { name: 'Add app folder' }));
    await waitFor(() => expect(frame!.host.count('project_add')).toBe(1));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Add app folder' })).toHaveProperty('disabled', false));
    expect(frame.data().toasts.length).toBe(toasts);
    expect(document.querySelector('.notice')).toBeNull();
  });

  // "Locate…" is the same on the App folders screen and on the app page: a refusal is a toast,
  // never the screen's top notice, which may be out of view.
  it.each([
    ['the folder row', () => <FoldersScreen />],
    ['the app page notice', () => <MissingFolderNotice project={{ ...project, missing: true }} name="reef" />],
  ])('Locate… from %s: a refusal shows the bad toast, a folder found the ok toast', async (_, mount) => {
    frame = renderScreen(mount(), {
      projects_list: () => [{ ...project, missing: true }],
      project_locate: () => Promise.reject({ message: 'no tidewarden config in /home/u/elsewhere' }),
    });
    const locate = await screen.findByRole('button', { name: 'Locate…' });
    fireEvent.click(locate);
    await waitFor(() =>
      expect(frame!.data().toasts.at(-1)).toMatchObject({
        kind: 'bad',
        title: 'Could not use that folder',
        detail: 'no tidewarden config in /home/u/elsewhere',
      }),
    );
    expect(document.querySelector('.notice[role="alert"]')).toBeNull();
    await waitFor(() => expect(locate).toHaveProperty('disabled', false));
    frame.host.handlers.project_locate = () => ({ id: 'p1', name: 'reef' });
    fireEvent.click(locate);
    await waitFor(() => expect(frame!.data().toasts.at(-1)).toMatchObject({ kind: 'ok', title: 'reef found' }));
  });
});
