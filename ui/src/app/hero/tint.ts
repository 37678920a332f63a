// An app's own colour: the hue of its icon's coloured pixels, else the hue of its name.
import { useEffect, useState } from 'react';
import { hueAttr } from '../../ds/attrs';
import { nameHue } from '../../ds/names';

const hueCache = new Map<string, number>();

/** The hue of RGBA pixels weighted by saturation and opacity; null when they carry none. */
export function hueOfPixels(pixels: ArrayLike<number>): number | null {
  let r = 0;
  let g = 0;
  let b = 0;
  let sum = 0;
  for (let i = 0; i + 3 < pixels.length; i += 4) {
    const [pr, pg, pb, pa] = [pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]];
    const w = ((Math.max(pr, pg, pb) - Math.min(pr, pg, pb)) / 255) * (pa / 255);
    r += pr * w;
    g += pg * w;
    b += pb * w;
    sum += w;
  }
  if (sum < 0.5) return null;
  const [mr, mg, mb] = [r / sum, g / sum, b / sum];
  const max = Math.max(mr, mg, mb);
  const d = max - Math.min(mr, mg, mb);
  if (d < 1) return null;
  let hue: number;
  if (max === mr) hue = ((mg - mb) / d) % 6;
  else if (max === mg) hue = (mb - mr) / d + 2;
  else hue = (mr - mg) / d + 4;
  return Math.round(hue * 60 + 360) % 360;
}

function sampleIcon(url: string): Promise<number | null> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => {
      try {
        const canvas = document.createElement('canvas');
        canvas.width = 16;
        canvas.height = 16;
        const context = canvas.getContext('2d');
        if (!context) return resolve(null);
        context.drawImage(image, 0, 0, 16, 16);
        resolve(hueOfPixels(context.getImageData(0, 0, 16, 16).data));
      } catch {
        resolve(null);
      }
    };
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

/** The app's hue: the cached icon hue, else the name's, replaced by the icon's once sampled. */
export function useAppTint(icon: string | null | undefined, name: string): number {
  const fallback = nameHue(name);
  const cached = icon ? hueCache.get(icon) : undefined;
  const [hue, setHue] = useState<number>(cached ?? fallback);
  useEffect(() => {
    if (!icon) {
      setHue(fallback);
      return;
    }
    const known = hueCache.get(icon);
    if (known !== undefined) {
      setHue(known);
      return;
    }
    setHue(fallback);
    let live = true;
    void sampleIcon(icon).then((found) => {
      if (found === null) return;
      hueCache.set(icon, found);
      if (live) setHue(found);
    });
    return () => {
      live = false;
    };
  }, [icon, fallback]);
  return hue;
}

/** The attributes that tint an element: the stylesheet sets `--tint-h` from `data-hue`. */
export function tintStyle(hue: number): { 'data-hue': number } {
  return hueAttr(hue);
}
