// Tests of the workspace screens: a screen inside the data provider, the menu host, the
// preferences and a navigation that records where it went.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { ContextMenuHost } from '../app/menus/ContextMenuHost';
import { JumpClock } from '../data/fake-clock';
import { installFakeHost, type FakeHost, type Handler } from '../data/fake-host';
import { DataProvider, useData, type DataValue } from '../data/provider';
import { defaultPrefs, PrefsContext, type UiPrefs } from '../lib/prefs';
import { NavCtx, type Route } from '../lib/routes';

export interface Frame {
  host: FakeHost;
  data: () => DataValue;
  routes: Route[];
  prefs: UiPrefs[];
  welcome: number;
}

export function renderScreen(screen: ReactNode, handlers: Record<string, Handler> = {}): Frame {
  const host = installFakeHost({ projects_list: () => [], accounts_list: () => [], workspace_get: () => ({}), ...handlers });
  let data: DataValue | null = null;
  const frame: Frame = { host, data: () => data!, routes: [], prefs: [], welcome: 0 };
  function Probe() {
    data = useData();
    return null;
  }
  const prefs = { prefs: defaultPrefs(), update: (p: UiPrefs) => frame.prefs.push(p) };
  const nav = {
    route: { screen: 'portfolio' } as Route,
    go: (r: Route) => frame.routes.push(r),
    openPalette: () => undefined,
    openWelcome: () => {
      frame.welcome++;
    },
  };
  render(
    <PrefsContext.Provider value={prefs}>
      <NavCtx.Provider value={nav}>
        <DataProvider clock={new JumpClock()}>
          <ContextMenuHost>
            <Probe />
            {screen}
          </ContextMenuHost>
        </DataProvider>
      </NavCtx.Provider>
    </PrefsContext.Provider>,
  );
  return frame;
}
