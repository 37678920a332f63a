// Positions of floating elements (menus, panels) at arbitrary pixels. The pages may not carry
// inline style attributes, so each element gets a `data-place` key and one rule of the page's
// own stylesheet, changed through the style object model, sets its left and top.
import { ownSheet } from '../../lib/own-sheet';

const rules = new Map<string, CSSStyleRule>();
let counter = 0;

/** A fresh key for `data-place`. */
export function newPlaceKey(): string {
  counter += 1;
  return `p${counter}`;
}

function ruleFor(key: string): CSSStyleRule | null {
  const sheet = ownSheet();
  if (!sheet) return null;
  let rule = rules.get(key);
  if (!rule || rule.parentStyleSheet !== sheet) {
    try {
      const index = sheet.insertRule(`[data-place="${key}"]{}`, sheet.cssRules.length);
      rule = sheet.cssRules[index] as CSSStyleRule;
    } catch {
      return null;
    }
    rules.set(key, rule);
  }
  return rule;
}

/** Puts the element with `data-place` = key at left and top (CSS pixels). */
export function setPlace(key: string, left: number, top: number): void {
  const rule = ruleFor(key);
  if (!rule) return;
  rule.style.setProperty('left', `${Math.round(left)}px`);
  rule.style.setProperty('top', `${Math.round(top)}px`);
}

/** Gives the element with `data-place` = key a height (CSS pixels), e.g. a list's spacer. */
export function setPlaceHeight(key: string, height: number): void {
  ruleFor(key)?.style.setProperty('height', `${Math.max(0, Math.round(height))}px`);
}

/** Drops the key's rule when its element goes. */
export function dropPlace(key: string): void {
  const rule = rules.get(key);
  rules.delete(key);
  const sheet = rule?.parentStyleSheet;
  if (!rule || !sheet) return;
  const index = Array.from(sheet.cssRules).indexOf(rule);
  if (index >= 0) sheet.deleteRule(index);
}
