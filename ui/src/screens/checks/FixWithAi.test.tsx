import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostEvent } from '../../lib/bridge';
import {
  findingKeys,
  isAiFixable,
  isFixableAction,
  isSignedOutSummary,
  shownFindings,
  skillGuideUrl,
  toAiFinding,
  type ScanFinding,
} from './ai-finding';
import { FixWithAi, type FixWithAiProps } from './FixWithAi';

// A fake host behind the page's bridge entry: each command answers from a handler the test
// sets, and the test emits host events.
function fakeHost() {
  const handlers = new Map<string, Set<(event: HostEvent) => void>>();
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {};
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  window.__TIDEWARDEN_IPC__ = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      const answer = answers[cmd];
      if (!answer) throw { code: -1, message: `no answer for ${cmd}` };
      return answer(args);
    },
    listen: async (event: string, handler: (event: HostEvent) => void) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => handlers.get(event)!.delete(handler);
    },
  };
  const emit = (event: string, payload: unknown) =>
    act(() => handlers.get(event)?.forEach((handler) => handler({ event, payload })));
  const listening = (event: string) => handlers.get(event)?.size ?? 0;
  return { answers, calls, emit, listening };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const finding: ScanFinding = {
  rule: 'ios-privacy',
  guideline: '5.1.1',
  store: 'apple',
  title: 'No privacy manifest',
  evidence: [{ file: 'ios/Info.plist', line: 3, text: 'x' }],
  fix: 'Add it',
  skill: 'privacy',
  severity: 'high',
  aiFix: true,
};

const cleanInfo = { claude: true, prompt: 'THE PROMPT', git: true, gitError: null, dirty: [] };
const threeChanges = [
  { path: 'app/a.txt', status: 'M' },
  { path: 'app/b.txt', status: 'M' },
  { path: 'app/c.txt', status: '??' },
];

function setup(props: Partial<FixWithAiProps> = {}) {
  const host = fakeHost();
  const toast = vi.fn();
  const rescan = vi.fn();
  const onActive = vi.fn();
  let busy = false;
  const setBusy = vi.fn((value: boolean) => {
    busy = value;
  });
  const all: FixWithAiProps = {
    projectId: 'p1',
    finding,
    claude: true,
    busy: false,
    setBusy,
    rescan,
    stillThere: true,
    onActive,
    toast,
    ...props,
  };
  const view = render(<FixWithAi {...all} />);
  return { host, toast, rescan, onActive, setBusy, isBusy: () => busy, view, props: all };
}

beforeEach(() => {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: vi.fn(async () => {}) }, configurable: true });
});

afterEach(() => {
  cleanup();
  delete window.__TIDEWARDEN_IPC__;
});

describe('the finding helpers', () => {
  it('sends at most five evidence items, each with a text only when there is one', () => {
    const evidence = Array.from({ length: 8 }, (_, i) => ({ file: `f${i}`, line: i, text: i === 1 ? '' : `t${i}` }));
    const sent = toAiFinding({ ...finding, evidence, severity: 'high', url: 'https://x' });
    expect(sent.evidence).toEqual([
      { file: 'f0', line: 0, text: 't0' },
      { file: 'f1', line: 1 },
      { file: 'f2', line: 2, text: 't2' },
      { file: 'f3', line: 3, text: 't3' },
      { file: 'f4', line: 4, text: 't4' },
    ]);
    expect(Object.keys(sent)).toEqual(['rule', 'guideline', 'store', 'title', 'evidence', 'fix', 'skill']);
    expect(toAiFinding({ ...finding, evidence: 'no' }).evidence).toEqual([]);
  });

  it('recognises a signed-out agent', () => {
    for (const text of ['Invalid API key · Please run /login', 'Error: NOT LOGGED IN', 'authentication failed'])
      expect(isSignedOutSummary(text)).toBe(true);
    for (const text of ['Fixed the key.', '', null]) expect(isSignedOutSummary(text)).toBe(false);
  });

  it('links a skill only to a published guide', () => {
    expect(skillGuideUrl('privacy')).toBeNull();
    const guides = new Set(['privacy']);
    expect(skillGuideUrl(' skills/privacy/SKILL.md ', guides, 'https://guides.example')).toBe(
      'https://guides.example/privacy/SKILL.md',
    );
    expect(skillGuideUrl('Skills/privacy/skill.md', guides, 'https://guides.example')).toBe(
      'https://guides.example/privacy/SKILL.md',
    );
    expect(skillGuideUrl('other', guides, 'https://guides.example')).toBeNull();
  });

  it('tells fixable actions, AI findings and identities apart', () => {
    const listing = { ...finding, action: { method: 'play.listing', args: {} } };
    expect(isFixableAction(listing)).toBe(true);
    expect(isAiFixable(listing)).toBe(false);
    expect(isFixableAction({ ...finding, action: { method: 'play.listing', args: [] } })).toBe(false);
    expect(isFixableAction({ ...finding, action: { method: 'other', args: {} } })).toBe(false);
    expect(isAiFixable(finding)).toBe(true);
    expect(isAiFixable({ ...finding, accepted: 'known' })).toBe(false);
    expect(findingKeys([finding, finding, { ...finding, rule: 'r2' }])).toEqual([
      'apple|ios-privacy|No privacy manifest|1',
      'apple|ios-privacy|No privacy manifest|2',
      'apple|r2|No privacy manifest|1',
    ]);
    const other = { ...finding, rule: 'r2' };
    expect(shownFindings([other], finding)).toEqual([other, finding]);
    expect(shownFindings([finding], { ...finding })).toEqual([finding]);
  });
});

describe('FixWithAi', () => {
  it('offers Copy for AI without the agent, and copies the host prompt', async () => {
    const { host, toast } = setup({ claude: false });
    host.answers.ai_fix_info = () => cleanInfo;
    expect(screen.queryByText('Fix with AI')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Copy for AI' }));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('ok', 'Copied for AI: paste it into your agent'));
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith('THE PROMPT');
    expect(host.calls[0]).toEqual({ cmd: 'ai_fix_info', args: { projectId: 'p1', finding: toAiFinding(finding) } });
  });

  it('reports a failed copy with the reason', async () => {
    const { toast } = setup({ claude: false });
    fireEvent.click(screen.getByRole('button', { name: 'Copy for AI' }));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('bad', 'Could not copy to the clipboard', 'no answer for ai_fix_info'));
  });

  it('waits for the probe and for other runs of the card', () => {
    setup({ claude: null });
    expect(screen.getByRole('button', { name: 'Fix with AI' })).toHaveProperty('disabled', true);
    cleanup();
    setup({ claude: true, busy: true });
    expect(screen.getByRole('button', { name: 'Fix with AI' })).toHaveProperty('disabled', true);
  });

  it('streams its own lines, then shows the outcome and the diff', async () => {
    const { host, rescan, onActive, setBusy } = setup({ stillThere: false });
    host.answers.ai_fix_info = () => cleanInfo;
    const answer = deferred<unknown>();
    host.answers.ai_fix_run = () => answer.promise;
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText('Starting Claude Code...');
    // The card hears of the run from an effect, which may land after the first running frame.
    await waitFor(() => expect(onActive).toHaveBeenLastCalledWith(true));
    expect(setBusy).toHaveBeenLastCalledWith(true);
    const job = host.calls.find((c) => c.cmd === 'ai_fix_run')!.args.job as string;
    expect(job).toMatch(/^ai-fix-[0-9a-z]+-\d+$/);

    host.emit('ai-fix', { job: 'someone-else', line: 'not mine' });
    host.emit('ai-fix', { job, line: 'Read a.txt' });
    host.emit('ai-fix', { job, line: 'Edit a.txt' });
    expect(screen.getByText('Claude Code is fixing this finding (at most 10 minutes).')).toBeTruthy();
    expect(screen.getByText(/Read a\.txt\s+Edit a\.txt/)).toBeTruthy();
    expect(screen.queryByText(/not mine/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Fix with AI' }).getAttribute('aria-busy')).toBe('true');

    await act(async () =>
      answer.resolve({
        runId: job,
        outcome: { code: 0, timed_out: false, cancelled: false, summary: 'Added the manifest.' },
        changes: threeChanges,
        diff: '--- a/app/a.txt\n+++ b/app/a.txt\n',
      }),
    );
    expect(screen.getByText('Changed files: 3 · the scan no longer reports it')).toBeTruthy();
    expect(screen.getByText('Added the manifest.')).toBeTruthy();
    expect(screen.getByLabelText('Changes').textContent).toContain('+++ b/app/a.txt');
    expect(rescan).toHaveBeenCalledTimes(1);
    expect(setBusy).toHaveBeenLastCalledWith(false);
    await waitFor(() => expect(host.listening('ai-fix')).toBe(0));

    fireEvent.click(screen.getByRole('button', { name: 'Keep' }));
    expect(screen.getByRole('button', { name: 'Fix with AI' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
    expect(onActive).toHaveBeenLastCalledWith(false);
  });

  it('undoes a run and reads the scan again', async () => {
    const { host, rescan } = setup();
    host.answers.ai_fix_info = () => cleanInfo;
    host.answers.ai_fix_run = (args) => ({
      runId: args.job,
      outcome: { code: 0, timed_out: false, cancelled: false, summary: '' },
      changes: threeChanges,
      diff: 'd',
    });
    host.answers.ai_fix_undo = () => ['app/a.txt', 'app/b.txt', 'app/c.txt'];
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText('Changed files: 3 · the scan still reports it');
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await screen.findByText('Undone. Restored files: 3');
    const run = host.calls.find((c) => c.cmd === 'ai_fix_run')!;
    expect(host.calls.at(-1)).toEqual({ cmd: 'ai_fix_undo', args: { runId: run.args.job } });
    expect(screen.getByText('Changed files: 3')).toBeTruthy();
    expect(screen.queryByLabelText('Changes')).toBeNull();
    expect(rescan).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByRole('button', { name: 'Fix with AI' })).toBeTruthy();
  });

  it('shows the uncommitted files instead of running', async () => {
    const { host } = setup();
    const dirty = Array.from({ length: 40 }, (_, i) => ({ path: `app/f${i}.txt`, status: i === 0 ? '??' : 'M' }));
    host.answers.ai_fix_info = () => ({ ...cleanInfo, dirty });
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    const panel = await screen.findByText(/Uncommitted files in the app folder \(40\)/);
    const list = panel.parentElement!.querySelector('pre')!.textContent!.split('\n');
    expect(list).toHaveLength(30);
    expect(list[0]).toBe('?? app/f0.txt');
    expect(list[1]).toBe('M  app/f1.txt');
    expect(host.calls.some((c) => c.cmd === 'ai_fix_run')).toBe(false);
  });

  it('shows a refusal of the run itself as the dirty panel', async () => {
    const { host } = setup();
    host.answers.ai_fix_info = () => cleanInfo;
    host.answers.ai_fix_run = () => ({ refused: 'dirty', dirty: [{ path: 'app/x', status: 'M' }] });
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText(/Uncommitted files in the app folder \(1\)/);
  });

  it('ends in the error panel on a git or host failure', async () => {
    const { host } = setup();
    host.answers.ai_fix_info = () => ({ ...cleanInfo, git: false, gitError: 'the app folder is not in a git repository: Undo needs git' });
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText('Fix with AI failed: the app folder is not in a git repository: Undo needs git');
    expect(screen.getByRole('alert')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));

    host.answers.ai_fix_info = () => ({ ...cleanInfo, git: false, gitError: null });
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText(
      'Fix with AI failed: The app folder is not in a git repository: Fix with AI needs git for the diff and Undo.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));

    host.answers.ai_fix_info = () => cleanInfo;
    host.answers.ai_fix_run = () => {
      throw { code: -1, message: 'Claude Code (claude) was not found on PATH' };
    };
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText('Fix with AI failed: Claude Code (claude) was not found on PATH');
  });

  it('tells a signed-out agent and offers the prompt instead', async () => {
    const { host } = setup();
    host.answers.ai_fix_info = () => cleanInfo;
    host.answers.ai_fix_run = (args) => ({
      runId: args.job,
      outcome: { code: 1, timed_out: false, cancelled: false, summary: 'Invalid API key · Please run /login' },
      changes: [],
      diff: '',
    });
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText(/Claude Code is not signed in/);
    expect(screen.getByRole('button', { name: 'Copy for AI' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
  });

  it('cancels through the host and shows the cancelled run', async () => {
    const { host } = setup();
    host.answers.ai_fix_info = () => cleanInfo;
    const answer = deferred<unknown>();
    host.answers.ai_fix_run = () => answer.promise;
    host.answers.job_cancel = () => {
      throw 'gone';
    };
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    const job = host.calls.find((c) => c.cmd === 'ai_fix_run')!.args.job;
    expect(host.calls.at(-1)).toEqual({ cmd: 'job_cancel', args: { job } });
    await act(async () =>
      answer.resolve({ runId: job, outcome: { code: null, timed_out: false, cancelled: true, summary: '' }, changes: [], diff: '' }),
    );
    expect(screen.getByText('Cancelled')).toBeTruthy();
  });

  it('tells a run stopped by the time limit', async () => {
    const { host } = setup();
    host.answers.ai_fix_info = () => cleanInfo;
    host.answers.ai_fix_run = (args) => ({
      runId: args.job,
      outcome: { code: null, timed_out: true, cancelled: false, summary: '' },
      changes: [],
      diff: '',
    });
    fireEvent.click(screen.getByRole('button', { name: 'Fix with AI' }));
    await screen.findByText('Stopped after 10 minutes');
  });
});
