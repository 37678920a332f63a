// The room of the toast stack while a modal is open. The stylesheet places the stack (see its
// Toasts rules); toasts may never hide what the user works in, and no toast may be cut off:
// - a dialog or the welcome guide keeps its action row in the lower part of the window, so the
//   stack moves to the top edge (newest first) and ends above the highest action row shown
//   (`--toasts-max`);
// - the command palette has no action row but fills the middle of a narrow window, so the stack
//   keeps its place at the bottom and the palette ends above it (`--toasts-h`, the stack's height);
// - a stack taller than its room scrolls, with the newest toast in view.
import { ownSheet } from '../../lib/own-sheet';

export type ToastPlace = 'bottom' | 'top' | 'palette';

/** The stack's distance from the window's edge and its gap to a modal's box, in CSS pixels. */
export const EDGE = 20;
export const GAP = 12;

export function toastPlace(doc: Document = document): ToastPlace {
  if (doc.querySelector('.palette')) return 'palette';
  if (doc.querySelector('.ds-dialog, .wizard')) return 'top';
  return 'bottom';
}

/** How tall a stack at the top edge may grow: down to just above the highest action row shown; null when none shows. */
export function topRoom(doc: Document = document): number | null {
  const tops = [...doc.querySelectorAll('.ds-dialog-f, .wz-foot')]
    .map((row) => row.getBoundingClientRect())
    .filter((r) => r.height > 0)
    .map((r) => r.top);
  return tops.length ? Math.max(0, Math.floor(Math.min(...tops) - EDGE - GAP)) : null;
}

// One rule of the page's own stylesheet carries the figures (the pages may not carry inline
// styles): `--toasts-h`, the stack's height, and `--toasts-max`, its room at the top edge.
let rule: CSSStyleRule | null = null;

function roomRule(): CSSStyleRule | null {
  const sheet = ownSheet();
  if (!sheet) return null;
  if (!rule || rule.parentStyleSheet !== sheet) {
    try {
      rule = sheet.cssRules[sheet.insertRule(':root{}', sheet.cssRules.length)] as CSSStyleRule;
    } catch {
      rule = null;
    }
  }
  return rule;
}

function setFigure(name: string, px: number | null): void {
  const style = (px === null ? rule : roomRule())?.style;
  if (!style) return;
  const value = px === null ? '' : `${Math.max(0, Math.round(px))}px`;
  if (style.getPropertyValue(name) === value) return;
  if (px === null) style.removeProperty(name);
  else style.setProperty(name, value);
}

/** Publishes the stack's height and its room at the top edge; null takes a figure away. */
export function publishToastRoom(height: number | null, max: number | null): void {
  setFigure('--toasts-h', height);
  setFigure('--toasts-max', max);
}
