// Pending edits of app folders, kept in the page until they are saved: one store for the whole
// page, per folder, with undo and redo. A burst of typing in one field is one undo step.
import { browserClock, type Clock } from './clock';

export type EditOp =
  | { kind: 'config'; path: string; value?: unknown; remove?: true }
  | { kind: 'listing'; store: string; lang: string; field: string; value: unknown }
  | { kind: 'shotsCopy'; lang: string; scene: string; field: string; line?: number | string; value: unknown }
  | { kind: 'contact'; field: string; value: unknown };

export type EditArea = 'appinfo' | 'art' | 'catalog' | 'listings' | 'testflight';

export interface PendingEdit {
  key: string;
  op: EditOp;
  area: EditArea | string;
  saved: unknown;
}

export function editKey(op: EditOp): string {
  switch (op.kind) {
    case 'config':
      return `config:${op.path}`;
    case 'listing':
      return `listing:${op.store}:${op.lang}:${op.field}`;
    case 'shotsCopy':
      return `shotsCopy:${op.lang}:${op.scene}:${op.field}${op.line !== undefined ? `:${op.line}` : ''}`;
    default:
      return `contact:${(op as { field: string }).field}`;
  }
}

export function opValue(op: EditOp): unknown {
  if (op.kind === 'config' && op.remove) return undefined;
  return op.value;
}

const blank = (v: unknown) => v === null || v === undefined || v === '';

export function sameValue(a: unknown, b: unknown): boolean {
  if (blank(a) && blank(b)) return true;
  if (blank(a) || blank(b)) return false;
  try {
    return JSON.stringify(a) === JSON.stringify(b);
  } catch {
    return false;
  }
}

type Pending = Map<string, PendingEdit>;

interface Folder {
  pending: Pending;
  undo: Pending[];
  redo: Pending[];
  lastKey: string | null;
  lastAt: number;
}

const MAX_UNDO = 200;
const BURST_MS = 1200;

export class EditStore {
  private folders = new Map<string, Folder>();
  private listeners = new Set<() => void>();
  private ver = 0;

  constructor(private readonly clock: Clock = browserClock) {}

  private folder(id: string): Folder {
    let f = this.folders.get(id);
    if (!f) {
      f = { pending: new Map(), undo: [], redo: [], lastKey: null, lastAt: 0 };
      this.folders.set(id, f);
    }
    return f;
  }

  set(folder: string, op: EditOp, area: EditArea | string, saved: unknown): void {
    const f = this.folder(folder);
    const key = editKey(op);
    const now = this.clock.now();
    if (!(f.lastKey === key && now - f.lastAt < BURST_MS)) {
      f.undo.push(new Map(f.pending));
      if (f.undo.length > MAX_UNDO) f.undo.splice(0, f.undo.length - MAX_UNDO);
    }
    f.redo = [];
    f.lastKey = key;
    f.lastAt = now;
    const next = new Map(f.pending);
    if (sameValue(opValue(op), saved)) next.delete(key);
    else next.set(key, { key, op, area, saved });
    f.pending = next;
    this.notify();
  }

  get(folder: string, key: string): PendingEdit | undefined {
    return this.folders.get(folder)?.pending.get(key);
  }

  list(folder: string, area?: string): PendingEdit[] {
    const all = [...(this.folders.get(folder)?.pending.values() ?? [])];
    return area ? all.filter((e) => e.area === area) : all;
  }

  count(folder: string, area?: string): number {
    return this.list(folder, area).length;
  }

  dirtyProjects(): string[] {
    return [...this.folders].filter(([, f]) => f.pending.size > 0).map(([id]) => id);
  }

  canUndo(folder: string): boolean {
    return (this.folders.get(folder)?.undo.length ?? 0) > 0;
  }

  canRedo(folder: string): boolean {
    return (this.folders.get(folder)?.redo.length ?? 0) > 0;
  }

  undo(folder: string): void {
    const f = this.folders.get(folder);
    const snapshot = f?.undo.pop();
    if (!f || !snapshot) return;
    f.redo.push(f.pending);
    f.pending = snapshot;
    f.lastKey = null;
    this.notify();
  }

  redo(folder: string): void {
    const f = this.folders.get(folder);
    const snapshot = f?.redo.pop();
    if (!f || !snapshot) return;
    f.undo.push(f.pending);
    f.pending = snapshot;
    f.lastKey = null;
    this.notify();
  }

  clear(folder: string, area?: string, opts: { undoable?: boolean } = {}): void {
    const f = this.folder(folder);
    if (opts.undoable) {
      f.undo.push(new Map(f.pending));
      if (f.undo.length > MAX_UNDO) f.undo.splice(0, f.undo.length - MAX_UNDO);
    }
    f.pending = new Map([...f.pending].filter(([, e]) => area !== undefined && e.area !== area));
    f.lastKey = null;
    if (!opts.undoable) {
      f.undo = [];
      f.redo = [];
    }
    this.notify();
  }

  /** The area's operations sorted by key. */
  ops(folder: string, area: string): EditOp[] {
    return this.list(folder, area)
      .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
      .map((e) => e.op);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): number => this.ver;

  private notify(): void {
    this.ver += 1;
    for (const l of [...this.listeners]) {
      try {
        l();
      } catch {
        // A listener's failure is its own.
      }
    }
  }
}

export const editStore = new EditStore();

/** Element id of an editor field: "ed-" and the edit key made safe for an id. */
export function fieldId(key: string): string {
  return `ed-${key.replace(/[^A-Za-z0-9_-]/g, '-')}`;
}

/** Length of a store text in Unicode code points. */
export function codePoints(text: string): number {
  let n = 0;
  for (const _ of text) n += 1;
  return n;
}
