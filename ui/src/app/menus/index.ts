// The context-menu system of the main page.
export { ContextMenu } from './ContextMenu';
export { ContextMenuHost, MenuOutsideWatcher, PinnedMenuPanel, menuRegistry } from './ContextMenuHost';
export { useContextMenu, useMenuButton, useMenuKeys, useTextFieldMenu } from './hooks';
export {
  cascadePosition,
  clampPanel,
  isTextField,
  MenuBuilderRegistry,
  menuAtPath,
  nextSelectable,
  normalizeMenuItems,
  placeAtPoint,
  placeSubmenu,
  typeAheadMatch,
} from './model';
export type { Item, MenuItem } from './model';
export { copyText, textFieldMenu } from './text-field';
