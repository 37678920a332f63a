// Where the toast stack goes while a modal is open, and what it tells the stylesheet.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../lib/i18n';
import type { Toast } from './store';

let toasts: Toast[] = [];
vi.mock('../provisional-data', () => ({ useData: () => ({ toasts, dismiss: vi.fn(), cancelJob: vi.fn() }) }));
const { ToastStack } = await import('./ToastStack');

const list: Toast[] = [
  { id: 'old', kind: 'bad', title: 'Oldest' },
  { id: 'job', kind: 'job', title: 'Reading the stores', job: 'job' },
  { id: 'new', kind: 'ok', title: 'Newest' },
];

// A modal as its component draws it, with its action row at a given height in the window.
function modal(html: string, rowTop?: number): HTMLElement {
  const holder = document.createElement('div');
  holder.innerHTML = html;
  document.body.append(holder);
  const row = holder.querySelector<HTMLElement>('.ds-dialog-f, .wz-foot');
  if (row && rowTop !== undefined) row.getBoundingClientRect = () => ({ top: rowTop, bottom: rowTop + 60, height: 60, left: 0, right: 0, width: 0, x: 0, y: rowTop, toJSON: () => null });
  return holder;
}

const figure = (name: string) => {
  const rules = [...document.styleSheets].flatMap((s) => [...s.cssRules]) as CSSStyleRule[];
  return rules.map((r) => r.style?.getPropertyValue(name)).find((v) => v) ?? '';
};
const titles = (c: HTMLElement) => [...c.querySelectorAll('.toast b')].map((b) => b.textContent);

let sheet: HTMLStyleElement;
beforeEach(() => {
  setLanguage('en');
  sheet = document.createElement('style');
  document.head.append(sheet);
  toasts = list;
});
afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
  sheet.remove();
  vi.restoreAllMocks();
});

describe('the toast stack beside a modal', () => {
  it.each([
    ['no modal', '', undefined, '', ''],
    ['a dialog', '<div class="ds-scrim"><div class="ds-dialog"><div class="ds-dialog-f"></div></div></div>', 400, '368px', ''],
    ['a dialog without actions', '<div class="ds-scrim"><div class="ds-dialog"></div></div>', undefined, '', ''],
    ['the welcome guide', '<div class="wizard-scrim"><div class="wizard"><div class="wz-foot"></div></div></div>', 650, '618px', ''],
    ['the command palette', '<div class="scrim"><div class="palette"></div></div>', undefined, '', '150px'],
  ])('with %s open tells the stylesheet its room', (_name, html, rowTop, max, height) => {
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(150);
    if (html) modal(html, rowTop);
    const { container } = render(<ToastStack />);
    expect(titles(container)).toEqual(['Oldest', 'Reading the stores', 'Newest']);
    expect(figure('--toasts-max')).toBe(max);
    expect(figure('--toasts-h')).toBe(height);
  });

  it('follows modals that open and close, and takes its figures away when the last toast goes', async () => {
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(150);
    const palette = modal('<div class="scrim"><div class="palette"></div></div>');
    const { rerender } = render(<ToastStack />);
    expect(figure('--toasts-h')).toBe('150px');
    palette.remove();
    await waitFor(() => expect(figure('--toasts-h')).toBe(''));
    const dialog = modal('<div class="ds-scrim"><div class="ds-dialog"><div class="ds-dialog-f"></div></div></div>', 300);
    await waitFor(() => expect(figure('--toasts-max')).toBe('268px'));
    toasts = [];
    rerender(<ToastStack />);
    expect(figure('--toasts-max')).toBe('');
    dialog.remove();
  });

  it('scrolls a stack taller than its room, with the newest toast in view', async () => {
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(100);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(250);
    // The stack shows 0 to 300; each toast is 100 high, below the one before.
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const at = this.classList.contains('toasts') ? 0 : [...(this.parentElement?.children ?? [])].indexOf(this) * 100 + 200;
      const height = this.classList.contains('toasts') ? 300 : 100;
      return { top: at, bottom: at + height, height, left: 0, right: 0, width: 0, x: 0, y: at, toJSON: () => null };
    });
    const { container, rerender } = render(<ToastStack />);
    const stack = container.querySelector('.toasts') as HTMLElement;
    expect(stack.className).toBe('toasts overflow');
    // The third toast, 400 to 500, needs 200 more.
    await waitFor(() => expect(stack.scrollTop).toBe(200));
    stack.scrollTop = 0;
    toasts = [...list, { id: 'newer', kind: 'info', title: 'Newer' }];
    await act(async () => rerender(<ToastStack />));
    await waitFor(() => expect(stack.scrollTop).toBe(300));
    // Progress of a job moves nothing.
    stack.scrollTop = 0;
    toasts = toasts.map((t) => (t.id === 'job' ? { ...t, detail: 'Harbor' } : t));
    await act(async () => rerender(<ToastStack />));
    await new Promise((done) => window.requestAnimationFrame(done));
    expect(stack.scrollTop).toBe(0);
  });
});
