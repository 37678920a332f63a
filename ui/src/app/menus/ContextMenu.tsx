// One open menu list: a root menu, a submenu beside its item, or a pinned panel.
import {
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type PointerEvent,
} from 'react';
import { Icon, isIconName } from '../../ds/icons';
import { cx } from '../../ds/tone';
import { translate } from '../../lib/i18n';
import {
  clampPanel,
  isEnabled,
  nextSelectable,
  placeAtPoint,
  placeSubmenu,
  TYPE_AHEAD_MS,
  typeAheadMatch,
  type Item,
  type ItemRect,
} from './model';
import { dropPlace, newPlaceKey, setPlace } from './place';

export type MenuAnchor = { x: number; y: number } | ItemRect | { fx: number; fy: number };

export interface PinnedFrame {
  title: string;
  onClose: () => void;
  onUnpin: () => void;
  onMove: (position: { x: number; y: number }) => void;
}

export interface ContextMenuProps {
  items: (Item | 'sep')[];
  at: MenuAnchor;
  /** Closes the transient menu; true gives focus back to what opened it. */
  close: (refocus: boolean) => void;
  root?: boolean;
  keyboard?: boolean;
  path?: string[];
  onBack?: () => void;
  /** Pins a root list at its rectangle. */
  onPin?: (rect: DOMRect) => void;
  /** Tears off a submenu: path relative to this menu, where, and whether transient menus go. */
  onTear?: (path: string[], position: { x: number; y: number }, replace: boolean) => void;
  pinned?: PinnedFrame;
  gone?: boolean;
  /** What choosing an item does first (set by the root list for its submenus). */
  done?: () => void;
  /** Set for the lists of a pinned panel, its submenus included. */
  inPanel?: boolean;
}

interface OpenSub {
  index: number;
  rect: ItemRect;
  focus: boolean;
}

const HOVER_OPEN_MS = 120;
const HOVER_CLOSE_MS = 200;

export function ContextMenu(props: ContextMenuProps) {
  const { items, at, close, root = false, keyboard = false, path = [], onBack, onPin, onTear, pinned, gone } = props;
  const listId = useId();
  const list = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const [active, setActive] = useState(-1);
  const [sub, setSub] = useState<OpenSub | null>(null);
  const typed = useRef({ q: '', at: 0 });
  const hover = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const focusedOnce = useRef(false);
  const drag = useRef<{ dx: number; dy: number } | null>(null);
  const inPanel = props.inPanel ?? !!pinned;
  const done =
    props.done ??
    (inPanel
      ? () => {
          setSub(null);
          close(false);
        }
      : () => close(true));

  const [placeKey] = useState(newPlaceKey);
  useLayoutEffect(() => {
    const where = pos ?? { left: -9999, top: -9999 };
    setPlace(placeKey, where.left, where.top);
  }, [placeKey, pos?.left, pos?.top]);
  useEffect(() => () => dropPlace(placeKey), [placeKey]);

  const anchorKey = JSON.stringify(at);
  // Placed once its size is known, and again when its anchor or its length changes.
  const place = () => {
    const element = list.current;
    if (!element) return;
    const w = element.offsetWidth;
    const h = element.offsetHeight;
    const W = window.innerWidth;
    const H = window.innerHeight;
    if ('fx' in at) {
      const { x, y } = clampPanel(at.fx, at.fy, w, h, W, H);
      setPos({ left: x, top: y });
    } else if ('right' in at) {
      setPos(placeSubmenu(at, w, h, W, H));
    } else {
      setPos(placeAtPoint(at.x, at.y, w, h, W, H));
    }
  };
  useLayoutEffect(place, [anchorKey, items.length]);
  useEffect(() => {
    if (!pinned) return;
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  });

  useLayoutEffect(() => {
    if (!pos || focusedOnce.current) return;
    focusedOnce.current = true;
    if (pinned) return;
    list.current?.focus({ preventScroll: true });
    if (!root || keyboard) setActive(nextSelectable(items, -1, 1));
  }, [pos]);

  useEffect(() => {
    if (active < 0) return;
    document.getElementById(`${listId}-${active}`)?.scrollIntoView?.({ block: 'nearest' });
  }, [active, listId]);

  useEffect(() => () => clearTimeout(hover.current), []);

  const itemRect = (index: number): ItemRect => {
    const box = document.getElementById(`${listId}-${index}`)?.getBoundingClientRect();
    return box ? { left: box.left, right: box.right, top: box.top } : { left: 0, right: 0, top: 0 };
  };
  const openSub = (index: number, focus: boolean) => setSub({ index, rect: itemRect(index), focus });

  const tear = (index: number) => {
    const entry = items[index];
    if (!isEnabled(entry) || !onTear) return;
    const rect = itemRect(index);
    onTear([...path, entry.label], { x: Math.round(rect.right + 6), y: Math.round(rect.top - 30) }, false);
  };

  const choose = (index: number, tearOff: boolean) => {
    const entry = items[index];
    if (!isEnabled(entry)) return;
    if (entry.submenu) {
      if (tearOff) tear(index);
      else openSub(index, true);
      return;
    }
    done();
    const run = entry.onSelect;
    if (run) setTimeout(run, 0);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (sub?.focus) return;
    const key = event.key;
    const handled = () => {
      event.preventDefault();
      event.stopPropagation();
    };
    switch (key) {
      case 'ArrowDown':
        handled();
        setActive((a) => nextSelectable(items, a, 1));
        return;
      case 'ArrowUp':
        handled();
        setActive((a) => nextSelectable(items, a, -1));
        return;
      case 'Home':
      case 'PageUp':
        handled();
        setActive(nextSelectable(items, -1, 1));
        return;
      case 'End':
      case 'PageDown':
        handled();
        setActive(nextSelectable(items, -1, -1));
        return;
      case 'Enter':
      case ' ':
        handled();
        if (active >= 0) choose(active, false);
        return;
      case 'ArrowRight': {
        handled();
        const entry = items[active];
        if (isEnabled(entry) && entry.submenu) openSub(active, true);
        return;
      }
      case 'ArrowLeft':
        handled();
        if (!root) onBack?.();
        return;
      case 'Escape':
        handled();
        if (!root) onBack?.();
        else if (pinned) list.current?.blur();
        else close(true);
        return;
      case 'Tab':
        handled();
        if (!inPanel) close(true);
        return;
      default:
        break;
    }
    if (key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
      handled();
      const now = Date.now();
      const buffer = now - typed.current.at > TYPE_AHEAD_MS ? key : typed.current.q + key;
      typed.current = { q: buffer, at: now };
      const found = typeAheadMatch(items, active, buffer);
      if (found >= 0) setActive(found);
    }
  };

  const onItemMove = (index: number) => {
    const entry = items[index];
    clearTimeout(hover.current);
    setActive(isEnabled(entry) ? index : -1);
    if (isEnabled(entry) && entry.submenu && sub?.index !== index) {
      hover.current = setTimeout(() => openSub(index, false), HOVER_OPEN_MS);
    } else if (sub && sub.index !== index) {
      hover.current = setTimeout(() => setSub(null), HOVER_CLOSE_MS);
    }
  };

  const onHeadDown = (event: PointerEvent<HTMLDivElement>) => {
    if (!pinned || event.button !== 0 || !pos) return;
    if ((event.target as Element).closest('button')) return;
    drag.current = { dx: event.clientX - pos.left, dy: event.clientY - pos.top };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onHeadMove = (event: PointerEvent<HTMLDivElement>) => {
    const offset = drag.current;
    if (!offset || !pinned) return;
    const x = Math.round(event.clientX - offset.dx);
    const y = Math.round(event.clientY - offset.dy);
    setPos({ left: x, top: y });
    pinned.onMove({ x, y });
  };
  const endDrag = () => {
    drag.current = null;
  };

  const pinClick = () => {
    if (pinned) {
      pinned.onUnpin();
      return;
    }
    const rect = list.current?.getBoundingClientRect();
    if (!rect) return;
    if (root) onPin?.(rect);
    else onTear?.(path, { x: Math.round(rect.left), y: Math.round(rect.top) }, true);
  };

  const canTear = !!onTear;
  const showHead = !!pinned || (root && !!onPin) || (!root && canTear);
  const title = pinned ? pinned.title : root ? '' : (path[path.length - 1] ?? '');
  const subEntry = sub ? items[sub.index] : undefined;

  return (
    <>
      <div
        ref={list}
        className={cx('ds-menu', pos && 'in', pinned && 'pinned')}
        role="menu"
        tabIndex={-1}
        aria-label={pinned ? pinned.title : undefined}
        aria-activedescendant={active >= 0 ? `${listId}-${active}` : undefined}
        data-place={placeKey}
        onKeyDown={onKeyDown}
        onContextMenu={(event: MouseEvent) => event.preventDefault()}
      >
        {showHead && (
          <div
            className={cx('ds-menu-head', pinned && 'pinned')}
            onPointerDown={onHeadDown}
            onPointerMove={onHeadMove}
            onPointerUp={endDrag}
            onPointerCancel={endDrag}
          >
            <span className="ds-menu-title">{title}</span>
            <button
              type="button"
              className={cx('ds-menu-btn', pinned && 'on')}
              title={translate(pinned ? 'cm.unpin' : 'cm.pin')}
              aria-label={translate(pinned ? 'cm.unpin' : 'cm.pin')}
              aria-pressed={!!pinned}
              onClick={pinClick}
            >
              <Icon name={pinned ? 'pinOff' : 'pin'} />
            </button>
            {pinned && (
              <button
                type="button"
                className="ds-menu-btn"
                title={translate('cm.closePanel')}
                aria-label={translate('cm.closePanel')}
                onClick={pinned.onClose}
              >
                <Icon name="x" />
              </button>
            )}
          </div>
        )}
        {gone && <div className="ds-menu-gone">{translate('cm.gone')}</div>}
        {items.map((entry, i) =>
          entry === 'sep' ? (
            <div key={`sep-${i}`} className="ds-menu-sep" role="separator" />
          ) : (
            <div
              key={`${i}-${entry.label}`}
              id={`${listId}-${i}`}
              data-i={i}
              role={entry.checked !== undefined ? 'menuitemcheckbox' : 'menuitem'}
              aria-checked={entry.checked !== undefined ? entry.checked : undefined}
              aria-disabled={entry.disabled ? true : undefined}
              aria-haspopup={entry.submenu ? 'menu' : undefined}
              aria-expanded={entry.submenu ? sub?.index === i : undefined}
              title={
                typeof entry.disabled === 'string'
                  ? entry.disabled
                  : entry.submenu && canTear
                    ? translate('cm.tearOff')
                    : undefined
              }
              className={cx('ds-menu-item', active === i && 'active', entry.danger && 'danger', entry.disabled && 'disabled')}
              onMouseMove={() => {
                if (active !== i || (entry.submenu && sub?.index !== i)) onItemMove(i);
              }}
              onMouseDown={(event) => {
                if (event.button === 1) event.preventDefault();
              }}
              onAuxClick={(event) => {
                if (event.button === 1) choose(i, true);
              }}
              onClick={(event) => choose(i, event.ctrlKey || event.metaKey)}
            >
              <span className="ds-menu-ic">
                {entry.checked !== undefined ? (
                  entry.checked ? <Icon name="check" /> : null
                ) : isIconName(entry.icon) ? (
                  <Icon name={entry.icon} />
                ) : null}
              </span>
              <span className="ds-menu-l">{entry.label}</span>
              {entry.shortcut && <span className="ds-menu-k">{entry.shortcut}</span>}
              {entry.submenu && <Icon name="chevronRight" className="ds-menu-sub" />}
            </div>
          ),
        )}
      </div>
      {sub && subEntry && subEntry !== 'sep' && subEntry.submenu && (
        <ContextMenu
          items={subEntry.submenu as (Item | 'sep')[]}
          at={sub.rect}
          close={close}
          path={[...path, subEntry.label]}
          keyboard={sub.focus}
          onTear={onTear}
          done={done}
          inPanel={inPanel}
          onBack={() => {
            setSub(null);
            list.current?.focus({ preventScroll: true });
          }}
        />
      )}
    </>
  );
}
