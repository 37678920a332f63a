// Test builds only: the screens of this area on a page of their own (index.html#screen=…), so
// end-to-end tests can drive them before the app shell mounts them.
import { useState } from 'react';
import { defaultUiSettings, type UiSettings } from '../data/normalize';
import { setLanguage, translate } from '../lib/i18n';
import { applyPrefs, browserLanguage, loadPrefs, resolveLanguage } from '../lib/prefs';
import DependenciesScreen from './dependencies/DependenciesScreen';
import { LocalToolsStep } from './dependencies/LocalToolsStep';
import { UpdatesSection } from './settings/UpdatesCard';

function UpdatesPage() {
  const [settings, setSettings] = useState<UiSettings>(() => ({ ...defaultUiSettings(), channel: 'stable' }));
  return <UpdatesSection settings={settings} updateSettings={(next) => setSettings(next)} version="0.8.77" />;
}

function ToolsStepPage() {
  const [busy, setBusy] = useState(false);
  const run = async (_key: string, work: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };
  return <LocalToolsStep heading={<h2 className="section-h">{translate('wz.toolsTitle')}</h2>} busy={busy} run={run} />;
}

export function TestScreen({ name }: { name: string }) {
  const prefs = loadPrefs();
  setLanguage(resolveLanguage(prefs.lang, browserLanguage()));
  applyPrefs(prefs, document.documentElement, browserLanguage());
  return (
    <main id="content" className="app-screen" data-test-screen={name}>
      {name === 'dependencies' && <DependenciesScreen />}
      {name === 'updates' && <UpdatesPage />}
      {name === 'tools-step' && <ToolsStepPage />}
    </main>
  );
}
