import { act, cleanup, fireEvent, render, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MenuHostContext, type MenuEntry, type OpenMenu } from './menu-button';
import { Tabs, tabOverflow, type TabItem } from './tabs';

describe('tabOverflow', () => {
  it.each<[string, number[], number, number, number, number[]]>([
    ['all fit', [100, 120, 90, 110], 432, 0, 4, [0, 1, 2, 3]],
    ['the first selected', [100, 120, 90, 110], 400, 0, 4, [0, 1]],
    ['the fourth selected', [100, 120, 90, 110], 400, 3, 4, [0, 3]],
    ['the third selected', [100, 120, 90, 110], 400, 2, 4, [0, 2]],
    ['none selected', [100, 120, 90, 110], 400, -1, 4, [0, 1]],
    ['a selected tab wider than the room', [100, 400, 90], 300, 1, 4, [1]],
    ['stops at the first that does not fit', [60, 200, 20, 20], 300, 0, 4, [0]],
    ['no tabs', [], 100, -1, 4, []],
    ['a selection past the end', [100, 120, 90, 110], 400, 9, 4, [0, 1]],
  ])('%s', (_, widths, available, active, gap, visible) => {
    expect(tabOverflow(widths, available, active, gap)).toEqual(visible);
  });

  it('keeps 150 px for the More button unless told otherwise', () => {
    expect(tabOverflow([100, 100, 100], 299, 0, 0)).toEqual([0]);
    expect(tabOverflow([100, 100, 100], 299, 0, 0, 50)).toEqual([0, 1]);
  });
});

const items: TabItem[] = [
  { id: 'releases', label: 'Releases', icon: 'rocket', hint: '1' },
  { id: 'reviews', label: 'Reviews', icon: 'message', count: 12 },
  { id: 'listings', label: 'Listings', dot: true, dotTitle: 'Unsaved' },
  { id: 'checks', label: 'Checks', icon: 'shield', count: 2 },
];
const widthOf: Record<string, number> = { Releases: 100, Reviews: 120, Listings: 90, Checks: 110 };

let hostWidth = 2000;
let observed: (() => void) | null = null;

beforeEach(() => {
  hostWidth = 2000;
  observed = null;
  // jsdom lays nothing out: tabs measure by their label, the strip's parent by hostWidth.
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const label = this.getAttribute('role') === 'tab' ? (this.textContent ?? '').replace(/[0-9]+$/, '') : '';
    const width = widthOf[label] ?? 0;
    return { width, height: 34, left: 10, top: 20, right: 10 + width, bottom: 54, x: 10, y: 20 } as DOMRect;
  });
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.id === 'host' ? hostWidth : 0;
  });
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: () => void) {
        observed = callback;
      }
      observe() {
        observed?.();
      }
      disconnect() {}
    },
  );
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

interface StripProps {
  start?: string;
  list?: TabItem[];
  open?: OpenMenu;
}

function Strip({ start = 'releases', list = items, open }: StripProps) {
  const [value, setValue] = useState(start);
  return (
    <MenuHostContext.Provider value={open ?? null}>
      <div id="host">
        <Tabs items={list} value={value} onChange={setValue} label="App tabs" panelId="panel" />
      </div>
    </MenuHostContext.Provider>
  );
}

const tabsOf = (root: HTMLElement) => within(root).getAllByRole('tab', { hidden: true });
const shown = (root: HTMLElement) => tabsOf(root).filter((tab) => !tab.hidden).map((tab) => tab.id);

describe('Tabs', () => {
  it('draws a labelled tab list with one tab per item', () => {
    const { getByRole } = render(<Strip start="reviews" />);
    const strip = getByRole('tablist', { name: 'App tabs' });
    expect(strip.className).toBe('ds-tabs');
    const [releases, reviews, listings] = tabsOf(strip);
    expect(releases.id).toBe('tab-releases');
    expect(releases.className).toBe('ds-tab');
    expect(releases.getAttribute('aria-selected')).toBe('false');
    expect(releases.getAttribute('aria-controls')).toBe('panel');
    expect(releases.getAttribute('aria-keyshortcuts')).toBe('1');
    expect(releases.tabIndex).toBe(-1);
    expect(releases.querySelector('kbd.ds-tab-k')!.getAttribute('aria-hidden')).toBe('true');
    expect(reviews.getAttribute('aria-selected')).toBe('true');
    expect(reviews.tabIndex).toBe(0);
    expect(reviews.hasAttribute('aria-keyshortcuts')).toBe(false);
    expect(reviews.querySelector('.ds-tab-n.num')!.textContent).toBe('12');
    expect(listings.querySelector('.ed-dot')!.getAttribute('title')).toBe('Unsaved');
    expect(listings.querySelector('svg')).toBeNull();
    expect(strip.querySelector('.ds-tab-more')).toBeNull();
  });

  it('fills the icon of the selected tab only', () => {
    const { getByRole } = render(<Strip />);
    const [releases, reviews] = tabsOf(getByRole('tablist'));
    const regular = reviews.querySelector('svg')!.innerHTML;
    fireEvent.click(reviews);
    expect(reviews.getAttribute('aria-selected')).toBe('true');
    expect(reviews.querySelector('svg')!.innerHTML).not.toBe(regular);
    expect(releases.getAttribute('aria-selected')).toBe('false');
  });

  it('moves the tabs that do not fit into the More button', () => {
    hostWidth = 402; // 400 px after the 2 px margin
    const { getByRole } = render(<Strip />);
    const strip = getByRole('tablist');
    expect(shown(strip)).toEqual(['tab-releases', 'tab-reviews']);
    const more = strip.querySelector('.ds-tab-more') as HTMLButtonElement;
    expect(more.className).toBe('ds-tab ds-tab-more');
    expect(more.tabIndex).toBe(-1);
    expect(more.getAttribute('aria-label')).toBe('2 more tabs');
    expect(more.getAttribute('aria-haspopup')).toBe('menu');
    expect(more.textContent).toBe('More2');
    expect(more.querySelectorAll('svg')).toHaveLength(2);
  });

  it('keeps the selected tab visible', () => {
    hostWidth = 402;
    const { getByRole } = render(<Strip start="checks" />);
    expect(shown(getByRole('tablist'))).toEqual(['tab-releases', 'tab-checks']);
  });

  it('opens the hidden tabs as a menu below the More button', () => {
    hostWidth = 402;
    const open = vi.fn<OpenMenu>();
    const { getByRole } = render(<Strip open={open} />);
    const strip = getByRole('tablist');
    fireEvent.click(strip.querySelector('.ds-tab-more')!, { detail: 1 });
    expect(open).toHaveBeenCalledTimes(1);
    const [x, y, menu, options] = open.mock.calls[0];
    expect([x, y]).toEqual([10, 58]);
    expect(options!.keyboard).toBe(false);
    expect(options!.from).toBe(strip.querySelector('.ds-tab-more'));
    const entries = menu.filter((item): item is MenuEntry => typeof item === 'object' && !!item);
    expect(entries.map((item) => [item.label, item.icon])).toEqual([
      ['Listings', undefined],
      ['Checks (2)', 'shield'],
    ]);
    act(() => entries[1].onSelect!());
    expect(shown(strip)).toEqual(['tab-releases', 'tab-checks']);
    expect(tabsOf(strip)[3].getAttribute('aria-selected')).toBe('true');
  });

  it('brings tabs back and hides them from the end as the window changes', () => {
    hostWidth = 402;
    const { getByRole } = render(<Strip />);
    const strip = getByRole('tablist');
    expect(shown(strip)).toHaveLength(2);
    hostWidth = 2000;
    act(() => observed!());
    expect(shown(strip)).toHaveLength(4);
    expect(strip.querySelector('.ds-tab-more')).toBeNull();
    hostWidth = 431; // one pixel short: the last two move again
    act(() => observed!());
    expect(shown(strip)).toEqual(['tab-releases', 'tab-reviews']);
  });

  it('measures a tab added while others are hidden', () => {
    hostWidth = 402;
    widthOf.Growth = 80;
    const { getByRole, rerender } = render(<Strip />);
    const strip = getByRole('tablist');
    const more: TabItem[] = [{ id: 'growth', label: 'Growth' }, ...items];
    rerender(<Strip list={more} />);
    // Releases (selected, now second) 100, Growth 80 fits the 246 px room; Reviews does not.
    expect(shown(strip)).toEqual(['tab-growth', 'tab-releases']);
    delete widthOf.Growth;
  });

  it('moves among the visible tabs with the arrow, Home and End keys', () => {
    hostWidth = 402;
    const { getByRole } = render(<Strip start="reviews" />);
    const strip = getByRole('tablist');
    const selected = () => tabsOf(strip).find((tab) => tab.getAttribute('aria-selected') === 'true')!.id;
    // Reviews selected: Releases and Reviews show.
    fireEvent.keyDown(strip, { key: 'ArrowRight' });
    expect(selected()).toBe('tab-releases');
    expect(document.activeElement!.id).toBe('tab-releases');
    fireEvent.keyDown(strip, { key: 'ArrowLeft' });
    expect(selected()).toBe('tab-reviews');
    fireEvent.keyDown(strip, { key: 'Home' });
    expect(selected()).toBe('tab-releases');
    fireEvent.keyDown(strip, { key: 'End' });
    expect(selected()).toBe('tab-reviews');
    const other = fireEvent.keyDown(strip, { key: 'a' });
    expect(other).toBe(true);
    expect(fireEvent.keyDown(strip, { key: 'ArrowLeft' })).toBe(false);
  });

  it('survives odd items', () => {
    const odd = [null, { id: 'x', label: 'X', count: -3 }, { label: 'no id' }] as unknown as TabItem[];
    const { getByRole } = render(<Strip list={odd} start="missing" />);
    const strip = getByRole('tablist');
    expect(tabsOf(strip)).toHaveLength(1);
    expect(strip.querySelector('.ds-tab-n')).toBeNull();
    expect(tabsOf(strip)[0].tabIndex).toBe(-1);
    fireEvent.keyDown(strip, { key: 'ArrowRight' });
    expect(tabsOf(strip)[0].getAttribute('aria-selected')).toBe('true');
  });

  it('opens nothing without a menu host', () => {
    hostWidth = 402;
    const { getByRole } = render(<Strip />);
    fireEvent.click(getByRole('tablist').querySelector('.ds-tab-more')!);
    expect(shown(getByRole('tablist'))).toHaveLength(2);
  });
});
