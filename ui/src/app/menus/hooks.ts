// How components bind their menus: right-click on an element, a text field with extra items,
// and (from the design system) a button that opens its menu below itself.
import { useContext, type MouseEvent } from 'react';
import { MenuHostContext, useMenuKeys, type MenuItem } from '../../ds/menu-button';
import { isTextField } from './model';
import { textFieldMenu } from './text-field';

export { useMenuButton, useMenuKeys } from '../../ds/menu-button';

/** The marks a contextmenu event carries: handled by a binding, made from the keyboard. */
export interface MarkedEvent extends Event {
  __twMenu?: boolean;
  __twKey?: boolean;
}

function hasSelection(): boolean {
  return (document.getSelection()?.toString() ?? '').trim() !== '';
}

/** Binds a builder to an element's right-click (and Shift+F10 on it). */
export function useContextMenu() {
  const open = useContext(MenuHostContext);
  const keys = useMenuKeys();
  return (build: () => MenuItem[], name?: string) => {
    const key = keys.key(name);
    keys.register(key, build);
    return {
      onContextMenu: (event: MouseEvent<HTMLElement>) => {
        const native = event.nativeEvent as MarkedEvent;
        if (native.__twMenu) return;
        // Fields and selected text get the host's own menus.
        if (isTextField(event.target) || hasSelection()) return;
        event.preventDefault();
        native.__twMenu = true;
        open?.(event.clientX, event.clientY, build(), {
          from: event.currentTarget,
          keyboard: !!native.__twKey,
          source: key,
        });
      },
    };
  };
}

/** A text field's menu with extra items after the standard ones. */
export function useTextFieldMenu() {
  const open = useContext(MenuHostContext);
  return (build: () => MenuItem[]) => ({
    onContextMenu: (event: MouseEvent<HTMLElement>) => {
      const native = event.nativeEvent as MarkedEvent;
      event.preventDefault();
      native.__twMenu = true;
      const field = event.currentTarget;
      open?.(event.clientX, event.clientY, [...textFieldMenu(field), 'sep', ...build()], {
        from: field,
        keyboard: !!native.__twKey,
      });
    },
  });
}
