// tray-menu.html: the page of every tray menu panel window.
import { createRoot } from 'react-dom/client';
import { applyPrefs, browserLanguage, loadPrefs, resolveLanguage } from '../lib/prefs';
import { narrowFontLists } from '../lib/fonts';
import { MenuPanelApp } from './MenuPanel';
import type { MenuLanguage } from './logic';
import '../styles/style.css';

function currentLanguage(): MenuLanguage {
  const prefs = loadPrefs();
  applyPrefs(prefs, document.documentElement, browserLanguage());
  return resolveLanguage(prefs.lang, browserLanguage());
}

const element = document.getElementById('menu');
if (element) {
  narrowFontLists();
  const root = createRoot(element);
  let language = currentLanguage();
  const render = () => root.render(<MenuPanelApp key={language} lang={language} />);
  render();
  window.addEventListener('storage', () => {
    const next = currentLanguage();
    if (next !== language) {
      language = next;
      render();
    }
  });
}
