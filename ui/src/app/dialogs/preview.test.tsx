import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { JumpClock } from '../../data/fake-clock';
import { installFakeHost } from '../../data/fake-host';
import { useWrite } from '../../data/hooks';
import { DataProvider, useData } from '../../data/provider';
import { setLanguage } from '../../lib/i18n';
import { Dialog } from './Dialog';
import { DryRunPreview, previewLines, requestDryRunPreview } from './DryRunPreview';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

describe('previewLines', () => {
  it.each<[string, string, string[], number]>([
    [
      'only the change-like lines',
      'Plan for Harbor Lights\n  + add locale de-DE\nname -> Harbor Lights 2\n\nDone.',
      ['  + add locale de-DE', 'name -> Harbor Lights 2'],
      0,
    ],
    ['reset followed by a space', 'Reset the price\nsettings', ['Reset the price'], 0],
    ['words inside longer words', 'created the group\nupdated\nnothing here', ['created the group', 'updated'], 0],
    ['a bare sign is no change', '+\n-x\n* star', ['* star'], 0],
    ['carriage returns and trailing space', 'one  \r\n→ two\t\r\n', ['→ two'], 0],
    ['empty', '', [], 0],
  ])('%s', (_, output, lines, more) => {
    expect(previewLines(output)).toEqual({ lines, more });
  });

  it('caps change lines at 14 with an overflow count, and falls back to the last 14 lines', () => {
    const plus = Array.from({ length: 20 }, (_, i) => `+ line ${i + 1}`).join('\n');
    expect(previewLines(plus)).toEqual({ lines: plus.split('\n').slice(0, 14), more: 6 });
    const plain = Array.from({ length: 30 }, (_, i) => `progress ${i + 1}`).join('\n');
    expect(previewLines(plain)).toEqual({ lines: plain.split('\n').slice(16), more: 0 });
    expect(previewLines(undefined)).toEqual({ lines: [], more: 0 });
    expect(previewLines(42)).toEqual({ lines: [], more: 0 });
  });
});

describe('requestDryRunPreview', () => {
  it('resolves true at once without a mounted preview', async () => {
    await expect(requestDryRunPreview('x', {})).resolves.toBe(true);
  });

  it('shows the command and plan, and answers by button, Escape and the scrim', async () => {
    const { container, getByText } = render(<DryRunPreview />);
    let answer = requestDryRunPreview('Roll out 50 %', { command: 'tidewarden owner play_rollout', output: '+ 50%' });
    await act(async () => {});
    expect(container.querySelector('.ds-dialog.wide h2')?.textContent).toBe('Roll out 50 %');
    expect(container.querySelector('code.mono-id.dr-cmd')?.textContent).toBe('tidewarden owner play_rollout');
    expect(container.querySelector('pre.dr-out')?.textContent).toBe('+ 50%');
    expect(getByText('Continue to confirm').closest('button')?.hasAttribute('autofocus')).toBe(true);
    fireEvent.click(getByText('Continue to confirm'));
    await expect(answer).resolves.toBe(true);
    expect(container.querySelector('.ds-dialog')).toBeNull();

    answer = requestDryRunPreview('t', { command: 'c' });
    await act(async () => {});
    expect(container.querySelector('.ds-dialog-b p:last-child')?.textContent).toBe('The dry run reports no change.');
    fireEvent.keyDown(container.querySelector('.ds-dialog') as Element, { key: 'Escape' });
    await expect(answer).resolves.toBe(false);

    answer = requestDryRunPreview('t', null);
    await act(async () => {});
    expect(container.querySelector('.dr-cmd')?.textContent).toBe('');
    // Pressed inside the card and released on the scrim: stays.
    fireEvent.mouseDown(container.querySelector('.ds-dialog-b') as Element);
    expect(container.querySelector('.ds-dialog')).not.toBeNull();
    fireEvent.mouseDown(container.querySelector('.ds-scrim') as Element);
    await expect(answer).resolves.toBe(false);
  });

  it('answers false when the preview unmounts, and a second request answers the first with false', async () => {
    function Host() {
      const [shown, setShown] = useState(true);
      return (
        <>
          <button onClick={() => setShown(false)}>hide</button>
          {shown && <DryRunPreview />}
        </>
      );
    }
    const { container, getByText } = render(
      <StrictMode>
        <Host />
      </StrictMode>,
    );
    const first = requestDryRunPreview('first', { output: '+ a' });
    await act(async () => {});
    const second = requestDryRunPreview('second', { output: '+ b' });
    await expect(first).resolves.toBe(false);
    await act(async () => {});
    expect(container.querySelector('h2')?.textContent).toBe('second');
    fireEvent.click(getByText('hide'));
    await expect(second).resolves.toBe(false);
    // Gone for good: the next request goes straight to the confirmation.
    await expect(requestDryRunPreview('third', {})).resolves.toBe(true);
  });
});

describe('Dialog', () => {
  it('takes focus, gives it back, and closes only through its own ways', async () => {
    const onClose = vi.fn();
    function Owner() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>open</button>
          {open && (
            <Dialog title="Title" icon="eye" onClose={() => { onClose(); setOpen(false); }}>
              body
            </Dialog>
          )}
        </>
      );
    }
    const { container, getByText, getByLabelText } = render(<Owner />);
    const opener = getByText('open');
    opener.focus();
    fireEvent.click(opener);
    const dialog = container.querySelector('[role="dialog"]') as HTMLElement;
    expect(document.activeElement).toBe(dialog);
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(document.getElementById(dialog.getAttribute('aria-labelledby') ?? '')?.textContent).toBe('Title');
    expect(container.querySelector('.ds-dialog-f')).toBeNull();
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    window.removeEventListener('keydown', outer);
    expect(outer).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(opener);
    fireEvent.click(opener);
    fireEvent.click(getByLabelText('Close'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('focus after the preview', () => {
  // A screen's change control as screens build it: disabled while its write runs, and in the
  // case of a one-off action gone once the write has succeeded.
  function Screen({ goneAfter }: { goneAfter: boolean }) {
    const data = useData();
    const write = useWrite('f1');
    const [done, setDone] = useState(false);
    if (!data.ready) return null;
    return (
      <section className="ds-sec" data-testid="sec">
        {!(goneAfter && done) && (
          <button
            type="button"
            disabled={write.busy !== null}
            onClick={() => void write.run({ method: 'owner.play_rollout', title: 'Roll out', after: () => setDone(true) })}
          >
            Roll out
          </button>
        )}
        <button type="button">Other</button>
      </section>
    );
  }

  async function start(goneAfter: boolean, pressed = false) {
    let confirm!: (value: unknown) => void;
    const host = installFakeHost({
      app_info: () => ({ version: '0.8.77', home: '/home/u' }),
      projects_list: () => [{ id: 'f1', path: '/w/harbor', name: 'Harbor' }],
      workspace_get: () => ({ settings: { refresh: { autoRead: false } }, overrides: {}, studios: [] }),
      sidecar_call: () => ({ ok: true, exitCode: 0, command: 'tidewarden owner play_rollout', output: '+ 20%' }),
      write_with_confirm: () => new Promise((resolve) => (confirm = resolve)),
    });
    render(
      <DataProvider clock={new JumpClock()}>
        <Screen goneAfter={goneAfter} />
        <DryRunPreview />
      </DataProvider>,
    );
    const control = await screen.findByText('Roll out');
    screen.getByText('Other').focus();
    // Pressed with the pointer a button need not take focus; from the keyboard it has it.
    if (pressed) fireEvent.pointerDown(control);
    else control.focus();
    fireEvent.click(control);
    // The web view drops focus from a control that becomes disabled.
    await waitFor(() => expect((control as HTMLButtonElement).disabled).toBe(true));
    control.blur();
    await screen.findByText('Continue to confirm');
    return { host, control, confirm: (v: unknown) => act(async () => confirm(v)) };
  }

  afterEach(() => {
    delete window.__TIDEWARDEN_IPC__;
  });

  it.each([
    ['after Continue, once the write has ended', 'Continue to confirm', true, false],
    ['after Cancel, at once', 'Cancel', false, false],
    ['pressed without taking focus, after Cancel', 'Cancel', false, true],
  ])('returns to the control that opened it %s', async (_name, button, confirmed, pressed) => {
    const { control, confirm } = await start(false, pressed);
    fireEvent.click(screen.getByText(button));
    await act(async () => {});
    if (confirmed) {
      // Still disabled through the host's confirmation: focus waits instead of going elsewhere.
      expect((control as HTMLButtonElement).disabled).toBe(true);
      expect(document.activeElement).toBe(document.body);
      await confirm({ stage: 'done', result: { ok: true, exitCode: 0 } });
    }
    await waitFor(() => expect(document.activeElement).toBe(control));
  });

  it('goes to the section when the control is gone, and leaves focus the user moved', async () => {
    const first = await start(true);
    fireEvent.click(screen.getByText('Continue to confirm'));
    await act(async () => {});
    await first.confirm({ stage: 'done', result: { ok: true, exitCode: 0 } });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('sec')));
    expect(first.control.isConnected).toBe(false);
    cleanup();

    const second = await start(false);
    fireEvent.click(screen.getByText('Continue to confirm'));
    await act(async () => {});
    screen.getByText('Other').focus();
    await second.confirm({ stage: 'dialog' });
    await waitFor(() => expect((second.control as HTMLButtonElement).disabled).toBe(false));
    expect(document.activeElement).toBe(screen.getByText('Other'));
  });
});
