// card.html: the status card window's page.
import { createRoot } from 'react-dom/client';
import { applyPrefs, browserLanguage, loadPrefs, resolveLanguage } from '../lib/prefs';
import { cardHost, insideShell } from '../lib/card-api';
import { narrowFontLists } from '../lib/fonts';
import { CardPage, type CardBridge } from './CardPage';
import type { CardLanguage } from './texts';
import '../styles/style.css';

// Outside the window shell (a plain browser while designing the card): a fixed sample.
function developmentBridge(): CardBridge {
  const query = new URLSearchParams(location.search);
  return {
    get: () => import('./sample').then((m) => m.sampleSnapshot(query.has('empty'), query.has('busy'))),
    onSnapshot: () => () => {},
    onShown: () => () => {},
    action: (name, arg) => {
      console.info('card action', name, arg ?? null);
      return Promise.resolve();
    },
  };
}

const bridge: CardBridge = insideShell() ? cardHost : developmentBridge();
const element = document.getElementById('card');

function currentLanguage(): CardLanguage {
  const prefs = loadPrefs();
  applyPrefs(prefs, document.documentElement, browserLanguage());
  return resolveLanguage(prefs.lang, browserLanguage());
}

if (element) {
  narrowFontLists();
  const root = createRoot(element);
  let language = currentLanguage();
  const render = () => root.render(<CardPage key={language} lang={language} bridge={bridge} />);
  render();
  document.body.classList.add('tc-in');
  const follow = () => {
    const next = currentLanguage();
    if (next !== language) {
      language = next;
      render();
    }
  };
  window.addEventListener('storage', follow);
  bridge.onShown(() => {
    follow();
    // The entrance again on every showing.
    document.body.classList.remove('tc-in');
    void document.body.offsetWidth;
    document.body.classList.add('tc-in');
  });
}
