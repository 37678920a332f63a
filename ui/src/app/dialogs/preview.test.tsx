import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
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
