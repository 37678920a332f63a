import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { JumpClock } from '../fake-clock';
import { installFakeHost, type FakeHost, type Handler } from '../fake-host';
import type { WriteRunner } from '../hooks';
import { DataProvider, useData, type DataValue } from '../provider';
import { LinkButton, WriteButton } from './buttons';
import { FillButton, formsFor, OwnerActionButton, PlanButton } from './console';

let host: FakeHost | null = null;
let data: DataValue | null = null;
afterEach(() => {
  cleanup();
  host?.uninstall();
  host = null;
});

function Probe() {
  data = useData();
  return null;
}

function mount(ui: React.ReactNode, handlers: Record<string, Handler> = {}) {
  host = installFakeHost({ projects_list: () => [], accounts_list: () => [], workspace_get: () => ({}), ...handlers });
  return render(
    <DataProvider clock={new JumpClock()}>
      <Probe />
      {ui}
    </DataProvider>,
  );
}

describe('console forms', () => {
  it('offers forms of the stores the app uses, and fill only for the fillable ones', () => {
    const forms = formsFor({ apple: false, play: true });
    expect(forms.some((f) => f.store === 'apple')).toBe(false);
    expect(forms.find((f) => f.form === 'play-ads')).toMatchObject({ plan: true, fill: false });
    expect(forms.filter((f) => f.fill).map((f) => f.form)).toEqual(['play-app-record', 'play-content-rating', 'play-target-audience']);
  });

  const plan = (form: string) => ({
    ok: true,
    data: { form, title: 'T', store: 'play', start: { url: 'https://x', reach: [] }, steps: [], answers: [], buttons: { final: 'Save', neverPress: Array.from({ length: 20 }, (_, i) => `B${i}`) } },
  });

  it.each([
    ['apple-app-record', true],
    ['play-ads', false],
  ])('checks %s from the API (%s) or from pasted text', async (form, byApi) => {
    mount(<PlanButton project="f1" form={form} />, { sidecar_call: (a) => (a.method === 'console.plan' ? plan(form) : { ok: true, data: { ok: true, matched: 2, mismatches: 0, rows: [] } }) });
    fireEvent.click(screen.getByRole('button', { name: 'Plan' }));
    await screen.findByRole('dialog');
    expect(screen.getAllByText(/^B\d+$/)).toHaveLength(14);
    const check = screen.getByRole('button', { name: 'Check' }) as HTMLButtonElement;
    expect(check.disabled).toBe(!byApi);
    if (!byApi) fireEvent.change(screen.getByPlaceholderText('Paste the page text here'), { target: { value: '  page  ' } });
    fireEvent.click(check);
    await screen.findByText('2 match, 0 differ');
    const sent = host!.calls.filter((c) => c.cmd === 'sidecar_call').at(-1)!.args.params as { args: Record<string, unknown> };
    expect(sent.args).toEqual(byApi ? { form } : { form, text: 'page' });
  });

  it('returns to review when the dialog is cancelled, having listened before the write and stopped after', async () => {
    mount(<FillButton project="f1" form="play-app-record" />, {
      sidecar_call: () => ({ ok: true, data: { title: 'Create app', store: 'play', answers: [{ label: 'Name', value: 'Harbor', certain: true }], uncertain: 0, guidance: [] } }),
      write_with_confirm: () => ({ stage: 'dialog' }),
    });
    fireEvent.click(screen.getByRole('button', { name: /Fill in console/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Open the browser' }));
    await screen.findByText('You chose Cancel in the dialog: no browser was opened.');
    const order = host!.calls.map((c) => c.cmd).filter((c) => c.includes('sidecar-progress') || c === 'write_with_confirm');
    expect(order.slice(-3)).toEqual(['listen:sidecar-progress', 'write_with_confirm', 'unlisten:sidecar-progress']);
  });
});

describe('owner actions', () => {
  const action = { method: 'owner.play_rollout', project: 'f1', args: { percent: 20 }, label: 'Roll out to 20%', done: 'Rolled out' };

  it('shows waiting for the decision apart from success and failure', async () => {
    mount(<OwnerActionButton {...action} />, {
      sidecar_call: () => ({ ok: true, output: '12:00:00 [plan] rollout 10% -> 20%', command: 'tidewarden play rollout' }),
      write_with_confirm: () => ({ stage: 'done', result: { ok: true, exitCode: 3, output: 'the store waits for the owner' } }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Roll out to 20%' }));
    expect(await screen.findByText('rollout 10% -> 20%')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continue: Roll out to 20%' }));
    await screen.findByText('Waiting for your decision: the store waits for the owner');
    expect(data!.toasts.at(-1)).toMatchObject({ kind: 'info', title: 'Waiting for your decision' });
  });

  it('keeps Continue disabled while the plan names a blocker', async () => {
    mount(<OwnerActionButton {...action} />, { sidecar_call: () => ({ ok: true, data: { blockers: ['no build attached', { x: 1 }] } }) });
    fireEvent.click(screen.getByRole('button', { name: 'Roll out to 20%' }));
    expect(((await screen.findByRole('button', { name: 'Continue: Roll out to 20%' })) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Fix what the plan names first, then read the state again.')).toBeTruthy();
    expect(screen.getByText('no build attached')).toBeTruthy();
  });
});

describe('small buttons', () => {
  it('disables a write button while another write runs and spins only the running one', () => {
    const runner: WriteRunner = { busy: 'a:{}', run: async () => null, isBusy: (m) => m === 'a' };
    mount(
      <>
        <WriteButton w={{ method: 'a', title: 'A' }} run={runner} icon="check">
          A
        </WriteButton>
        <WriteButton w={{ method: 'b', title: 'B' }} run={runner} icon="check">
          B
        </WriteButton>
      </>,
    );
    const [a, b] = screen.getAllByRole('button') as HTMLButtonElement[];
    expect([a.disabled, b.disabled]).toEqual([true, true]);
    expect(a.getAttribute('aria-busy')).toBe('true');
    expect(b.getAttribute('aria-busy')).toBeNull();
  });

  it('shows a link button only for https on a site the host opens, the address as text on another', async () => {
    const { container } = mount(
      <>
        <LinkButton url="http://x" />
        <LinkButton url="javascript:alert(1)" />
        <LinkButton url="https://example.com/a" />
        <LinkButton url="https://play.google.com/console/a" />
      </>,
    );
    await waitFor(() => expect(screen.getAllByRole('button')).toHaveLength(1));
    expect(screen.getByRole('button').title).toBe('https://play.google.com/console/a');
    expect([...container.querySelectorAll('code.link-text')].map((c) => c.textContent)).toEqual(['https://example.com/a']);
  });
});
