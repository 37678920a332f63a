// The top of the main page: owns the preferences and the language, and mounts the frame.
import { useEffect, useLayoutEffect, useMemo, useState } from 'react';
import { setLanguage, translate } from '../lib/i18n';
import { insideShell } from '../lib/card-api';
import { followHostRoutes } from '../lib/host-api';
import { PrefsContext, applyPrefs, browserLanguage, loadPrefs, resolveLanguage, savePrefs, type UiPrefs } from '../lib/prefs';
import type { Route } from '../lib/routes';
import logoMark from '../assets/logo-mark.png';
import { TrayWithoutData } from '../data/tray-mount';

// The frame every screen shares; the screens themselves come with their subsystems.
function AppShell() {
  const [route, setRoute] = useState<Route>({ screen: 'portfolio' });
  // Routes from deep links and the tray arrive as host events.
  useEffect(() => followHostRoutes(setRoute, () => Promise.resolve()), []);
  return (
    <div className="app-frame" data-shell={insideShell() ? '1' : '0'}>
      <a className="skip-link" href="#content">
        {translate('a11y.skip')}
      </a>
      <img className="logo-mark" src={logoMark} alt="" width={36} height={36} />
      <main id="content" className="app-screen" data-screen={route.screen} />
      {insideShell() ? <TrayWithoutData /> : null}
    </div>
  );
}

export function AppRoot() {
  const [prefs, setPrefs] = useState<UiPrefs>(loadPrefs);
  const language = resolveLanguage(prefs.lang, browserLanguage());
  setLanguage(language);

  useLayoutEffect(() => applyPrefs(prefs, document.documentElement, browserLanguage()), [prefs]);
  useEffect(() => {
    document.documentElement.setAttribute('data-booted', '1');
  }, []);
  // Another window of the program changed the preferences.
  useEffect(() => {
    const listener = () => setPrefs(loadPrefs());
    window.addEventListener('storage', listener);
    return () => window.removeEventListener('storage', listener);
  }, []);

  const value = useMemo(
    () => ({
      prefs,
      update: (next: UiPrefs) => {
        setPrefs(next);
        savePrefs(next);
      },
    }),
    [prefs],
  );
  return (
    <PrefsContext.Provider value={value}>
      <AppShell key={language} />
    </PrefsContext.Provider>
  );
}
