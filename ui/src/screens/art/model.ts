// The Art tab's pure parts: the two thumbnail queues with their page-long caches, the shapes of
// the live-art and renders reads, and the edit paths of the screenshot scenes.
import { translate } from '../../lib/i18n';

type Obj = Record<string, unknown>;
export const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
export const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
export const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// Thumbnail queues ------------------------------------------------------------------------------

export type ThumbValue = string | null;

interface Waiting {
  key: string;
  load: () => Promise<unknown>;
  resolve: (value: ThumbValue) => void;
}

/**
 * At most `limit` loads run at once; the oldest waiting request starts whenever one ends. Every
 * answer stays in the cache for the life of the page: a data URL, or null when the load failed
 * or answered nothing, so a failed thumbnail is never asked for again under the same key.
 */
export class ThumbQueue {
  readonly cache = new Map<string, ThumbValue>();
  private waiting: Waiting[] = [];
  private listeners = new Set<() => void>();
  running = 0;
  /** The most loads that ever ran at the same time, and how many started (for test builds). */
  peak = 0;
  started = 0;

  constructor(readonly limit = 3) {}

  has(key: string): boolean {
    return this.cache.has(key);
  }

  get(key: string): ThumbValue | undefined {
    return this.cache.get(key);
  }

  /** The cached value at once, else the value once this request's turn has come and gone. */
  request(key: string, load: () => Promise<unknown>): Promise<ThumbValue> {
    if (this.cache.has(key)) return Promise.resolve(this.cache.get(key) ?? null);
    return new Promise<ThumbValue>((resolve) => {
      this.waiting.push({ key, load, resolve });
      this.pump();
    });
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private pump(): void {
    while (this.running < this.limit && this.waiting.length > 0) {
      const next = this.waiting.shift() as Waiting;
      this.running += 1;
      this.started += 1;
      this.peak = Math.max(this.peak, this.running);
      let run: Promise<unknown>;
      try {
        run = next.load();
      } catch (error) {
        run = Promise.reject(error);
      }
      run
        .then(
          (value) => (typeof value === 'string' && value !== '' ? value : null),
          () => null,
        )
        .then((value) => {
          this.cache.set(next.key, value);
          this.running -= 1;
          next.resolve(value);
          for (const l of [...this.listeners]) l();
          this.pump();
        });
    }
  }
}

/** The data URL of a sidecar answer, or null. */
export function dataUrlOf(answer: unknown): string | null {
  const data = isObj(answer) && answer.ok !== false && isObj(answer.data) ? answer.data : null;
  const url = data ? data.dataUrl : null;
  return typeof url === 'string' && url.startsWith('data:image/') ? url : null;
}

export const liveThumbs = new ThumbQueue(3);
export const renderThumbs = new ThumbQueue(3);

export const liveKey = (target: string, url: string) => `${target}|${url}`;
export const renderKey = (appId: string, file: string, generated: string) => `${appId}|${file}|${generated}`;

// The live-art read ------------------------------------------------------------------------------

export type TileState = 'same' | 'differs' | 'missing' | 'n/a';

export interface LiveTile {
  index: number;
  thumb: string;
  w: number | null;
  h: number | null;
  state: TileState;
}

export interface LiveSet {
  store: string;
  locale: string;
  type: string;
  label: string;
  lang: string;
  size: string;
  tiles: LiveTile[];
}

export interface LiveStore {
  store: string;
  ok: boolean;
  images: number;
  version: string;
  error: string;
}

export interface LiveArt {
  stores: LiveStore[];
  icons: Array<{ store: string; thumb: string }>;
  sets: LiveSet[];
}

const states: readonly TileState[] = ['same', 'differs', 'missing', 'n/a'];

export function parseLive(data: unknown): LiveArt {
  const d = isObj(data) ? data : {};
  return {
    stores: list(d.stores)
      .filter(isObj)
      .map((s) => ({ store: text(s.store), ok: s.ok === true, images: num(s.images) ?? 0, version: text(s.version), error: text(s.error) })),
    icons: list(d.icons)
      .filter(isObj)
      .map((i) => ({ store: text(i.store), thumb: text(i.thumb) })),
    sets: list(d.sets)
      .filter(isObj)
      .map((s) => ({
        store: text(s.store),
        locale: text(s.locale),
        type: text(s.type),
        label: text(s.label),
        lang: text(s.lang),
        size: text(s.size),
        tiles: list(s.tiles)
          .filter(isObj)
          .map((t, i) => ({
            index: num(t.index) ?? i,
            thumb: text(t.thumb),
            w: num(t.w),
            h: num(t.h),
            state: (states as readonly string[]).includes(text(t.state)) ? (t.state as TileState) : 'n/a',
          })),
      })),
  };
}

export const tileName = (index: number) => String(index + 1).padStart(2, '0');

/** How many live tiles the folder lacks and how many differ from its files. */
export function liveCounts(art: LiveArt): { tiles: number; missing: number; differs: number } {
  let tiles = 0;
  let missing = 0;
  let differs = 0;
  for (const set of art.sets) {
    for (const t of set.tiles) {
      tiles += 1;
      if (t.state === 'missing') missing += 1;
      if (t.state === 'differs') differs += 1;
    }
  }
  return { tiles, missing, differs };
}

export function liveTileWidth(set: { size: string; tiles: Array<{ w: number | null; h: number | null }> }): number {
  if (set.size === 'feature') return 300;
  const first = set.tiles[0];
  if (first && first.w !== null && first.h !== null && first.w > first.h) return 260;
  return 170;
}

/** The picture frame's shape class: its aspect ratio comes from the stylesheet (no inline styles). */
export function shapeOf(w: number | null, h: number | null): 'tall' | 'portrait' | 'square' | 'landscape' | 'wide' {
  if (w === null || h === null || w <= 0 || h <= 0) return 'portrait';
  const r = h / w;
  if (r >= 1.9) return 'tall';
  if (r > 1.1) return 'portrait';
  if (r >= 0.9) return 'square';
  if (r > 0.53) return 'landscape';
  return 'wide';
}

export function renderTileWidth(row: { size: string; tiles: Array<{ w: number | null; h: number | null }> }): number {
  if (row.size === 'feature' || row.size.includes('landscape')) return 300;
  return liveTileWidth({ size: '', tiles: row.tiles });
}

// The renders read -------------------------------------------------------------------------------

export interface ArtIssue {
  level: 'error' | 'warn';
  msg: string;
}

export interface RenderTile {
  src: string;
  name: string;
  kind: 'image' | 'video';
  poster: string;
  w: number | null;
  h: number | null;
  bytes: number | null;
  issues: ArtIssue[];
}

export interface RenderRow {
  size: string;
  label: string;
  store: string;
  issues: ArtIssue[];
  tiles: RenderTile[];
}

export interface RenderLang {
  lang: string;
  rows: RenderRow[];
}

export interface RenderVariant {
  id: string;
  langs: RenderLang[];
}

export interface Renders {
  dir: string;
  generated: string;
  totals: { images: number; videos: number; errors: number; warnings: number };
  variants: RenderVariant[];
}

const issuesOf = (v: unknown): ArtIssue[] =>
  list(v)
    .filter(isObj)
    .map((i) => ({ level: i.level === 'error' ? ('error' as const) : ('warn' as const), msg: text(i.msg) }));

export function parseRenders(data: unknown): Renders {
  const d = isObj(data) ? data : {};
  const t = isObj(d.totals) ? d.totals : {};
  const dir = text(d.dir).replace(/\/+$/, '');
  return {
    dir: typeof d.dir === 'string' ? dir : 'store/renders',
    generated: text(d.generated),
    totals: { images: num(t.images) ?? 0, videos: num(t.videos) ?? 0, errors: num(t.errors) ?? 0, warnings: num(t.warnings) ?? 0 },
    variants: list(d.variants)
      .filter(isObj)
      .map((v) => ({
        id: text(v.id),
        langs: list(v.langs)
          .filter(isObj)
          .map((l) => ({
            lang: text(l.lang),
            rows: list(l.rows)
              .filter(isObj)
              .map((r) => ({
                size: text(r.size),
                label: text(r.label),
                store: text(r.store),
                issues: issuesOf(r.issues),
                tiles: list(r.tiles)
                  .filter(isObj)
                  .filter((x) => text(x.src) !== '')
                  .map((x) => ({
                    src: text(x.src),
                    name: text(x.name) || text(x.src).split('/').pop() || text(x.src),
                    kind: x.kind === 'video' ? ('video' as const) : ('image' as const),
                    poster: text(x.poster),
                    w: num(x.w),
                    h: num(x.h),
                    bytes: num(x.bytes),
                    issues: issuesOf(x.issues),
                  })),
              })),
          })),
      })),
  };
}

/** A path inside the app folder for a file of the renders folder. */
export function renderPath(dir: string, src: string): string {
  if (dir === '' || dir === '.') return src;
  return `${dir}/${src}`;
}

/** The file whose picture stands for a tile: a video's poster, else the tile itself. */
export function thumbFile(dir: string, tile: RenderTile): string | null {
  if (tile.kind === 'video') return tile.poster ? renderPath(dir, tile.poster) : null;
  return renderPath(dir, tile.src);
}

export function worstLevel(issues: readonly ArtIssue[]): 'error' | 'warn' | null {
  if (issues.some((i) => i.level === 'error')) return 'error';
  return issues.length ? 'warn' : null;
}

/** Tiles and the counts of errors and warnings of one language (rows' and tiles' issues). */
export function langCounts(lang: RenderLang): { tiles: number; errors: number; warnings: number } {
  let tiles = 0;
  let errors = 0;
  let warnings = 0;
  for (const row of lang.rows) {
    tiles += row.tiles.length;
    for (const i of [...row.issues, ...row.tiles.flatMap((t) => t.issues)]) {
      if (i.level === 'error') errors += 1;
      else warnings += 1;
    }
  }
  return { tiles, errors, warnings };
}

/**
 * The rows "Only issues" leaves: a row with issues of its own keeps every tile, another keeps
 * only its tiles with issues, and a row with neither is dropped.
 */
export function onlyIssues(rows: readonly RenderRow[]): RenderRow[] {
  const out: RenderRow[] = [];
  for (const row of rows) {
    if (row.issues.length) {
      out.push(row);
      continue;
    }
    const tiles = row.tiles.filter((t) => t.issues.length > 0);
    if (tiles.length) out.push({ ...row, tiles });
  }
  return out;
}

/** The next tile of a row from `at`, wrapping around at both ends. */
export function wrapIndex(at: number, step: number, count: number): number {
  if (count <= 0) return 0;
  return (((at + step) % count) + count) % count;
}

// Screenshot scenes ------------------------------------------------------------------------------

export interface Scene {
  id: string;
  frames: Array<{ src: string }>;
  /** The scene as the config holds it, every member kept. */
  raw: Obj;
}

export function parseScenes(value: unknown): Scene[] {
  return list(value)
    .filter(isObj)
    .map((s) => ({
      id: typeof s.id === 'string' ? s.id : typeof s.id === 'number' ? String(s.id) : '',
      frames: list(s.frames)
        .filter(isObj)
        .map((f) => ({ src: text(f.src) })),
      raw: s,
    }))
    .filter((s) => s.id !== '');
}

/**
 * The edit path of a scene's first frame. A selector ends at the first "]", so an id that
 * holds one cannot be addressed: null then.
 */
export function sceneFramePath(id: string): string | null {
  if (id === '' || id.includes(']')) return null;
  return `shots.scenes[id=${id}].frames[0].src`;
}

export type PathStep = { key: string } | { index: number } | { match: string; value: string };

/**
 * Splits an edit path into its steps: dots separate keys except inside brackets, where "[n]" is
 * an index and "[name=value]" picks the list item whose member equals the value (dots and all).
 */
export function parseEditPath(path: string): PathStep[] | null {
  const steps: PathStep[] = [];
  let i = 0;
  let key = '';
  const flush = () => {
    if (key !== '') steps.push({ key });
    key = '';
  };
  while (i < path.length) {
    const c = path[i];
    if (c === '.') {
      if (key === '' && (steps.length === 0 || path[i - 1] === '.')) return null;
      flush();
      i += 1;
    } else if (c === '[') {
      flush();
      const end = path.indexOf(']', i);
      if (end < 0) return null;
      const inner = path.slice(i + 1, end);
      const eq = inner.indexOf('=');
      if (eq >= 0) {
        if (eq === 0) return null;
        steps.push({ match: inner.slice(0, eq), value: inner.slice(eq + 1) });
      } else if (/^\d+$/.test(inner)) steps.push({ index: Number(inner) });
      else return null;
      i = end + 1;
      if (i < path.length && path[i] !== '.' && path[i] !== '[') return null;
    } else {
      key += c;
      i += 1;
    }
  }
  flush();
  return steps.length ? steps : null;
}

/** Swaps a scene with its neighbour; null when it would leave the list. */
export function moveScene(scenes: readonly Scene[], at: number, step: -1 | 1): Scene[] | null {
  const to = at + step;
  if (at < 0 || at >= scenes.length || to < 0 || to >= scenes.length) return null;
  const next = [...scenes];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

export function countText(key: string, count: number): string {
  return translate(key, { count });
}
