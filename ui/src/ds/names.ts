// Small text helpers shared by the marks, badges and menus.

/** Up to two letters that stand for a name: "my_cool-game" gives "MC", "Tide" gives "TI". */
export function initials(name: unknown): string {
  const text = typeof name === 'string' ? name.trim() : '';
  const parts = text.split(/[\s_-]+/u).filter((part) => part !== '');
  if (parts.length === 0) return '?';
  // Code points, so that a letter outside the basic plane is never cut in half.
  const letters =
    parts.length >= 2
      ? [...parts[0]][0] + [...parts[1]][0]
      : [...parts[0]].slice(0, 2).join('');
  return letters.toUpperCase();
}

/** A stable hue (0 to 359) for a name, used where an app has no icon colour of its own. */
export function nameHue(name: unknown): number {
  const text = typeof name === 'string' ? name : '';
  let hash = 0;
  for (const char of text) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  return hash % 360;
}

/** The label of the platform's command key. */
export function commandKeyText(): string {
  const platform = typeof navigator === 'undefined' ? '' : navigator.platform ?? '';
  return /Mac|iPhone|iPad/.test(platform) ? '⌘' : 'Ctrl';
}

export type Store = 'ios' | 'android';

export function storeName(store: unknown): string {
  return store === 'ios' ? 'App Store' : 'Google Play';
}
