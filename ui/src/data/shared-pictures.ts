// Pictures shared by content, app icons first. The tool answers each folder's icon as a data URL, often the same
// picture for many apps, and every <img> of a distinct URL string holds its own decoded image
// (an SVG one a whole document). Each distinct picture is drawn once, at the largest size the
// pages show an icon, into a small PNG whose one URL string every app with that picture shares
// (a data URL: the page's policy takes pictures from the page and from data URLs only); the
// answer's text is not kept.

/** The largest size, in CSS pixels, at which a page draws an app icon (the hero's). */
export const ICON_DRAWN_PX = 88;

/** A picture's content hash: two independent 32-bit hashes and the length. */
export function contentKey(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x9e3779b9;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995);
    b ^= b >>> 15;
  }
  return `${(a >>> 0).toString(36)}.${(b >>> 0).toString(36)}.${text.length.toString(36)}`;
}

export interface Box {
  w: number;
  h: number;
}

/**
 * The size to draw a picture of `w` x `h` so that it covers a box (a square of `box`) as
 * `object-fit: cover` would. A bitmap is never made larger than it is; a vector one (`grow`) is.
 */
export function coverSize(w: number, h: number, box: number | Box, grow = false): Box | null {
  if (!(w > 0) || !(h > 0)) return null;
  const { w: bw, h: bh } = typeof box === 'number' ? { w: box, h: box } : box;
  const scale = Math.max(bw / w, bh / h);
  if (scale >= 1 && !grow) return { w: Math.round(w), h: Math.round(h) };
  return { w: Math.max(1, Math.round(w * scale)), h: Math.max(1, Math.round(h * scale)) };
}

export type Rasterize = (url: string, box: Box) => Promise<string | null>;

function rasterize(url: string, box: Box): Promise<string | null> {
  if (typeof document === 'undefined') return Promise.resolve(null);
  const canvas = document.createElement('canvas');
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = canvas.getContext('2d');
  } catch {
    context = null;
  }
  if (!context) return Promise.resolve(null);
  const drawOn = context;
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => {
      // A bitmap no larger than drawn is kept as it came; a vector one is always drawn, as
      // every image of it would hold a document of its own.
      const vector = /^data:image\/svg/i.test(url);
      const size = coverSize(image.naturalWidth, image.naturalHeight, box, vector);
      if (!size || (!vector && size.w === image.naturalWidth && size.h === image.naturalHeight)) return resolve(null);
      canvas.width = size.w;
      canvas.height = size.h;
      try {
        drawOn.imageSmoothingQuality = 'high';
        drawOn.drawImage(image, 0, 0, size.w, size.h);
        const png = canvas.toDataURL('image/png');
        // A picture the canvas cannot give back stays as it came.
        resolve(png.startsWith('data:image/png') ? png : null);
      } catch {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

/** The box, in device pixels, of a picture drawn `w` x `h` CSS pixels. */
export function deviceBox(w: number, h: number): Box {
  const ratio = Math.max(1, typeof window !== 'undefined' ? window.devicePixelRatio || 1 : 1);
  return { w: Math.ceil(w * ratio), h: Math.ceil(h * ratio) };
}

/**
 * One shared URL per distinct picture. `share(url)` answers the picture's shared small PNG, or
 * the URL itself where it cannot be drawn (no canvas, not a picture) or needs no drawing (a
 * bitmap no larger than shown): what is shown never changes, only how many copies of it the page holds.
 */
export class SharedPictures {
  private byContent = new Map<string, Promise<string>>();

  constructor(
    private readonly draw: Rasterize = rasterize,
    private readonly box: () => Box = () => deviceBox(ICON_DRAWN_PX, ICON_DRAWN_PX),
    /** The most pictures kept; the one shared longest ago goes first. */
    private readonly limit = Infinity,
  ) {}

  share(url: string): Promise<string> {
    if (!url.startsWith('data:')) return Promise.resolve(url);
    const key = contentKey(url);
    let shared = this.byContent.get(key);
    if (shared) {
      this.byContent.delete(key);
      this.byContent.set(key, shared);
    } else {
      shared = this.draw(url, this.box()).then(
        (png) => png ?? url,
        () => url,
      );
      this.byContent.set(key, shared);
      for (const old of this.byContent.keys()) {
        if (this.byContent.size <= this.limit) break;
        this.byContent.delete(old);
      }
    }
    return shared;
  }

  /** Distinct pictures held. */
  get size(): number {
    return this.byContent.size;
  }
}
