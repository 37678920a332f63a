// Store screenshots for the hero and the portfolio cards: read from the app folder's renders,
// one request at a time, each kept drawn at the size the hero shows it (a store screenshot is
// thousands of pixels tall), for the last apps shown.
import { useEffect, useState } from 'react';
import { deviceBox, SharedPictures } from '../../data/shared-pictures';
import { hostApi, sidecarReads } from '../../lib/host-api';

// Apps whose screenshots are kept; the oldest one shown goes first.
const KEPT_APPS = 48;
// The hero's screenshots are the largest: 280 CSS pixels tall, 9 by 19.5.
const shots = new SharedPictures(undefined, () => deviceBox(Math.ceil((280 * 9) / 19.5), 280), KEPT_APPS * 4);
const cache = new Map<string, Promise<string[]>>();
// The answers already in, by the same key: a card or hero shown again draws its screenshots in
// its first frame instead of drawing "no screenshots" until the promise is taken up.
const settled = new Map<string, string[]>();
const NONE: string[] = [];
let chain: Promise<unknown> = Promise.resolve();

const excluded = /feature|ipad|preview|tv|watch|mac|tablet/i;

interface Tile {
  kind?: unknown;
  w?: unknown;
  h?: unknown;
  src?: unknown;
}
interface Row {
  size?: unknown;
  store?: unknown;
  tiles?: unknown;
}

function list<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

function object(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

/** The `src` of up to `count` upright pictures of the first phone row, App Store rows first. */
export function pickScreenshotFiles(data: unknown, count: number): string[] {
  const variants = list<Record<string, unknown>>(object(data).variants);
  const variant = variants.find((v) => object(v).id === null || object(v).id === undefined) ?? variants[0];
  const langs = list<Record<string, unknown>>(object(variant).langs);
  const lang =
    langs.find((l) => object(l).lang === 'en') ??
    langs.find((l) => typeof object(l).lang === 'string' && (object(l).lang as string).startsWith('en-')) ??
    langs[0];
  const isImage = (t: Tile) => object(t).kind === 'image';
  const rows = list<Row>(object(lang).rows).filter(
    (row) => !excluded.test(String(object(row).size ?? '')) && list<Tile>(object(row).tiles).some(isImage),
  );
  const ordered = [...rows.filter((r) => object(r).store === 'apple'), ...rows.filter((r) => object(r).store !== 'apple')];
  const first = ordered[0];
  if (!first) return [];
  // Tiles name their files inside the renders folder `dir`; without one (or with an empty one)
  // the names are already paths inside the app folder.
  const given = object(data).dir;
  const dir = typeof given === 'string' ? given.replace(/\/+$/, '') : '';
  return list<Tile>(first.tiles)
    .filter((t) => isImage(t) && Number(t.h) >= Number(t.w) && typeof t.src === 'string')
    .slice(0, Math.max(0, count))
    .map((t) => (dir === '' || dir === '.' ? (t.src as string) : `${dir}/${t.src as string}`));
}

async function load(projectId: string, count: number): Promise<string[]> {
  let renders: unknown;
  try {
    renders = await sidecarReads.renders(projectId);
  } catch {
    return [];
  }
  const files = pickScreenshotFiles(object(renders).data, count);
  const urls: string[] = [];
  for (const file of files) {
    try {
      const answer = await hostApi.call<unknown>('project.render', projectId, { args: { file } });
      const url = object(object(answer).data).dataUrl;
      if (typeof url === 'string' && url.startsWith('data:image/')) urls.push(await shots.share(url));
    } catch {
      // A picture that fails is left out.
    }
  }
  return urls;
}

export function heroScreenshots(projectId: string, count: number): Promise<string[]> {
  const key = `${projectId}\n${count}`;
  const known = cache.get(key);
  if (known) {
    cache.delete(key);
    cache.set(key, known);
    return known;
  }
  const next = chain
    .then(() => load(projectId, count))
    .catch(() => NONE)
    .then((urls) => {
      const kept = urls.length === 0 ? NONE : urls;
      if (cache.get(key) === next) settled.set(key, kept);
      return kept;
    });
  chain = next;
  cache.set(key, next);
  for (const old of cache.keys()) {
    if (cache.size <= KEPT_APPS) break;
    cache.delete(old);
    settled.delete(old);
  }
  return next;
}

function settledShots(projectId: string | null | undefined, count: number): string[] {
  return (projectId && count > 0 && settled.get(`${projectId}\n${count}`)) || NONE;
}

export function useHeroScreenshots(projectId: string | null | undefined, count = 3): string[] {
  const [urls, setUrls] = useState<string[]>(() => settledShots(projectId, count));
  useEffect(() => {
    setUrls(settledShots(projectId, count));
    if (!projectId || count <= 0) return;
    let live = true;
    void heroScreenshots(projectId, count).then((found) => {
      if (live) setUrls(found);
    });
    return () => {
      live = false;
    };
  }, [projectId, count]);
  return urls;
}
