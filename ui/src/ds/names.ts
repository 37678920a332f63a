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

/** A store as the UI draws and names it. */
export type Store = 'ios' | 'android';

/** A store as the sidecar, the workspace and the screens' reads name it. */
export type StoreKind = 'apple' | 'play';

/**
 * The one mapping from any store name the program meets to the UI's store: the sidecar's
 * "apple"/"play" and the UI's own "ios"/"android"; anything else is no store.
 */
export function storeOf(name: unknown): Store | null {
  if (name === 'ios' || name === 'apple') return 'ios';
  if (name === 'android' || name === 'play') return 'android';
  return null;
}

/** The UI's store of a sidecar store name. */
export function storeOfKind(kind: StoreKind): Store {
  return kind === 'apple' ? 'ios' : 'android';
}

/** The sidecar's name of a store. */
export function storeKindOf(store: Store): StoreKind {
  return store === 'ios' ? 'apple' : 'play';
}

export function storeName(store: Store): string {
  return store === 'ios' ? 'App Store' : 'Google Play';
}
