// Values that vary per element reach the stylesheet as attributes, never as inline styles (the
// pages' content security policy refuses those): the stylesheet maps every whole hue and every
// whole percentage to its custom property.

/** `data-hue`: sets `--tint-h` (and so `--tint`) to a whole hue, 0 to 359. */
export function hueAttr(hue: unknown): { 'data-hue': number } {
  const value = typeof hue === 'number' && Number.isFinite(hue) ? Math.round(hue) : 0;
  return { 'data-hue': ((value % 360) + 360) % 360 };
}

/** The whole percentage (0 to 100) of a fraction; anything that is not a number counts as 0. */
export function percentOf(fraction: unknown): number {
  if (typeof fraction !== 'number' || !Number.isFinite(fraction)) return 0;
  return Math.round(Math.min(1, Math.max(0, fraction)) * 100);
}

/** `data-pct`: sets `--p` to a whole percentage, 0 to 100. */
export function pctAttr(percent: unknown): { 'data-pct': number } {
  const value = typeof percent === 'number' && Number.isFinite(percent) ? Math.round(percent) : 0;
  return { 'data-pct': Math.min(100, Math.max(0, value)) };
}
