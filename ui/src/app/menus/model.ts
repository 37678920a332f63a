// The context menus' pure parts: cleaning item lists, moving the selection, type-ahead,
// placement, the cascade of pinned panels, paths into submenus, and the builder registry.
import type { BuilderRegistry, MenuEntry as Item, MenuItem } from '../../ds/menu-button';

export type { Item, MenuItem };

export const MARGIN = 8;
export const TYPE_AHEAD_MS = 700;
export const CASCADE_STEP = 24;

function isItem(entry: MenuItem): entry is Item {
  return typeof entry === 'object' && entry !== null;
}

/** No empty values, no leading, doubled or trailing separators, no items with empty submenus. */
export function normalizeMenuItems(list: readonly MenuItem[] | null | undefined): (Item | 'sep')[] {
  const out: (Item | 'sep')[] = [];
  for (const entry of Array.isArray(list) ? list : []) {
    if (!entry) continue;
    if (entry === 'sep') {
      if (out.length > 0 && out[out.length - 1] !== 'sep') out.push('sep');
      continue;
    }
    if (!isItem(entry)) continue;
    if (entry.submenu) {
      const submenu = normalizeMenuItems(entry.submenu);
      if (submenu.length === 0) continue;
      out.push({ ...entry, submenu });
      continue;
    }
    out.push(entry);
  }
  while (out.length > 0 && out[out.length - 1] === 'sep') out.pop();
  return out;
}

export function isEnabled(entry: Item | 'sep' | undefined): entry is Item {
  return isItem(entry ?? null) && !(entry as Item).disabled;
}

/** The next enabled item from `start` in steps of +1 or -1, wrapping around; -1 when none. */
export function nextSelectable(list: readonly (Item | 'sep')[], start: number, step: 1 | -1): number {
  const n = list.length;
  if (n === 0) return -1;
  let index = start;
  for (let i = 0; i < n; i++) {
    index = index < 0 ? (step > 0 ? 0 : n - 1) : (index + step + n) % n;
    if (isEnabled(list[index])) return index;
  }
  return -1;
}

/** The first enabled item whose label starts with the typed text; -1 when none. */
export function typeAheadMatch(list: readonly (Item | 'sep')[], active: number, typed: string): number {
  const query = typed.toLocaleLowerCase();
  const n = list.length;
  if (query === '' || n === 0) return -1;
  const from = [...query].length >= 2 ? Math.max(0, active) : active + 1;
  for (let i = 0; i < n; i++) {
    const index = (((from + i) % n) + n) % n;
    const entry = list[index];
    if (isEnabled(entry) && entry.label.toLocaleLowerCase().startsWith(query)) return index;
  }
  return -1;
}

export interface Point {
  left: number;
  top: number;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), Math.max(low, high));
}

export function placeAtPoint(x: number, y: number, w: number, h: number, W: number, H: number): Point {
  const left = x + w + MARGIN > W ? x - w : x;
  const top = y + h + MARGIN > H ? y - h : y;
  return { left: clamp(left, MARGIN, W - w - MARGIN), top: clamp(top, MARGIN, H - h - MARGIN) };
}

export interface ItemRect {
  left: number;
  right: number;
  top: number;
}

export function placeSubmenu(item: ItemRect, w: number, h: number, W: number, H: number): Point {
  const left = item.right - 4 + w + MARGIN <= W ? item.right - 4 : Math.max(MARGIN, item.left + 4 - w);
  return { left, top: clamp(item.top - 5, MARGIN, H - h - MARGIN) };
}

export function clampPanel(fx: number, fy: number, w: number, h: number, W: number, H: number): { x: number; y: number } {
  return { x: Math.max(MARGIN, Math.min(fx, W - w - MARGIN)), y: Math.max(MARGIN, Math.min(fy, H - h - MARGIN)) };
}

/** Moves a new panel by 24 px steps until no other panel sits within 24 px of it. */
export function cascadePosition(
  others: readonly { x: number; y: number }[],
  wanted: { x: number; y: number },
): { x: number; y: number } {
  let { x, y } = wanted;
  for (let moves = 0; moves < 200; moves++) {
    if (!others.some((o) => Math.abs(o.x - x) < CASCADE_STEP && Math.abs(o.y - y) < CASCADE_STEP)) break;
    x += CASCADE_STEP;
    y += CASCADE_STEP;
  }
  return { x, y };
}

/** The list reached from `root` by following submenu labels; null when a step finds nothing. */
export function menuAtPath(root: readonly (Item | 'sep')[] | null, path: readonly string[]): (Item | 'sep')[] | null {
  let list: readonly (Item | 'sep')[] | null = root;
  for (const label of path) {
    if (!list) return null;
    const next: Item | undefined = list.find(
      (entry): entry is Item => entry !== 'sep' && entry.label === label && Array.isArray(entry.submenu),
    );
    if (!next) return null;
    list = next.submenu as (Item | 'sep')[];
  }
  return list ? [...list] : null;
}

export interface MenuPlace {
  source: string | null;
  path: readonly string[];
}

/** Two open menus show the same menu: the same source (not none) and the same path. */
export function sameMenu(a: MenuPlace, b: MenuPlace): boolean {
  return (
    a.source !== null &&
    a.source === b.source &&
    a.path.length === b.path.length &&
    a.path.every((label, i) => label === b.path[i])
  );
}

const textTypes = ['', 'text', 'search', 'url', 'email', 'tel', 'number', 'password'];

/** A field the user types into: editable content, a text area, or a text-like input. */
export function isTextField(element: Element | EventTarget | null | undefined): boolean {
  if (!(element instanceof HTMLElement)) return false;
  if (element.isContentEditable) return true;
  if (element.tagName === 'TEXTAREA') return true;
  if (element.tagName !== 'INPUT') return false;
  const type = (element.getAttribute('type') ?? '').toLowerCase();
  return textTypes.includes(type);
}

export type Builder = () => MenuItem[];

/** The page's builders by key, with watchers that hear at most once per microtask per key. */
export class MenuBuilderRegistry implements BuilderRegistry {
  builders = new Map<string, Builder>();
  subs = new Map<string, Set<() => void>>();
  pending = new Set<string>();
  schedule: (task: () => void) => void;

  constructor(schedule: (task: () => void) => void = (task) => queueMicrotask(task)) {
    this.schedule = schedule;
  }

  // The keys of each owner, so that dropping an owner's old keys never walks every key.
  private owned = new Map<string, Set<string>>();

  private ownerOf(key: string): string {
    const hash = key.indexOf('#');
    return hash < 0 ? key : key.slice(0, hash);
  }

  set(key: string, builder: Builder): void {
    this.builders.set(key, builder);
    const owner = this.ownerOf(key);
    let keys = this.owned.get(owner);
    if (!keys) {
      keys = new Set();
      this.owned.set(owner, keys);
    }
    keys.add(key);
    this.ping(key);
  }

  delete(key: string): void {
    const owner = this.ownerOf(key);
    const keys = this.owned.get(owner);
    keys?.delete(key);
    if (keys && keys.size === 0) this.owned.delete(owner);
    if (this.builders.delete(key)) this.ping(key);
  }

  retain(owner: string, keep: ReadonlySet<string> = new Set()): void {
    for (const key of [...(this.owned.get(owner) ?? [])]) {
      if (!keep.has(key)) this.delete(key);
    }
  }

  get(key: string): (Item | 'sep')[] | null {
    const builder = this.builders.get(key);
    if (!builder) return null;
    try {
      return normalizeMenuItems(builder());
    } catch {
      return null;
    }
  }

  has(key: string): boolean {
    return this.builders.has(key);
  }

  watch(key: string, callback: () => void): () => void {
    let set = this.subs.get(key);
    if (!set) {
      set = new Set();
      this.subs.set(key, set);
    }
    set.add(callback);
    return () => {
      const current = this.subs.get(key);
      if (!current) return;
      current.delete(callback);
      if (current.size === 0) this.subs.delete(key);
    };
  }

  ping(key: string): void {
    if (!this.subs.has(key) || this.pending.has(key)) return;
    this.pending.add(key);
    this.schedule(() => {
      this.pending.delete(key);
      for (const callback of [...(this.subs.get(key) ?? [])]) callback();
    });
  }
}
