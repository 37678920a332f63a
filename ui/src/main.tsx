import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot';
import { ErrorBoundary, installCrashHandlers, reportCrash } from './lib/crash';
import { narrowFontLists } from './lib/fonts';
import { hasLanguage, loadLanguage, loadScreenTexts } from './lib/i18n';
import { browserLanguage, loadPrefs, resolveLanguage } from './lib/prefs';
import './styles/style.css';

// Before the React root exists, so that nothing the app does at start goes unreported.
installCrashHandlers();
// Before anything is laid out: the first layout is the one that looks up every font.
narrowFontLists();

function start(root: HTMLElement) {
  const reactRoot = createRoot(root, {
    onUncaughtError(error, errorInfo) {
      const info = reportCrash('react (uncaught)', error, errorInfo.componentStack);
      // The tree is gone: boot.js shows its panel in the empty window.
      window.__tidewardenBlank?.(info.message, info.detail);
    },
    onRecoverableError(error, errorInfo) {
      reportCrash('react (recovered)', error, errorInfo.componentStack, 'warn');
    },
  });
  // Test builds show the design components' gallery at #gallery; release builds leave it out.
  // These mounts show later screens' parts alone, so they bring those screens' texts first.
  if (__TEST_HOOKS__ && location.hash === '#gallery') {
    void Promise.all([import('./ds/gallery'), loadScreenTexts()]).then(([{ Gallery }]) => {
      reactRoot.render(<Gallery />);
      requestAnimationFrame(() => document.documentElement.setAttribute('data-booted', '1'));
    });
  } else if (__TEST_HOOKS__ && location.hash.startsWith('#ai-fix=')) {
    // Test builds: the "Fix with AI" control alone, against the real host.
    const projectId = decodeURIComponent(location.hash.slice('#ai-fix='.length));
    void Promise.all([import('./screens/checks/AiFixDemo'), loadScreenTexts()]).then(([{ AiFixDemo }]) => {
      reactRoot.render(<AiFixDemo projectId={projectId} />);
      requestAnimationFrame(() => document.documentElement.setAttribute('data-booted', '1'));
    });
  } else if (__TEST_HOOKS__ && location.hash.startsWith('#screen=')) {
    void Promise.all([import('./screens/test-mounts'), loadScreenTexts()]).then(([{ TestScreen }]) => {
      reactRoot.render(<TestScreen name={location.hash.slice(8)} />);
      requestAnimationFrame(() => document.documentElement.setAttribute('data-booted', '1'));
    });
  } else {
    reactRoot.render(
      <StrictMode>
        <ErrorBoundary where="app" full>
          <AppRoot />
        </ErrorBoundary>
      </StrictMode>,
    );
  }
}

const root = document.getElementById('root');
if (root) {
  // A page shown in Turkish draws its first frame in Turkish: its texts come first.
  const language = resolveLanguage(loadPrefs().lang, browserLanguage());
  if (hasLanguage(language)) start(root);
  else void loadLanguage(language).catch(() => {}).finally(() => start(root));
}
