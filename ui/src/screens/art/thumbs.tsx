// Thumbnails through the two page-long queues: a live tile asks at once, a render tile once it
// comes within 300 px of the visible area.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { hostApi, makeJobId } from '../../lib/host-api';
import { dataUrlOf, liveKey, liveThumbs, renderKey, renderThumbs, type ThumbQueue, type ThumbValue } from './model';

if (__TEST_HOOKS__ && typeof window !== 'undefined') {
  (window as unknown as { __tidewardenThumbs?: unknown }).__tidewardenThumbs = { live: liveThumbs, render: renderThumbs };
}

/** The cached value (undefined: not fetched yet), asking the queue once `enabled`. */
export function useThumb(queue: ThumbQueue, key: string | null, load: () => Promise<unknown>, enabled: boolean): ThumbValue | undefined {
  const [value, setValue] = useState<ThumbValue | undefined>(() => (key && queue.has(key) ? queue.get(key) : undefined));
  const loader = useRef(load);
  loader.current = load;
  useEffect(() => {
    if (!key) {
      setValue(undefined);
      return;
    }
    if (queue.has(key)) {
      setValue(queue.get(key));
      return;
    }
    setValue(undefined);
    if (!enabled) return;
    let live = true;
    void queue.request(key, () => loader.current()).then((v) => {
      if (live) setValue(v);
    });
    return () => {
      live = false;
    };
  }, [queue, key, enabled]);
  return value;
}

export function useLiveThumb(target: string, url: string): ThumbValue | undefined {
  return useThumb(
    liveThumbs,
    url ? liveKey(target, url) : null,
    () => hostApi.call('art.thumb', target, { args: { url } }, makeJobId('art.thumb')).then(dataUrlOf),
    true,
  );
}

export function useRenderThumb(projectId: string, file: string | null, generated: string, enabled: boolean): ThumbValue | undefined {
  return useThumb(
    renderThumbs,
    file ? renderKey(projectId, file, generated) : null,
    () => hostApi.call('project.render', projectId, { args: { file } }, makeJobId('project.render')).then(dataUrlOf),
    enabled,
  );
}

/** True once the element has come within `margin` px of the visible area (and from then on). */
export function useNear(ref: RefObject<Element | null>, margin = 300): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (near) return;
    const element = ref.current;
    if (!element || typeof IntersectionObserver === 'undefined') {
      setNear(true);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) {
          setNear(true);
          observer.disconnect();
        }
      },
      { rootMargin: `${margin}px` },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, margin, near]);
  return near;
}
