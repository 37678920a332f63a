// The page's one menu host: opens menus at the pointer, below buttons or at the focused element,
// keeps pinned panels with live items, and gives fields and selected text their own menus.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { commandKeyText } from '../../ds/names';
import { MenuHostContext, MenuRegistryContext, type MenuItem, type MenuOpenOptions } from '../../ds/menu-button';
import { translate } from '../../lib/i18n';
import { ContextMenu } from './ContextMenu';
import type { MarkedEvent } from './hooks';
import { cascadePosition, isTextField, MenuBuilderRegistry, menuAtPath, normalizeMenuItems, sameMenu, type Item } from './model';
import { copyText, textFieldMenu } from './text-field';

export interface MenuEntryState {
  uid: string;
  source: string | null;
  path: string[];
  pinned: boolean;
  x: number;
  y: number;
}

interface Extras {
  items: (Item | 'sep')[];
  from: Element | null;
  keyboard: boolean;
}

/** The page's registry; one per page, shared by every host (there is one). */
export const menuRegistry = new MenuBuilderRegistry();

function insideMenu(target: EventTarget | null): boolean {
  return target instanceof Element && !!target.closest('.ds-menu');
}

function selectedText(): string {
  return document.getSelection()?.toString() ?? '';
}

let uidCounter = 0;

export function ContextMenuHost({ children }: { children?: ReactNode }) {
  const [entries, setEntries] = useState<MenuEntryState[]>([]);
  const extras = useRef(new Map<string, Extras>());
  const entriesRef = useRef(entries);
  entriesRef.current = entries;

  // Extras live exactly as long as their entry.
  useEffect(() => {
    const live = new Set(entries.map((e) => e.uid));
    for (const uid of [...extras.current.keys()]) if (!live.has(uid)) extras.current.delete(uid);
  }, [entries]);

  const open = useCallback((x: number, y: number, list: MenuItem[], options: MenuOpenOptions = {}) => {
    const items = normalizeMenuItems(list);
    if (items.length === 0) return;
    uidCounter += 1;
    const uid = `m${uidCounter}`;
    const from = options.from === undefined ? document.activeElement : options.from;
    extras.current.set(uid, { items, from, keyboard: !!options.keyboard });
    setEntries((all) => [
      ...all.filter((e) => e.pinned),
      { uid, source: options.source ?? null, path: [], pinned: false, x, y },
    ]);
  }, []);

  const closeTransient = useCallback((refocus: boolean) => {
    const transient = entriesRef.current.filter((e) => !e.pinned);
    const last = transient[transient.length - 1];
    if (!last) return;
    const from = extras.current.get(last.uid)?.from;
    if (refocus && from instanceof HTMLElement && from.isConnected) from.focus({ preventScroll: true });
    setEntries((all) => all.filter((e) => e.pinned));
  }, []);

  const pinRoot = useCallback((uid: string, x: number, y: number) => {
    setEntries((all) => {
      const entry = all.find((e) => e.uid === uid);
      if (!entry || entry.pinned) return all;
      const rest = all.filter((e) => e.uid !== uid && !(e.pinned && sameMenu(e, entry)));
      const spot = cascadePosition(
        rest.filter((e) => e.pinned),
        { x: Math.round(x), y: Math.round(y) },
      );
      return [...rest, { ...entry, pinned: true, ...spot }];
    });
  }, []);

  const tearOff = useCallback((uid: string, suffix: string[], at: { x: number; y: number }, replace: boolean) => {
    const all = entriesRef.current;
    const entry = all.find((e) => e.uid === uid);
    if (!entry) return;
    const captured = extras.current.get(uid);
    uidCounter += 1;
    const next: MenuEntryState = {
      uid: `m${uidCounter}`,
      source: entry.source,
      path: [...entry.path, ...suffix],
      pinned: true,
      x: at.x,
      y: at.y,
    };
    extras.current.set(next.uid, { items: captured?.items ?? [], from: null, keyboard: false });
    setEntries((current) => {
      let rest = replace ? current.filter((e) => e.pinned) : current;
      rest = rest.filter((e) => !(e.pinned && sameMenu(e, next)));
      const spot = cascadePosition(
        rest.filter((e) => e.pinned),
        at,
      );
      return [...rest, { ...next, ...spot }];
    });
  }, []);

  const closePanel = useCallback((uid: string) => setEntries((all) => all.filter((e) => e.uid !== uid)), []);
  const unpin = useCallback((uid: string) => {
    setEntries((all) => {
      const entry = all.find((e) => e.uid === uid);
      if (!entry) return all;
      if (entry.path.length > 0) return all.filter((e) => e.uid !== uid);
      // A pinned root menu becomes the transient menu again.
      return [...all.filter((e) => e.uid !== uid && e.pinned), { ...entry, pinned: false }];
    });
  }, []);
  const movePanel = useCallback((uid: string, at: { x: number; y: number }) => {
    setEntries((all) => all.map((e) => (e.uid === uid ? { ...e, ...at } : e)));
  }, []);

  // The page's own menus: never the web view's; fields and selected text get theirs.
  useEffect(() => {
    const onContextMenu = (event: MouseEvent) => {
      event.preventDefault();
      const marked = event as MarkedEvent;
      if (marked.__twMenu || insideMenu(event.target)) return;
      const keyboard = !!marked.__twKey;
      const target = event.target;
      if (isTextField(target)) {
        open(event.clientX, event.clientY, textFieldMenu(target as HTMLElement), { from: target as Element, keyboard });
        return;
      }
      const text = selectedText();
      if (text.trim() !== '') {
        open(
          event.clientX,
          event.clientY,
          [{ label: translate('cm.copy'), icon: 'copy', shortcut: `${commandKeyText()} C`, onSelect: () => void copyText(text) }],
          { keyboard },
        );
      }
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey))) return;
      const focused = document.activeElement;
      if (!focused || focused === document.body || insideMenu(focused)) return;
      event.preventDefault();
      const box = focused.getBoundingClientRect();
      const synthetic = new MouseEvent('contextmenu', {
        bubbles: true,
        cancelable: true,
        button: 2,
        clientX: Math.round(box.left + Math.min(24, box.width / 2)),
        clientY: Math.round(box.bottom - 2),
      }) as MarkedEvent;
      synthetic.__twKey = true;
      focused.dispatchEvent(synthetic);
    };
    document.addEventListener('contextmenu', onContextMenu);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('contextmenu', onContextMenu);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, [open]);

  const transient = entries.some((e) => !e.pinned);
  const body = typeof document !== 'undefined' ? document.body : null;
  return (
    <MenuRegistryContext.Provider value={menuRegistry}>
      <MenuHostContext.Provider value={open}>
        {children}
        {transient && <MenuOutsideWatcher close={closeTransient} />}
        {body &&
          createPortal(
            entries.map((entry) => {
              const extra = extras.current.get(entry.uid) ?? { items: [], from: null, keyboard: false };
              if (entry.pinned) {
                return (
                  <PinnedMenuPanel
                    key={entry.uid}
                    entry={entry}
                    extras={extra}
                    closeTransient={closeTransient}
                    onClose={() => closePanel(entry.uid)}
                    onUnpin={() => unpin(entry.uid)}
                    onMove={(at) => movePanel(entry.uid, at)}
                    onTear={(path, at) => tearOff(entry.uid, path, at, false)}
                  />
                );
              }
              return (
                <ContextMenu
                  key={entry.uid}
                  items={extra.items}
                  at={{ x: entry.x, y: entry.y }}
                  close={closeTransient}
                  root
                  keyboard={extra.keyboard}
                  onPin={(rect) => pinRoot(entry.uid, rect.left, rect.top)}
                  onTear={(path, at, replace) => tearOff(entry.uid, path, at, replace)}
                />
              );
            }),
            body,
          )}
      </MenuHostContext.Provider>
    </MenuRegistryContext.Provider>
  );
}

export interface PinnedMenuPanelProps {
  entry: MenuEntryState;
  extras: Extras;
  closeTransient: (refocus: boolean) => void;
  onClose: () => void;
  onUnpin: () => void;
  onMove: (at: { x: number; y: number }) => void;
  onTear: (path: string[], at: { x: number; y: number }) => void;
}

/** A pinned menu: shows the live items of its builder, or a note when its owner is gone. */
export function PinnedMenuPanel({ entry, extras, closeTransient, onClose, onUnpin, onMove, onTear }: PinnedMenuPanelProps) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const source = entry.source;
  useEffect(() => (source ? menuRegistry.watch(source, redraw) : undefined), [source]);
  const rootList = source ? menuRegistry.get(source) : extras.items;
  const shown = menuAtPath(rootList, entry.path);
  const title = entry.path.length > 0 ? entry.path[entry.path.length - 1] : translate('cm.menu');
  const pinned = useMemo(() => ({ title, onClose, onUnpin, onMove }), [title, onClose, onUnpin, onMove]);
  return (
    <ContextMenu
      items={shown ?? []}
      gone={shown === null}
      at={{ fx: entry.x, fy: entry.y }}
      close={closeTransient}
      root
      pinned={pinned}
      onTear={(path, at) => onTear(path, at)}
    />
  );
}

/** While a transient menu is open: a press or scroll elsewhere, a blur or a resize closes it. */
export function MenuOutsideWatcher({ close }: { close: (refocus: boolean) => void }) {
  useEffect(() => {
    const onPointer = (event: Event) => {
      if (!insideMenu(event.target)) close(false);
    };
    const onScroll = (event: Event) => {
      if (!(event.target instanceof Element && insideMenu(event.target))) close(false);
    };
    const onWindow = () => close(false);
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('blur', onWindow);
    window.addEventListener('resize', onWindow);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('blur', onWindow);
      window.removeEventListener('resize', onWindow);
    };
  }, [close]);
  return null;
}
