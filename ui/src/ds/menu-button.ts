// The piece of the context-menu system that buttons use: a menu that opens below its button.
// The menu host near the page's root provides `MenuHostContext` and the builder registry;
// without a host a menu button does nothing.
import { createContext, useContext, useId, useLayoutEffect, useRef, type MouseEvent } from 'react';
import type { IconName } from './icons';

export interface MenuEntry {
  label: string;
  icon?: IconName;
  shortcut?: string;
  /** True, or the reason shown as the item's tooltip. */
  disabled?: boolean | string;
  checked?: boolean;
  danger?: boolean;
  submenu?: MenuItem[];
  onSelect?: () => void;
}

/** One entry of a menu list: an item, a separator, or an empty value that is dropped. */
export type MenuItem = MenuEntry | 'sep' | '' | 0 | null | false | undefined;

export interface MenuOpenOptions {
  from?: Element | null;
  keyboard?: boolean;
  source?: string | null;
}

export type OpenMenu = (x: number, y: number, items: MenuItem[], options?: MenuOpenOptions) => void;

export const MenuHostContext = createContext<OpenMenu | null>(null);

/** Where components register their menu builders, so that pinned menus show live items. */
export interface BuilderRegistry {
  set(key: string, builder: () => MenuItem[]): void;
  retain(owner: string, keep?: ReadonlySet<string>): void;
}

export const MenuRegistryContext = createContext<BuilderRegistry | null>(null);

/**
 * The per-component key allocator of the menu hooks: `key(name?)` answers the component's id,
 * "#" and the name or else a counter that restarts at every render; `register` keeps a builder
 * for that key. Builders are registered after each commit, keys not used in the last render are
 * dropped, and all of them go when the component unmounts.
 */
export function useMenuKeys() {
  const registry = useContext(MenuRegistryContext);
  const owner = useId();
  const used = useRef(new Map<string, () => MenuItem[]>());
  const counter = useRef(0);
  used.current = new Map();
  counter.current = 0;

  useLayoutEffect(() => {
    if (!registry) return;
    return () => registry.retain(owner);
  }, [registry, owner]);
  useLayoutEffect(() => {
    if (!registry) return;
    for (const [key, builder] of used.current) registry.set(key, builder);
    registry.retain(owner, new Set(used.current.keys()));
  });

  return {
    key(name?: string): string {
      const key = `${owner}#${name ?? counter.current++}`;
      if (!used.current.has(key)) used.current.set(key, () => []);
      return key;
    },
    register(key: string, builder: () => MenuItem[]): void {
      used.current.set(key, builder);
    },
  };
}

/** Binds a menu builder to a button: the props `aria-haspopup` and `onClick`. */
export function useMenuButton() {
  const open = useContext(MenuHostContext);
  const keys = useMenuKeys();
  return (build: () => MenuItem[], name?: string) => {
    const key = keys.key(name);
    keys.register(key, build);
    return {
      'aria-haspopup': 'menu' as const,
      onClick: (event: MouseEvent<HTMLElement>) => {
        if (!open) return;
        const button = event.currentTarget;
        const box = button.getBoundingClientRect();
        open(Math.round(box.left), Math.round(box.bottom + 4), build(), {
          from: button,
          // A click made with the keyboard has no click count.
          keyboard: event.detail === 0,
          source: key,
        });
      },
    };
  };
}
