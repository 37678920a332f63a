import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../lib/i18n';
import type { PaletteCommand } from './commands';
import { CommandPalette } from './CommandPalette';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

const command = (id: string, group: string, title: string, run = vi.fn()): PaletteCommand => ({ id, group, title, run });

describe('CommandPalette', () => {
  it('lists every command under headings, filters without headings, runs the active row and gives focus back', () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const run = vi.fn();
    const onClose = vi.fn();
    const commands = [
      command('app-a', 'Apps', 'Harbor Lights'),
      command('go-settings', 'Go to', 'Settings', run),
      command('act-theme', 'Actions', 'Switch light / dark'),
    ];
    const { container, unmount } = render(<CommandPalette commands={commands} onClose={onClose} />);
    const field = container.querySelector('input') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(field.getAttribute('role')).toBe('combobox');
    expect(field.getAttribute('aria-controls')).toBe('palette-list');
    expect(field.getAttribute('aria-activedescendant')).toBe('pi-0');
    expect([...container.querySelectorAll('.palette-group')].map((g) => g.textContent)).toEqual(['Apps', 'Go to', 'Actions']);
    fireEvent.change(field, { target: { value: 'set' } });
    expect(container.querySelectorAll('.palette-group')).toHaveLength(0);
    const titles = [...container.querySelectorAll('[role="option"] > span:not(.hint)')].map((e) => e.textContent);
    expect(titles[0]).toBe('Settings');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onClose).toHaveBeenCalled();
    expect(run).toHaveBeenCalled();
    unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('says when nothing matches, keeps the query as typed, and ignores arrows and Enter then', () => {
    const run = vi.fn();
    const { container } = render(<CommandPalette commands={[command('x', 'G', 'Alpha', run)]} onClose={() => {}} />);
    const field = container.querySelector('input') as HTMLInputElement;
    fireEvent.change(field, { target: { value: '(.*\u{1F600}' } });
    expect(container.querySelector('.palette-empty')?.textContent).toBe('Nothing matches "(.*\u{1F600}"');
    expect(field.hasAttribute('aria-activedescendant')).toBe(false);
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(run).not.toHaveBeenCalled();
  });

  it('moves with the arrows within bounds, closes on Escape and on a press on the backdrop only', () => {
    const onClose = vi.fn();
    const list = ['a', 'b', 'c'].map((t) => command(t, 'G', t));
    const { container } = render(<CommandPalette commands={list} onClose={onClose} />);
    const field = container.querySelector('input') as HTMLInputElement;
    const active = () => container.querySelector('[aria-selected="true"]')?.id;
    fireEvent.keyDown(field, { key: 'ArrowUp' });
    expect(active()).toBe('pi-0');
    for (let i = 0; i < 5; i++) fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(active()).toBe('pi-2');
    fireEvent.mouseDown(container.querySelector('.palette') as Element);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(container.querySelector('.scrim') as Element);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
