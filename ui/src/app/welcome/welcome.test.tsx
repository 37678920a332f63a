import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../lib/i18n';
import type { ShellData } from '../shell-data';
import { appleReady, doneMarks } from './WelcomeGuide';

let data: Partial<ShellData>;
vi.mock('../provisional-data', () => ({ useData: () => data }));
const { WelcomeGuide } = await import('./WelcomeGuide');

type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
let invoke: ReturnType<typeof vi.fn<Invoke>>;

beforeEach(() => {
  setLanguage('en');
  invoke = vi.fn<Invoke>().mockResolvedValue(null);
  window.__TIDEWARDEN_IPC__ = { invoke, listen: async () => () => {} };
  data = {
    projects: [],
    accounts: [],
    studios: [],
    icons: {},
    statusOf: () => undefined,
    sidecar: { running: true, tools: { tools: [{ id: 'chrome', name: 'Chrome for Testing', found: false, usedFor: 'screenshots' }] } },
    live: null,
    portfolioBusy: null,
    reload: vi.fn(async () => {}),
    refreshPortfolio: vi.fn(async () => false),
    toast: vi.fn(() => 'id'),
    updateToast: vi.fn(),
  };
});
afterEach(() => {
  cleanup();
  delete window.__TIDEWARDEN_IPC__;
});

const stepButton = (c: HTMLElement, n: number) => c.querySelectorAll<HTMLButtonElement>('.wz-step')[n];

describe('welcome guide rules', () => {
  it('marks steps done from the data and the current step', () => {
    const base = { projects: [], studios: [], accounts: [], sidecar: null, live: null } as Parameters<typeof doneMarks>[0];
    expect(doneMarks(base, 0)).toEqual([false, false, false, false, false, false]);
    const folder = { ...base, projects: [{ id: 'p', name: 'p', path: '/p' }] };
    expect(doneMarks(folder, 0)).toEqual([true, false, true, false, false, false]);
    expect(doneMarks(folder, 2)).toEqual([true, true, true, false, false, false]);
    const tools = { ...base, sidecar: { tools: { tools: [{ id: 'ffmpeg', name: 'f', found: true }, { id: 'git', name: 'g', found: false }] } } };
    expect(doneMarks(tools, 0)[4]).toBe(true);
  });
  it.each([
    ['Key', 'ABCDE12345', 'x'.repeat(36), true],
    ['Key', 'ABCDE1234', 'x'.repeat(36), false],
    ['Key', 'ABCDE12345', 'x'.repeat(35), false],
    ['  ', 'ABCDE12345', 'x'.repeat(36), false],
  ])('the App Store form with %j, %j', (name, keyId, issuer, ready) => {
    expect(appleReady(name, keyId, issuer)).toBe(ready);
  });
});

describe('WelcomeGuide', () => {
  it('creates a studio and sends it with the keys; "No studio" sends null; failures keep the fields', async () => {
    invoke.mockImplementation(async (cmd) => {
      if (cmd === 'studio_save') return { id: 'st1', name: 'Kelp', color: 'indigo' };
      if (cmd === 'account_add_play') throw { code: -1, message: 'no key file chosen' };
      return null;
    });
    const { container, getByLabelText, getByText } = render(<WelcomeGuide onClose={() => {}} />);
    expect(document.activeElement?.id).toBe('wz-title');
    fireEvent.click(stepButton(container, 1));
    const name = getByLabelText('Name') as HTMLInputElement;
    expect(name.maxLength).toBe(60);
    expect((getByText('Create studio').closest('button') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(name, { target: { value: '  Kelp  ' } });
    await act(async () => {
      fireEvent.submit(name.closest('form') as HTMLFormElement);
    });
    expect(invoke).toHaveBeenCalledWith('studio_save', { id: null, name: 'Kelp', color: 'indigo' });
    expect(name.value).toBe('');
    data = { ...data, studios: [{ id: 'st1', name: 'Kelp' }] };

    fireEvent.click(stepButton(container, 3));
    expect(container.textContent).toContain('New keys go into Kelp.');
    const play = container.querySelectorAll<HTMLInputElement>('input[aria-label="Name"]')[0];
    fireEvent.change(play, { target: { value: 'Play key' } });
    await act(async () => {
      fireEvent.submit(play.closest('form') as HTMLFormElement);
    });
    expect(invoke).toHaveBeenCalledWith('account_add_play', { label: 'Play key', studio: 'st1' });
    expect(container.querySelector('.notice.bad')?.textContent).toContain('no key file chosen');
    expect(play.value).toBe('Play key');

    const keyId = getByLabelText('Key ID') as HTMLInputElement;
    fireEvent.change(keyId, { target: { value: 'abcde1234' } });
    expect(keyId.value).toBe('ABCDE1234');
    fireEvent.change(container.querySelectorAll<HTMLInputElement>('input[aria-label="Name"]')[1], { target: { value: 'Apple' } });
    fireEvent.change(getByLabelText('Issuer ID'), { target: { value: 'x'.repeat(36) } });
    const apple = getByText('Choose the .p8 key').closest('button') as HTMLButtonElement;
    expect(apple.disabled).toBe(true);
    fireEvent.change(keyId, { target: { value: 'abcde12345' } });
    expect(apple.disabled).toBe(false);

    // Back to the studio step: "No studio" sends null.
    fireEvent.click(getByText('Change'));
    fireEvent.click(getByText('No studio').closest('button') as HTMLButtonElement);
    fireEvent.click(stepButton(container, 3));
    expect(container.textContent).toContain('New keys stay without a studio.');
    invoke.mockResolvedValue({ id: 'a1' });
    await act(async () => {
      // The step was drawn anew; its fields kept their values.
      fireEvent.submit(getByText('Choose the .p8 key').closest('form') as HTMLFormElement);
    });
    expect(invoke).toHaveBeenLastCalledWith('account_add_apple', {
      label: 'Apple',
      keyId: 'ABCDE12345',
      issuerId: 'x'.repeat(36),
      studio: null,
    });
  });

  it('names Chrome for Testing in both download toasts, and Escape closes', async () => {
    invoke.mockImplementation(async (cmd) => (cmd === 'tools_install' ? 'installed in ~/.tidewarden' : null));
    const onClose = vi.fn();
    const { container, getByText } = render(<WelcomeGuide onClose={onClose} />);
    fireEvent.click(stepButton(container, 4));
    await act(async () => {
      fireEvent.click(getByText('Download'));
    });
    const [added] = (data.toast as ReturnType<typeof vi.fn>).mock.calls[0];
    expect(added).toMatchObject({ kind: 'job', title: 'Downloading Chrome for Testing', progress: null });
    expect(added.id).toBe(added.job);
    const sent = invoke.mock.calls.find(([cmd]) => cmd === 'tools_install');
    expect(sent?.[1]).toEqual({ tool: 'chrome', job: added.job });
    expect(data.updateToast).toHaveBeenCalledWith(added.job, {
      kind: 'ok',
      title: 'Chrome for Testing installed',
      detail: 'installed in ~/.tidewarden',
      progress: undefined,
      job: undefined,
    });
    fireEvent.keyDown(container.querySelector('.wizard') as Element, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('keeps Tab inside the dialog', () => {
    const { container } = render(<WelcomeGuide onClose={() => {}} />);
    const focusables = [...container.querySelectorAll<HTMLElement>('.wizard button:not([disabled])')];
    const last = focusables[focusables.length - 1];
    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(container.querySelector('.wz-step'));
    fireEvent.keyDown(document.activeElement as Element, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);
  });
});
