// The screens of the content area, each loaded lazily the first time it is shown. A screen of
// another area plugs in by adding its loader to `screenLoaders`; until then its route shows an
// empty content area.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { loadScreenTexts } from '../lib/i18n';
import type { AppTab } from '../lib/routes';
import type { AppRecord } from './shell-data';

export interface ScreenProps {
  /** `app`: the open app and its tab. */
  app?: AppRecord;
  tab?: AppTab;
  /** `accounts`: the studio in focus; `settings`: the card to scroll to. */
  focus?: string;
  section?: string;
  onTheme?: () => void;
}

export type ScreenName = 'portfolio' | 'app' | 'apps' | 'accounts' | 'ignored' | 'dependencies' | 'settings';

type Loader = () => Promise<{ default: ComponentType<ScreenProps> }>;

/** A screen after the first one: it shows once its texts are here too. */
function withScreenTexts(load: Loader): Loader {
  return () => Promise.all([load(), loadScreenTexts()]).then(([screen]) => screen);
}

// Example: portfolio: () => import('../screens/portfolio/PortfolioScreen'),
export const screenLoaders: Partial<Record<ScreenName, Loader>> = {
  portfolio: () => import('../screens/portfolio/PortfolioScreen'),
  app: withScreenTexts(() => import('../screens/app/AppView')),
  settings: withScreenTexts(() => import('../screens/settings/SettingsScreen')),
  ignored: withScreenTexts(() => import('../screens/ignored/IgnoredScreen')),
  accounts: withScreenTexts(() => import('../screens/accounts/AccountsScreen')),
  apps: withScreenTexts(() => import('../screens/folders/FoldersScreen')),
  dependencies: withScreenTexts(() => import('../screens/dependencies/route')),
};

const loaded = new Map<ScreenName, LazyExoticComponent<ComponentType<ScreenProps>>>();

function screenComponent(name: ScreenName) {
  const load = screenLoaders[name];
  if (!load) return null;
  let component = loaded.get(name);
  if (!component) {
    component = lazy(load);
    loaded.set(name, component);
  }
  return component;
}

/** The screen of that name with its props, or nothing while the screen has not landed. */
export function ScreenView({ name, ...props }: ScreenProps & { name: ScreenName }) {
  const Screen = screenComponent(name);
  if (!Screen) return null;
  return (
    <Suspense fallback={null}>
      <Screen {...props} />
    </Suspense>
  );
}
