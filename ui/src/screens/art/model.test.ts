import { describe, expect, it } from 'vitest';
import {
  moveScene,
  onlyIssues,
  parseEditPath,
  parseRenders,
  parseScenes,
  renderKey,
  renderPath,
  sceneFramePath,
  ThumbQueue,
  thumbFile,
  wrapIndex,
  type RenderRow,
} from './model';

/** A load that finishes only when the test says so. */
function gate() {
  const pending: Array<{ key: string; done: (v: unknown) => void; fail: (e: unknown) => void }> = [];
  const load = (key: string) => () =>
    new Promise<unknown>((done, fail) => {
      pending.push({ key, done, fail });
    });
  return { pending, load };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('ThumbQueue', () => {
  it('runs at most three loads at once; each one that ends lets the oldest waiting one start', async () => {
    const q = new ThumbQueue(3);
    const g = gate();
    const answers: Array<string | null> = [];
    for (let i = 0; i < 20; i++) void q.request(`k${i}`, g.load(`k${i}`)).then((v) => answers.push(v));
    expect(q.running).toBe(3);
    expect(g.pending.map((p) => p.key)).toEqual(['k0', 'k1', 'k2']);
    g.pending[1].done('data:image/png;base64,AA');
    await settle();
    expect(q.running).toBe(3);
    expect(g.pending.map((p) => p.key)).toEqual(['k0', 'k1', 'k2', 'k3']);
    // Finish everything in whatever order; never more than three at a time.
    while (g.pending.some((p) => p.key !== 'done')) {
      const next = g.pending.find((p) => p.key !== 'done')!;
      next.key = 'done';
      next.done('data:image/png;base64,BB');
      await settle();
      expect(q.running).toBeLessThanOrEqual(3);
    }
    expect(q.peak).toBe(3);
    expect(q.started).toBe(20);
    expect(answers).toHaveLength(20);
  });

  it('caches null for a failure or an answer without data, and answers the cache without loading again', async () => {
    const q = new ThumbQueue(3);
    let loads = 0;
    const cases: Array<[string, () => Promise<unknown>, string | null]> = [
      ['fails', () => Promise.reject(new Error('picture too large')), null],
      ['throws', () => {
        throw new Error('sync');
      }, null],
      ['empty', () => Promise.resolve(null), null],
      ['blank', () => Promise.resolve(''), null],
      ['ok', () => Promise.resolve('data:image/png;base64,CC'), 'data:image/png;base64,CC'],
    ];
    for (const [key, load, want] of cases) {
      expect(await q.request(key, () => (loads++, load()))).toBe(want);
      expect(q.has(key)).toBe(true);
      expect(await q.request(key, () => (loads++, Promise.resolve('data:image/png;base64,NEW')))).toBe(want);
    }
    expect(loads).toBe(cases.length);
    expect(q.running).toBe(0);
  });

  it('keys render thumbnails by scan, so a new scan asks again', () => {
    expect(renderKey('p1', 'store/renders/en-US/a.png', '2026-01-01T00:00:00Z')).not.toBe(renderKey('p1', 'store/renders/en-US/a.png', '2026-01-02T00:00:00Z'));
  });
});

describe('renders', () => {
  it('reads odd members as fallbacks and joins tile names to the renders folder', () => {
    const r = parseRenders({
      dir: 'store/renders/',
      variants: [{ id: '', langs: [{ lang: 'en-US', rows: [{ size: 'phone', tiles: [{ src: 'en-US/phone/01.png', w: 'x' }, { kind: 'image' }, { src: 'v.mp4', kind: 'video', poster: 'v.png' }] }] }] }, 'odd'],
      totals: 'odd',
    });
    expect(r.dir).toBe('store/renders');
    expect(r.totals).toEqual({ images: 0, videos: 0, errors: 0, warnings: 0 });
    const tiles = r.variants[0].langs[0].rows[0].tiles;
    expect(tiles.map((t) => [t.name, t.w])).toEqual([
      ['01.png', null],
      ['v.mp4', null],
    ]);
    expect(thumbFile(r.dir, tiles[1])).toBe('store/renders/v.png');
    expect(parseRenders({}).dir).toBe('store/renders');
    expect(renderPath('', 'screenshots/a.png')).toBe('screenshots/a.png');
  });

  it('"Only issues" keeps a row with its own issue whole, else only the tiles with issues', () => {
    const tile = (src: string, issue = false) => ({ src, name: src, kind: 'image' as const, poster: '', w: 1, h: 2, bytes: 1, issues: issue ? [{ level: 'warn' as const, msg: 'x' }] : [] });
    const rows: RenderRow[] = [
      { size: 'ipad', label: '', store: 'apple', issues: [{ level: 'error', msg: 'wrong count' }], tiles: [tile('a'), tile('b')] },
      { size: 'phone', label: '', store: 'play', issues: [], tiles: [tile('c'), tile('d', true)] },
      { size: 'feature', label: '', store: 'play', issues: [], tiles: [tile('e')] },
    ];
    expect(onlyIssues(rows).map((r) => [r.size, r.tiles.map((t) => t.src)])).toEqual([
      ['ipad', ['a', 'b']],
      ['phone', ['d']],
    ]);
  });

  it('the lightbox wraps at both ends', () => {
    expect([wrapIndex(0, -1, 5), wrapIndex(4, 1, 5), wrapIndex(2, 1, 5), wrapIndex(0, 1, 1), wrapIndex(0, 1, 0)]).toEqual([4, 0, 3, 0, 0]);
  });
});

describe('scene edit paths', () => {
  it.each([
    ['intro', 'shots.scenes[id=intro].frames[0].src'],
    ['intro.v2', 'shots.scenes[id=intro.v2].frames[0].src'],
    ['a.b.c', 'shots.scenes[id=a.b.c].frames[0].src'],
    ['x]y', null],
    ['', null],
  ])('%s → %s', (id, path) => {
    expect(sceneFramePath(id)).toBe(path);
  });

  it('keeps an id with dots whole when the path is read back', () => {
    expect(parseEditPath(sceneFramePath('intro.v2')!)).toEqual([{ key: 'shots' }, { key: 'scenes' }, { match: 'id', value: 'intro.v2' }, { key: 'frames' }, { index: 0 }, { key: 'src' }]);
    expect(parseEditPath('apple.info.ageRating.gambling')).toEqual([{ key: 'apple' }, { key: 'info' }, { key: 'ageRating' }, { key: 'gambling' }]);
    for (const bad of ['', 'a..b', '.a', 'a[', 'a[x]', 'a[=1]', 'a[id=x]]', 'a[0]b']) expect(parseEditPath(bad)).toBeNull();
  });

  it('moves a scene by swapping it with its neighbour, keeping every member', () => {
    const scenes = parseScenes([{ id: 'one', frames: [{ src: '1.png' }], caption: 'c' }, { id: 'two', frames: [] }, { id: 3 }, { frames: [] }, 'odd']);
    expect(scenes.map((s) => s.id)).toEqual(['one', 'two', '3']);
    expect(moveScene(scenes, 0, -1)).toBeNull();
    expect(moveScene(scenes, 2, 1)).toBeNull();
    expect(moveScene(scenes, 1, -1)!.map((s) => s.raw)).toEqual([{ id: 'two', frames: [] }, { id: 'one', frames: [{ src: '1.png' }], caption: 'c' }, { id: 3 }]);
  });
});
