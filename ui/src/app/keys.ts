// The main window's keyboard shortcuts, as a function from a key press and the shell's state to
// what should happen (or nothing, and then the key is left alone).
import { screens, sectionsOfApp, tabsOfSection, sectionOf, type AppSection, type Route } from '../lib/routes';
import { isTextField } from './menus/model';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export interface KeyState {
  route: Route;
  /** The open app when the route is an app route and the app is there. */
  openApp: { hasFolder: boolean; isGame: boolean } | null;
  /** Palette or welcome guide open. */
  overlay: boolean;
  /** A transient menu or a dialog is on the page. */
  menuOrDialog: boolean;
  focus: Element | null;
}

export type KeyAction =
  | { kind: 'palette' }
  | { kind: 'step'; direction: 1 | -1 }
  | { kind: 'go'; route: Route };

/** The elements that keep the shortcuts (other than Mod+K) quiet while they are open. */
export const BLOCKING = '.ds-menu:not(.pinned), .ds-dialog';

function sectionRoute(state: KeyState, pick: (sections: AppSection[]) => AppSection | undefined): Route | null {
  if (state.route.screen !== 'app' || !state.openApp) return null;
  const { hasFolder, isGame } = state.openApp;
  const section = pick(sectionsOfApp(hasFolder, isGame));
  if (!section) return null;
  const tab = tabsOfSection(section, hasFolder, isGame)[0];
  return tab ? { screen: 'app', appId: state.route.appId, tab } : null;
}

export function keyAction(e: KeyPress, state: KeyState): KeyAction | null {
  const mod = e.ctrlKey || e.metaKey;
  if (mod && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'k') return { kind: 'palette' };
  if (state.overlay || state.menuOrDialog) return null;
  const inField = isTextField(state.focus);
  if (e.altKey && !mod && !e.shiftKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
    return inField ? null : { kind: 'step', direction: e.key === 'ArrowDown' ? 1 : -1 };
  }
  if (mod && !e.shiftKey && !e.altKey && /^[1-6]$/.test(e.key)) {
    return { kind: 'go', route: { screen: screens[Number(e.key) - 1].screen } as Route };
  }
  if (!mod && !e.altKey && !e.shiftKey && /^[1-9]$/.test(e.key)) {
    if (inField) return null;
    const route = sectionRoute(state, (sections) => sections[Number(e.key) - 1]);
    return route ? { kind: 'go', route } : null;
  }
  const back = (e.shiftKey && e.key === '[') || e.key === '{';
  const ahead = (e.shiftKey && e.key === ']') || e.key === '}';
  if (mod && !e.altKey && (back || ahead)) {
    const current = state.route.screen === 'app' ? sectionOf(state.route.tab) : null;
    const route = sectionRoute(state, (sections) => {
      if (sections.length === 0) return undefined;
      const at = current ? sections.indexOf(current) : -1;
      const step = ahead ? 1 : -1;
      const from = at < 0 ? (ahead ? -1 : 0) : at;
      return sections[(from + step + sections.length) % sections.length];
    });
    return route ? { kind: 'go', route } : null;
  }
  return null;
}
