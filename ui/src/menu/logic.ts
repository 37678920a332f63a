// The tray menu panel's pure rules: which list a panel shows, filtering, the highlighted row,
// label parts and gestures.
export type MenuNodeJson =
  | { kind: 'item'; id: string; label: string; enabled: boolean }
  | { kind: 'sep' }
  | { kind: 'sub'; key: string; label: string; items: MenuNodeJson[] };

export type MenuRow = Exclude<MenuNodeJson, { kind: 'sep' }>;

export type MenuLanguage = 'en' | 'tr';

export const menuPanelTexts: Record<MenuLanguage, Record<'root' | 'pin' | 'unpin' | 'close' | 'gone' | 'nothing' | 'pinHint', string>> = {
  en: {
    root: 'tidewarden',
    pin: 'Pin (stays open)',
    unpin: 'Unpin',
    close: 'Close',
    gone: 'This menu is gone for now.',
    nothing: 'Nothing matches',
    pinHint: 'Ctrl+click or middle-click: pin',
  },
  tr: {
    root: 'tidewarden',
    pin: 'Sabitle (açık kalır)',
    unpin: 'Sabitlemeyi kaldır',
    close: 'Kapat',
    gone: 'Bu menü şu an yok.',
    nothing: 'Eşleşen yok',
    pinHint: 'Ctrl+tık veya orta tık: sabitle',
  },
};

export interface ResolvedList {
  nodes: MenuNodeJson[];
  title: string;
  gone: boolean;
}

/** The label's text part and the value shown at the right (after the first "·"). */
export function splitMenuLabel(label: string): { text: string; value: string | null } {
  const at = label.indexOf('·');
  if (at <= 0) return { text: label.trim(), value: null };
  const value = label.slice(at + 1).trim();
  return { text: label.slice(0, at).trim(), value: value === '' ? null : value };
}

export function resolveMenuPath(root: MenuNodeJson[], path: readonly string[], rootTitle: string): ResolvedList {
  let nodes = root;
  let title = rootTitle;
  for (const key of path) {
    const sub = nodes.find((n): n is Extract<MenuNodeJson, { kind: 'sub' }> => n.kind === 'sub' && n.key === key);
    if (!sub) {
      const last = path[path.length - 1];
      return { nodes: [], title: last.replace(/-/g, ' '), gone: true };
    }
    nodes = Array.isArray(sub.items) ? sub.items : [];
    title = splitMenuLabel(sub.label).text;
  }
  return { nodes, title, gone: false };
}

export function filterMenuItems(nodes: readonly MenuNodeJson[], filter: string): MenuNodeJson[] {
  const words = filter.toLocaleLowerCase().split(/\s+/u).filter((w) => w !== '');
  if (words.length === 0) return [...nodes];
  return nodes.filter(
    (n) => n.kind !== 'sep' && words.every((w) => n.label.toLocaleLowerCase().includes(w)),
  );
}

export function rowIdentity(row: MenuRow): string {
  return row.kind === 'sub' ? `sub:${row.key}` : row.id;
}

export function isSelectable(row: MenuRow | undefined): boolean {
  return row !== undefined && (row.kind === 'sub' || row.enabled === true);
}

/** The highlight after the rows changed: the same row where it still is, else the index kept in range. */
export function keepActiveRow(before: readonly MenuRow[], after: readonly MenuRow[], active: number): number {
  if (active < 0 || after.length === 0) return -1;
  const former = before[active];
  if (former) {
    const same = after.findIndex((r) => rowIdentity(r) === rowIdentity(former));
    if (same >= 0) return same;
  }
  return Math.min(active, after.length - 1);
}

/** The next (or previous) selectable row, wrapping; from none, the first (or last). */
export function stepEnabled(rows: readonly MenuRow[], active: number, step: 1 | -1): number {
  const n = rows.length;
  if (n === 0) return -1;
  let i = active < 0 ? (step === 1 ? -1 : n) : active;
  for (let tries = 0; tries < n; tries += 1) {
    i = (i + step + n) % n;
    if (isSelectable(rows[i])) return i;
  }
  return -1;
}

export function firstSelectable(rows: readonly MenuRow[]): number {
  return rows.findIndex((r) => isSelectable(r));
}

export function lastSelectable(rows: readonly MenuRow[]): number {
  for (let i = rows.length - 1; i >= 0; i -= 1) if (isSelectable(rows[i])) return i;
  return -1;
}

export function isPinGesture(event: { button: number; ctrlKey: boolean; metaKey: boolean }): boolean {
  return event.button === 1 || (event.button === 0 && (event.ctrlKey || event.metaKey));
}
