// One tray menu panel: one level of the tray menu model, driven by the nine menu commands.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import {
  AppWindow,
  ArrowsClockwise,
  BellSlash,
  CaretRight,
  DeviceMobile,
  DownloadSimple,
  GearSix,
  Power,
  PushPin,
  PushPinSlash,
  SquaresFour,
  X,
} from '@phosphor-icons/react';
import { invoke, listen, type Unlisten } from '../lib/bridge';
import {
  filterMenuItems,
  firstSelectable,
  isPinGesture,
  isSelectable,
  keepActiveRow,
  lastSelectable,
  menuPanelTexts,
  resolveMenuPath,
  rowIdentity,
  splitMenuLabel,
  stepEnabled,
  type MenuLanguage,
  type MenuNodeJson,
  type MenuRow,
} from './logic';

export interface PanelDescription {
  label: string;
  path: string[];
  pinned: boolean;
  hasParent: boolean;
  focusFirst: boolean;
  nodes: MenuNodeJson[];
}

const quiet = (p: Promise<unknown>) => {
  p.catch(() => {});
};

export const menuBridge = {
  state: (): Promise<unknown> => invoke('menu_state').catch(() => null),
  ready: (width: number, height: number) => quiet(invoke('menu_ready', { width, height })),
  openSub: (key: string, top: number, focus: boolean) => quiet(invoke('menu_open_sub', { key, top, focus })),
  pinSub: (key: string, top: number) => quiet(invoke('menu_pin_sub', { key, top })),
  closeSubs: () => quiet(invoke('menu_close_subs')),
  close: (refocusParent: boolean) => quiet(invoke('menu_close', { refocusParent })),
  dismiss: () => quiet(invoke('menu_dismiss')),
  pin: (pinned: boolean) => quiet(invoke('menu_pin', { pinned })),
  select: (id: string) => quiet(invoke('menu_select', { id })),
  startDragging: () => quiet(invoke('plugin:window|start_dragging')),
  listen: <T,>(event: string, handler: (payload: T) => void): (() => void) => {
    let stop: Unlisten | null = null;
    let done = false;
    listen<T>(event, (e) => handler(e.payload)).then(
      (u) => (done ? u() : (stop = u)),
      () => {},
    );
    return () => {
      done = true;
      if (stop) stop();
    };
  },
};

export type MenuBridge = typeof menuBridge;

function rowIcon(row: MenuRow) {
  if (row.kind === 'sub') return <SquaresFour aria-hidden="true" />;
  switch (row.id) {
    case 'tray-open': return <AppWindow aria-hidden="true" />;
    case 'tray-read': return <ArrowsClockwise aria-hidden="true" />;
    case 'tray-mute': return <BellSlash aria-hidden="true" />;
    case 'tray-update': return <DownloadSimple aria-hidden="true" />;
    case 'tray-settings': return <GearSix aria-hidden="true" />;
    case 'tray-quit': return <Power aria-hidden="true" />;
    default: return row.id.startsWith('tray-app:') ? <DeviceMobile aria-hidden="true" /> : null;
  }
}

export function MenuPanelApp({ lang, bridge = menuBridge }: { lang: MenuLanguage; bridge?: MenuBridge }) {
  const [description, setDescription] = useState<PanelDescription | null>(null);
  const [nodes, setNodes] = useState<MenuNodeJson[]>([]);
  const [pinned, setPinned] = useState(false);
  const [focusCount, setFocusCount] = useState(0);
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let mounted = true;
    const stopModel = bridge.listen<MenuNodeJson[]>('menu-model', (payload) => {
      if (Array.isArray(payload)) setNodes(payload);
    });
    const stopPanel = bridge.listen<string>('menu-panel', (payload) => {
      if (payload === 'pinned') setPinned(true);
      else if (payload === 'unpinned') setPinned(false);
      else if (payload === 'focus') setFocusCount((n) => n + 1);
    });
    bridge.state().then((answer) => {
      if (!mounted || typeof answer !== 'object' || answer === null) return;
      const d = answer as PanelDescription;
      setDescription(d);
      setNodes(Array.isArray(d.nodes) ? d.nodes : []);
      setPinned(d.pinned === true);
    });
    return () => {
      mounted = false;
      stopModel();
      stopPanel();
    };
  }, [bridge]);

  useEffect(() => {
    if (focusCount !== 0) panel.current?.focus({ preventScroll: true });
  }, [focusCount]);

  if (!description) return null;
  return (
    <MenuPanelView
      lang={lang}
      bridge={bridge}
      panelRef={panel}
      nodes={nodes}
      path={Array.isArray(description.path) ? description.path : []}
      focusFirst={description.focusFirst === true}
      pinned={pinned}
      hasParent={description.hasParent === true && !pinned}
    />
  );
}

interface ViewProps {
  lang: MenuLanguage;
  bridge: MenuBridge;
  panelRef: React.RefObject<HTMLDivElement | null>;
  nodes: MenuNodeJson[];
  path: string[];
  focusFirst: boolean;
  pinned: boolean;
  hasParent: boolean;
}

export function MenuPanelView({ lang, bridge, panelRef, nodes, path, focusFirst, pinned, hasParent }: ViewProps) {
  const t = menuPanelTexts[lang];
  const [filter, setFilter] = useState('');
  const [active, setActive] = useState(-1);
  const [openKey, setOpenKey] = useState<string | null>(null);
  const hover = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastSize = useRef<[number, number] | null>(null);
  const rowRefs = useRef(new Map<string, HTMLDivElement>());

  const resolved = useMemo(() => resolveMenuPath(nodes, path, t.root), [nodes, path, t.root]);
  const shown = useMemo(() => filterMenuItems(resolved.nodes, filter), [resolved.nodes, filter]);
  const rows = useMemo(() => shown.filter((n): n is MenuRow => n.kind !== 'sep'), [shown]);
  const previousRows = useRef<MenuRow[]>(rows);
  if (previousRows.current !== rows) {
    const kept = keepActiveRow(previousRows.current, rows, active);
    previousRows.current = rows;
    if (kept !== active) setActive(kept);
  }

  useEffect(() => {
    if (focusFirst) setActive(firstSelectable(previousRows.current));
    panelRef.current?.focus({ preventScroll: true });
    return () => {
      if (hover.current) clearTimeout(hover.current);
    };
    // Once, on mount.
  }, []);

  useLayoutEffect(() => {
    const el = panelRef.current;
    if (!el) return undefined;
    const measure = () => {
      const box = el.getBoundingClientRect();
      const size: [number, number] = [Math.ceil(box.width), Math.ceil(box.height)];
      const last = lastSize.current;
      if (last && last[0] === size[0] && last[1] === size[1]) return;
      lastSize.current = size;
      bridge.ready(size[0], size[1]);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  });

  const rowTop = (row: MenuRow) => rowRefs.current.get(rowIdentity(row))?.getBoundingClientRect().top ?? 0;

  const openSub = (row: Extract<MenuRow, { kind: 'sub' }>, focus: boolean) => {
    setOpenKey(row.key);
    bridge.openSub(row.key, rowTop(row), focus);
  };

  const activate = (index: number, event?: MouseEvent) => {
    const row = rows[index];
    if (!row || !isSelectable(row)) return;
    if (row.kind === 'sub') {
      if (event && isPinGesture(event)) bridge.pinSub(row.key, rowTop(row));
      else openSub(row, event === undefined);
      return;
    }
    bridge.select(row.id);
  };

  const dismiss = () => {
    if (hasParent) bridge.close(true);
    else if (!pinned) bridge.dismiss();
  };

  const onPointer = (index: number) => {
    const row = rows[index];
    setActive(isSelectable(row) ? index : -1);
    if (hover.current) clearTimeout(hover.current);
    hover.current = null;
    if (row?.kind === 'sub' && row.key !== openKey) {
      hover.current = setTimeout(() => openSub(row, false), 120);
    } else if (row && row.kind !== 'sub' && openKey !== null) {
      hover.current = setTimeout(() => {
        setOpenKey(null);
        bridge.closeSubs();
      }, 200);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const consume = () => {
      event.preventDefault();
      event.stopPropagation();
    };
    const row = rows[active];
    switch (event.key) {
      case 'ArrowDown': consume(); setActive(stepEnabled(rows, active, 1)); return;
      case 'ArrowUp': consume(); setActive(stepEnabled(rows, active, -1)); return;
      case 'Home':
      case 'PageUp': consume(); setActive(firstSelectable(rows)); return;
      case 'End':
      case 'PageDown': consume(); setActive(lastSelectable(rows)); return;
      case 'Enter':
      case ' ': consume(); activate(active); return;
      case 'ArrowRight': consume(); if (row?.kind === 'sub') openSub(row, true); return;
      case 'ArrowLeft': consume(); if (hasParent) bridge.close(true); return;
      case 'Escape':
        consume();
        if (filter !== '') setFilter('');
        else if (pinned) bridge.close(false);
        else dismiss();
        return;
      case 'Backspace': consume(); setFilter((f) => [...f].slice(0, -1).join('')); return;
      default:
        if ([...event.key].length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
          consume();
          setFilter((f) => f + event.key);
          setActive(0);
        }
    }
  };

  return (
    <div
      ref={panelRef}
      className={`tm-panel${pinned ? ' pinned' : ''}`}
      role="menu"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div className="tm-head" onMouseDown={(e) => (pinned && e.button === 0 && e.target === e.currentTarget ? bridge.startDragging() : undefined)}>
        <div className="tm-title" onMouseDown={(e) => (pinned && e.button === 0 ? bridge.startDragging() : undefined)}>
          {filter !== '' ? (
            <>
              <span className="tm-q">{filter}</span>
              <span className="tm-caret" />
            </>
          ) : path.length === 0 ? (
            // The product name keeps its own letters under the upper-case title: in Turkish the
            // page's language would turn its "i" into "İ".
            <span lang="en">{resolved.title}</span>
          ) : (
            resolved.title
          )}
        </div>
        <button
          type="button"
          className={`tm-btn${pinned ? ' on' : ''}`}
          title={pinned ? t.unpin : t.pin}
          aria-label={pinned ? t.unpin : t.pin}
          aria-pressed={pinned}
          onClick={() => bridge.pin(!pinned)}
        >
          {pinned ? <PushPinSlash aria-hidden="true" /> : <PushPin aria-hidden="true" />}
        </button>
        {pinned ? (
          <button type="button" className="tm-btn" title={t.close} aria-label={t.close} onClick={() => bridge.close(false)}>
            <X aria-hidden="true" />
          </button>
        ) : null}
      </div>
      {resolved.gone ? <div className="tm-gone">{t.gone}</div> : null}
      {!resolved.gone && rows.length === 0 ? <div className="tm-gone">{filter !== '' ? t.nothing : '—'}</div> : null}
      {shown.map((node, i) => {
        if (node.kind === 'sep') return <div className="ds-menu-sep" role="separator" key={`sep-${i}`} />;
        const index = rows.indexOf(node);
        const { text, value } = splitMenuLabel(node.label);
        const selectable = isSelectable(node);
        const id = rowIdentity(node);
        const classes = ['ds-menu-item', 'tm-row'];
        if (index === active) classes.push('active');
        if (!selectable) classes.push('disabled');
        if (node.kind === 'sub' && node.key === openKey) classes.push('open');
        return (
          <div
            key={id}
            ref={(el) => {
              if (el) rowRefs.current.set(id, el);
              else rowRefs.current.delete(id);
            }}
            className={classes.join(' ')}
            role="menuitem"
            aria-disabled={!selectable}
            aria-haspopup={node.kind === 'sub' ? 'menu' : undefined}
            aria-expanded={node.kind === 'sub' ? node.key === openKey : undefined}
            title={node.kind === 'sub' ? t.pinHint : undefined}
            onPointerMove={() => onPointer(index)}
            onClick={(e) => activate(index, e)}
            onMouseDown={(e) => {
              if (e.button === 1) e.preventDefault();
            }}
            onAuxClick={(e) => {
              if (e.button === 1) activate(index, e);
            }}
          >
            <span className="ds-menu-ic">{rowIcon(node)}</span>
            <span className="ds-menu-l">{text}</span>
            {value !== null ? <span className="tm-value">{value}</span> : null}
            {node.kind === 'sub' ? (
              <span className="ds-menu-sub">
                <CaretRight aria-hidden="true" />
              </span>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
