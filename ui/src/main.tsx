import { createRoot } from 'react-dom/client';
import { useEffect, useState } from 'react';
import { X } from '@phosphor-icons/react';
import { insideShell } from './lib/card-api';
import { ErrorBoundary, installCrashHandlers, reportCrash } from './lib/crash';
import { followHostRoutes } from './lib/host-api';
import type { Route } from './lib/routes';
import './styles/style.css';
import logoMark from './assets/logo-mark.png';

function App() {
  const [route, setRoute] = useState<Route>({ screen: 'portfolio' });
  // Routes from deep links and the tray arrive as host events.
  useEffect(() => followHostRoutes(setRoute, () => Promise.resolve()), []);
  return (
    <div className="app-frame" data-shell={insideShell() ? '1' : '0'}>
      <img className="logo-mark" src={logoMark} alt="" width={36} height={36} />
      <main className="app-screen" data-screen={route.screen} />
      <X className="sr" aria-hidden="true" />
    </div>
  );
}

// Before the React root exists, so that nothing the app does at start goes unreported.
installCrashHandlers();

const root = document.getElementById('root');
if (root) {
  createRoot(root, {
    onUncaughtError(error, errorInfo) {
      const info = reportCrash('react (uncaught)', error, errorInfo.componentStack);
      // The tree is gone: boot.js shows its panel in the empty window.
      window.__tidewardenBlank?.(info.message, info.detail);
    },
    onRecoverableError(error, errorInfo) {
      reportCrash('react (recovered)', error, errorInfo.componentStack, 'warn');
    },
  }).render(
    <ErrorBoundary where="app" full>
      <App />
    </ErrorBoundary>,
  );
  requestAnimationFrame(() => document.documentElement.setAttribute('data-booted', '1'));
}
