// Helpers for the component tests: jsdom lays nothing out, so sizes are given by hand.
import { vi } from 'vitest';

/** Makes every element report the given box; returns the spy to restore. */
export function fakeBoxes(width: number, height: number, left = 0, top = 0) {
  return vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(
    () =>
      ({
        width,
        height,
        left,
        top,
        right: left + width,
        bottom: top + height,
        x: left,
        y: top,
        toJSON: () => ({}),
      }) as DOMRect,
  );
}
