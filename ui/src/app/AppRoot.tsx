// The top of the main page: owns the preferences and the language, and mounts the data layer
// (which also feeds the tray, the card and the notifications), the menu host and the frame.
// The frame is keyed by the language, so a new language starts it afresh on the Portfolio.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'react';
import { hasLanguage, loadLanguage, loadScreenTexts, setLanguage } from '../lib/i18n';
import { PrefsContext, applyPrefs, browserLanguage, loadPrefs, resolveLanguage, savePrefs, type UiPrefs } from '../lib/prefs';
import { AppShell } from './AppShell';
import { ContextMenuHost } from './menus/ContextMenuHost';
import { DataProvider } from './provisional-data';

/** Whether the page looks dark now: chosen, or following a dark system. */
export function looksDark(prefs: UiPrefs): boolean {
  if (prefs.theme === 'dark') return true;
  if (prefs.theme !== 'system') return false;
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}

/** Runs `work` in the first idle moment after the next frame; the result cancels it. */
function afterFirstFrame(work: () => void): () => void {
  let idle: number | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    if (typeof window.requestIdleCallback === 'function') idle = window.requestIdleCallback(work, { timeout: 1000 });
    else timer = setTimeout(work, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (idle !== undefined) window.cancelIdleCallback(idle);
    if (timer !== undefined) clearTimeout(timer);
  };
}

export function AppRoot() {
  const [prefs, setPrefs] = useState<UiPrefs>(loadPrefs);
  const wanted = resolveLanguage(prefs.lang, browserLanguage());
  // A language chosen now shows once its texts are here; until then the page stays as it was.
  const shown = useRef(wanted);
  if (hasLanguage(wanted)) shown.current = wanted;
  const language = shown.current;
  const [, textsArrived] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!hasLanguage(wanted)) loadLanguage(wanted).then(() => textsArrived(), () => {});
  }, [wanted]);
  setLanguage(language);

  useLayoutEffect(() => applyPrefs(prefs, document.documentElement, browserLanguage()), [prefs]);
  useEffect(() => {
    document.documentElement.setAttribute('data-booted', '1');
  }, []);
  // The later screens' texts and the palette come once the first frame is up and the page is
  // idle, so that the first of those screens opened, or the first Mod+K, does not wait for them.
  useEffect(
    () =>
      afterFirstFrame(() => {
        loadScreenTexts().catch(() => {});
        import('./palette/ShellPalette').catch(() => {});
      }),
    [],
  );
  // Another window of the program changed the preferences.
  useEffect(() => {
    const listener = () => setPrefs(loadPrefs());
    window.addEventListener('storage', listener);
    return () => window.removeEventListener('storage', listener);
  }, []);

  const update = useCallback((next: UiPrefs) => {
    setPrefs(next);
    savePrefs(next);
  }, []);
  const value = useMemo(() => ({ prefs, update }), [prefs, update]);
  const onTheme = useCallback(() => update({ ...prefs, theme: looksDark(prefs) ? 'light' : 'dark' }), [prefs, update]);

  return (
    <PrefsContext.Provider value={value}>
      <DataProvider>
        <ContextMenuHost>
          <AppShell key={language} onTheme={onTheme} />
        </ContextMenuHost>
      </DataProvider>
    </PrefsContext.Provider>
  );
}
