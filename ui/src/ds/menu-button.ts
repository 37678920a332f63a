// The piece of the context-menu system that buttons use: a menu that opens below its button.
// The menu host near the page's root provides `MenuHostContext`; without one a menu button does
// nothing.
import { createContext, useContext, type MouseEvent } from 'react';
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
export type MenuItem = MenuEntry | 'sep' | null | false | undefined;

export interface MenuOpenOptions {
  from?: Element | null;
  keyboard?: boolean;
  source?: string | null;
}

export type OpenMenu = (x: number, y: number, items: MenuItem[], options?: MenuOpenOptions) => void;

export const MenuHostContext = createContext<OpenMenu | null>(null);

/** Binds a menu builder to a button: the props `aria-haspopup` and `onClick`. */
export function useMenuButton() {
  const open = useContext(MenuHostContext);
  return (build: () => MenuItem[], key?: string) => ({
    'aria-haspopup': 'menu' as const,
    onClick: (event: MouseEvent<HTMLElement>) => {
      if (!open) return;
      const button = event.currentTarget;
      const box = button.getBoundingClientRect();
      open(Math.round(box.left), Math.round(box.bottom + 4), build(), {
        from: button,
        // A click made with the keyboard has no click count.
        keyboard: event.detail === 0,
        source: key ?? null,
      });
    },
  });
}
