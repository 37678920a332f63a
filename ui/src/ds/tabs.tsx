// The tab strip: tabs that do not fit move into a "More" menu at its end.
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { translate } from '../lib/i18n';
import { Icon, isIconName, type IconName } from './icons';
import { useMenuButton, type MenuItem } from './menu-button';

export interface TabItem {
  id: string;
  label: string;
  icon?: IconName;
  /** Shown as a badge when above 0. */
  count?: number;
  /** An unsaved-changes dot, with `dotTitle` as its tooltip. */
  dot?: boolean;
  dotTitle?: string;
  /** Key text of the tab's keyboard shortcut. */
  hint?: string;
}

/** Room kept for the "More" button when some tabs do not fit. */
const MORE_RESERVE = 150;

/**
 * The positions of the tabs that stay visible, ascending: all when they fit; otherwise the
 * active tab and, from the first on, the tabs that fit beside it and the "More" button.
 */
export function tabOverflow(
  widths: readonly number[],
  available: number,
  active: number,
  gap: number,
  reserve = MORE_RESERVE,
): number[] {
  const n = widths.length;
  const total = widths.reduce((sum, width) => sum + width, 0) + gap * Math.max(0, n - 1);
  if (total <= available) return widths.map((_, i) => i);
  const room = available - reserve - gap;
  const hasActive = active >= 0 && active < n;
  let used = hasActive ? widths[active] : 0;
  const visible: number[] = [];
  for (let i = 0; i < n; i++) {
    if (i === active) continue;
    if (used + widths[i] + gap > room) break;
    used += widths[i] + gap;
    visible.push(i);
  }
  if (hasActive) visible.push(active);
  return visible.sort((a, b) => a - b);
}

function px(value: string): number {
  const number = parseFloat(value);
  return Number.isFinite(number) ? number : 0;
}

function sameList(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

function positive(count: unknown): count is number {
  return typeof count === 'number' && count > 0;
}

export interface TabsProps {
  items: readonly TabItem[];
  value: string;
  onChange: (id: string) => void;
  label: string;
  panelId?: string;
}

export function Tabs({ items, value, onChange, label, panelId = 'tabpanel' }: TabsProps) {
  const list = (Array.isArray(items) ? items : []).filter(
    (item): item is TabItem => !!item && typeof item.id === 'string',
  );
  const ids = list.map((item) => item.id);
  const selected = ids.indexOf(value);

  const stripRef = useRef<HTMLDivElement>(null);
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  // Widths by position, kept while a tab is hidden (a hidden tab cannot be measured).
  const widths = useRef<number[]>([]);
  const [visible, setVisible] = useState<number[] | null>(null);
  const [pass, setPass] = useState(0);
  const bindMenu = useMenuButton();

  const measure = () => {
    const strip = stripRef.current;
    if (!strip) return;
    const n = list.length;
    const stored = widths.current;
    stored.length = Math.min(stored.length, n);
    for (let i = 0; i < n; i++) {
      const button = buttons.current[i];
      if (button && !button.hidden) stored[i] = button.getBoundingClientRect().width;
    }
    for (let i = 0; i < n; i++) {
      if (stored[i] === undefined) {
        // Show every tab once, so that the next pass can measure the new ones.
        if (visible !== null) {
          setVisible(null);
          setPass((p) => p + 1);
        }
        return;
      }
    }
    const parent = strip.parentElement;
    const own = getComputedStyle(strip);
    let available = strip.clientWidth;
    if (parent) {
      const outer = getComputedStyle(parent);
      available = parent.clientWidth - px(outer.paddingLeft) - px(outer.paddingRight);
    }
    available -=
      px(own.paddingLeft) +
      px(own.paddingRight) +
      px(own.borderLeftWidth) +
      px(own.borderRightWidth) +
      2;
    // A strip that is not laid out (inside a hidden box) has no width to fit into: hide nothing.
    const next =
      available > 0 ? tabOverflow(stored, available, selected, px(own.columnGap) || 4, MORE_RESERVE) : null;
    setVisible((old) => {
      if (next === null || next.length === n) return null;
      return old !== null && sameList(old, next) ? old : next;
    });
  };
  const measureRef = useRef(measure);
  measureRef.current = measure;

  useLayoutEffect(() => {
    measureRef.current();
  }, [ids.join('\n'), selected, list.length, pass]);

  useLayoutEffect(() => {
    const strip = stripRef.current;
    if (!strip || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measureRef.current());
    observer.observe(strip.parentElement ?? strip);
    return () => observer.disconnect();
  }, []);

  const shown = visible ?? list.map((_, i) => i);
  const hidden = list.filter((_, i) => !shown.includes(i));

  const choose = (position: number) => {
    onChange(list[position].id);
    buttons.current[position]?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const count = shown.length;
    if (count === 0) return;
    const at = shown.indexOf(selected);
    let target: number;
    switch (event.key) {
      case 'ArrowRight':
        target = shown[at < 0 ? 0 : (at + 1) % count];
        break;
      case 'ArrowLeft':
        target = shown[at < 0 ? count - 1 : (at - 1 + count) % count];
        break;
      case 'Home':
        target = shown[0];
        break;
      case 'End':
        target = shown[count - 1];
        break;
      default:
        return;
    }
    event.preventDefault();
    choose(target);
  };

  const hiddenCount = hidden.reduce((sum, item) => sum + (positive(item.count) ? item.count : 0), 0);
  const moreMenu = (): MenuItem[] =>
    hidden.map((item) => ({
      label: positive(item.count) ? `${item.label} (${item.count})` : item.label,
      icon: isIconName(item.icon) ? item.icon : undefined,
      onSelect: () => onChange(item.id),
    }));

  return (
    <div ref={stripRef} className="ds-tabs" role="tablist" aria-label={label} onKeyDown={onKeyDown}>
      {list.map((item, i) => {
        const current = i === selected;
        return (
          <button
            key={item.id}
            ref={(element) => {
              buttons.current[i] = element;
            }}
            type="button"
            role="tab"
            id={`tab-${item.id}`}
            aria-selected={current}
            aria-controls={panelId}
            aria-keyshortcuts={item.hint || undefined}
            tabIndex={current ? 0 : -1}
            className="ds-tab"
            hidden={!shown.includes(i)}
            onClick={() => onChange(item.id)}
          >
            {isIconName(item.icon) && <Icon name={item.icon} weight={current ? 'fill' : 'regular'} />}
            {item.label}
            {positive(item.count) && <span className="ds-tab-n num">{item.count}</span>}
            {item.dot && <span className="ed-dot" title={item.dotTitle} />}
            {item.hint && (
              <kbd className="ds-tab-k" aria-hidden="true">
                {item.hint}
              </kbd>
            )}
          </button>
        );
      })}
      {hidden.length > 0 && (
        <button
          type="button"
          className="ds-tab ds-tab-more"
          tabIndex={-1}
          aria-label={translate('tabs.more', { count: hidden.length })}
          {...bindMenu(moreMenu)}
        >
          <Icon name="more" />
          {translate('tabs.moreShort')}
          {hiddenCount > 0 && <span className="ds-tab-n num">{hiddenCount}</span>}
          <Icon name="chevronDown" />
        </button>
      )}
    </div>
  );
}
