import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../lib/i18n';
import { ContextMenuHost, menuRegistry } from './ContextMenuHost';
import { useContextMenu } from './hooks';
import {
  cascadePosition,
  clampPanel,
  isTextField,
  MenuBuilderRegistry,
  menuAtPath,
  nextSelectable,
  normalizeMenuItems,
  placeAtPoint,
  placeSubmenu,
  sameMenu,
  typeAheadMatch,
  type Item,
  type MenuItem,
} from './model';

const a: Item = { label: 'Alpha' };
const b: Item = { label: 'Beta' };
const off: Item = { label: 'Off', disabled: 'no reason' };

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

describe('normalizeMenuItems', () => {
  it('drops empty values, stray separators and items whose submenu comes out empty', () => {
    const list: MenuItem[] = ['sep', null, a, 'sep', 'sep', { label: 'B', submenu: ['sep'] }, 'sep'];
    expect(normalizeMenuItems(list)).toEqual([a]);
    expect(normalizeMenuItems([a, false, undefined, 'sep', { label: 'S', submenu: [null, b] }])).toEqual([
      a,
      'sep',
      { label: 'S', submenu: [b] },
    ]);
    expect(normalizeMenuItems(null)).toEqual([]);
  });
});

describe('selection and type-ahead', () => {
  const list: (Item | 'sep')[] = [a, 'sep', off, b, { label: 'Bravo' }, { label: 'bb cream' }];
  it.each<[number, 1 | -1, number]>([
    [-1, 1, 0],
    [-1, -1, 5],
    [0, 1, 3],
    [3, -1, 0],
    [5, 1, 0],
    [0, -1, 5],
  ])('from %i by %i gives %i', (start, step, result) => {
    expect(nextSelectable(list, start, step)).toBe(result);
  });
  it('finds nothing among disabled items or in an empty list', () => {
    expect(nextSelectable([off, 'sep', off], -1, 1)).toBe(-1);
    expect(nextSelectable([], 0, 1)).toBe(-1);
  });
  it.each<[number, string, number]>([
    [-1, 'b', 3],
    [3, 'b', 4],
    [4, 'b', 5],
    [5, 'b', 3],
    [3, 'br', 4],
    [5, 'bb', 5],
    [0, 'o', -1],
    [0, 'z', -1],
    [0, '', -1],
  ])('from %i typing %j', (active, typed, result) => {
    expect(typeAheadMatch(list, active, typed)).toBe(result);
  });
});

describe('placement', () => {
  it.each([
    ['room on both sides', [100, 100, 200, 300, 1000, 800], { left: 100, top: 100 }],
    ['flips left at the right edge', [990, 100, 200, 300, 1000, 800], { left: 790, top: 100 }],
    ['flips up at the bottom', [100, 700, 200, 300, 1000, 800], { left: 100, top: 400 }],
    ['taller than the window', [100, 50, 200, 900, 1000, 800], { left: 100, top: 8 }],
  ])('%s', (_, args, place) => {
    const [x, y, w, h, W, H] = args as number[];
    expect(placeAtPoint(x, y, w, h, W, H)).toEqual(place);
  });
  it('puts submenus beside their item, overlapping by 4 px, and keeps panels inside', () => {
    expect(placeSubmenu({ left: 100, right: 300, top: 50 }, 200, 100, 1000, 800)).toEqual({ left: 296, top: 45 });
    expect(placeSubmenu({ left: 700, right: 900, top: 50 }, 200, 100, 1000, 800)).toEqual({ left: 504, top: 45 });
    expect(placeSubmenu({ left: 100, right: 300, top: 790 }, 200, 100, 1000, 800)).toEqual({ left: 296, top: 692 });
    expect(clampPanel(950, -20, 200, 100, 1000, 800)).toEqual({ x: 792, y: 8 });
  });
  it('cascades pinned panels by 24 px', () => {
    expect(cascadePosition([{ x: 100, y: 100 }], { x: 100, y: 100 })).toEqual({ x: 124, y: 124 });
    expect(cascadePosition([{ x: 100, y: 100 }, { x: 124, y: 124 }], { x: 110, y: 90 })).toEqual({ x: 158, y: 138 });
    expect(cascadePosition([{ x: 100, y: 100 }], { x: 100, y: 124 })).toEqual({ x: 100, y: 124 });
  });
});

describe('paths and sameness', () => {
  const root: (Item | 'sep')[] = [a, 'sep', { label: 'Copy', submenu: [{ label: 'Name' }, { label: 'More', submenu: [b] }] }];
  it('follows submenu labels', () => {
    expect(menuAtPath(root, [])).toEqual(root);
    expect(menuAtPath(root, ['Copy', 'More'])).toEqual([b]);
    expect(menuAtPath(root, ['Alpha'])).toBeNull();
    expect(menuAtPath(null, [])).toBeNull();
  });
  it('treats menus without a source as never the same', () => {
    expect(sameMenu({ source: 'k', path: ['x'] }, { source: 'k', path: ['x'] })).toBe(true);
    expect(sameMenu({ source: 'k', path: ['x'] }, { source: 'k', path: [] })).toBe(false);
    expect(sameMenu({ source: null, path: [] }, { source: null, path: [] })).toBe(false);
  });
});

describe('isTextField', () => {
  it.each([
    ['<input>', true],
    ['<input type="SEARCH">', true],
    ['<input type="password">', true],
    ['<input type="checkbox">', false],
    ['<textarea></textarea>', true],
    ['<div contenteditable="true"></div>', true],
    ['<button></button>', false],
  ])('%s', (html, result) => {
    const holder = document.createElement('div');
    holder.innerHTML = html;
    const element = holder.firstElementChild as HTMLElement;
    if (element.hasAttribute('contenteditable')) Object.defineProperty(element, 'isContentEditable', { value: true });
    expect(isTextField(element)).toBe(result);
  });
  it('says no to nothing', () => expect(isTextField(null)).toBe(false));
});

describe('MenuBuilderRegistry', () => {
  it('merges pings per key into one call and hides throwing builders', async () => {
    const registry = new MenuBuilderRegistry();
    const seen = vi.fn();
    const stop = registry.watch('o#0', seen);
    registry.set('o#0', () => [a]);
    registry.set('o#0', () => [a, b]);
    await Promise.resolve();
    expect(seen).toHaveBeenCalledTimes(1);
    expect(registry.get('o#0')).toEqual([a, b]);
    registry.set('o#1', () => {
      throw new Error('x');
    });
    expect(registry.get('o#1')).toBeNull();
    registry.retain('o', new Set(['o#1']));
    expect(registry.has('o#0')).toBe(false);
    await Promise.resolve();
    expect(seen).toHaveBeenCalledTimes(2);
    stop();
    expect(registry.subs.size).toBe(0);
  });
});

function Row({ label }: { label: string }) {
  const bind = useContextMenu();
  const [n, setN] = useState(0);
  return (
    <button type="button" {...bind(() => [{ label: `${label} ${n}`, onSelect: () => setN(n + 1) }, { label: 'Sub', submenu: [b] }], 'row')}>
      {label}
    </button>
  );
}

describe('ContextMenuHost', () => {
  it('keeps one registry key per binding under StrictMode, and drops it on unmount', async () => {
    function Page() {
      const [shown, setShown] = useState(true);
      return (
        <>
          <button onClick={() => setShown(false)}>remove</button>
          {shown && <Row label="Kelp" />}
        </>
      );
    }
    const { getByText } = render(
      <StrictMode>
        <ContextMenuHost>
          <Page />
        </ContextMenuHost>
      </StrictMode>,
    );
    const keys = () => [...menuRegistry.builders.keys()].filter((k) => k.endsWith('#row'));
    expect(keys()).toHaveLength(1);
    expect(menuRegistry.get(keys()[0])?.[0]).toEqual(expect.objectContaining({ label: 'Kelp 0' }));
    fireEvent.click(getByText('remove'));
    expect(keys()).toHaveLength(0);
  });

  it('opens on right-click, runs the item after closing, and a pinned panel shows live items then the gone note', async () => {
    vi.useFakeTimers();
    function Page() {
      const [shown, setShown] = useState(true);
      return (
        <>
          <button onClick={() => setShown(false)}>remove</button>
          {shown && <Row label="Kelp" />}
        </>
      );
    }
    const { getByText } = render(
      <ContextMenuHost>
        <Page />
      </ContextMenuHost>,
    );
    const row = getByText('Kelp');
    fireEvent.contextMenu(row, { clientX: 10, clientY: 10 });
    let menu = document.querySelector('.ds-menu') as HTMLElement;
    expect(menu.getAttribute('role')).toBe('menu');
    expect([...menu.querySelectorAll('.ds-menu-l')].map((e) => e.textContent)).toEqual(['Kelp 0', 'Sub']);
    fireEvent.click(menu.querySelector('.ds-menu-btn') as Element);
    menu = document.querySelector('.ds-menu.pinned') as HTMLElement;
    expect(menu).not.toBeNull();
    fireEvent.click(menu.querySelector('[data-i="0"]') as Element);
    await act(async () => {
      vi.runAllTimers();
    });
    await act(async () => {});
    expect(document.querySelector('.ds-menu.pinned [data-i="0"]')?.textContent).toContain('Kelp 1');
    fireEvent.click(getByText('remove'));
    await act(async () => {});
    expect(document.querySelector('.ds-menu.pinned .ds-menu-gone')?.textContent).toBe(
      'Gone: what this menu was for is not on screen now.',
    );
    vi.useRealTimers();
  });

  it('opens the focused element\'s menu on Shift+F10 with the first item active, and a field gets the text menu', () => {
    const { getByText, container } = render(
      <ContextMenuHost>
        <Row label="Kelp" />
        <input defaultValue="hello" aria-label="field" />
      </ContextMenuHost>,
    );
    const row = getByText('Kelp');
    row.focus();
    fireEvent.keyDown(row, { key: 'F10', shiftKey: true });
    const menu = document.querySelector('.ds-menu') as HTMLElement;
    expect(menu.querySelector('.ds-menu-item.active')?.textContent).toContain('Kelp 0');
    fireEvent.keyDown(menu, { key: 'Escape' });
    expect(document.querySelector('.ds-menu')).toBeNull();
    expect(document.activeElement).toBe(row);
    const field = container.querySelector('input') as HTMLInputElement;
    fireEvent.contextMenu(field);
    expect([...document.querySelectorAll('.ds-menu-l')].map((e) => e.textContent)).toEqual([
      'Cut',
      'Copy',
      'Paste',
      'Select all',
    ]);
    // Nothing selected: Cut and Copy are off.
    expect(document.querySelector('[data-i="0"]')?.getAttribute('aria-disabled')).toBe('true');
  });

  it('shows only Copy on a row while text is selected, and nothing on a plain spot', () => {
    const { getByText, container } = render(
      <ContextMenuHost>
        <Row label="Kelp" />
        <p>Some selected words</p>
      </ContextMenuHost>,
    );
    const text = container.querySelector('p')?.firstChild as Text;
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, 4);
    document.getSelection()?.removeAllRanges();
    document.getSelection()?.addRange(range);
    fireEvent.contextMenu(getByText('Kelp'));
    expect([...document.querySelectorAll('.ds-menu-l')].map((e) => e.textContent)).toEqual(['Copy']);
    fireEvent.keyDown(document.querySelector('.ds-menu') as Element, { key: 'Escape' });
    document.getSelection()?.removeAllRanges();
    const plain = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    container.querySelector('p')?.dispatchEvent(plain);
    expect(plain.defaultPrevented).toBe(true);
    expect(document.querySelector('.ds-menu')).toBeNull();
  });
});
