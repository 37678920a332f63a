import { createRoot } from 'react-dom/client';
import { X } from '@phosphor-icons/react';
import { insideShell } from './lib/card-api';
import './styles/style.css';
import logoMark from './assets/logo-mark.png';

function App() {
  return (
    <div className="app-frame" data-shell={insideShell() ? '1' : '0'}>
      <img className="logo-mark" src={logoMark} alt="" width={36} height={36} />
      <X className="sr" aria-hidden="true" />
    </div>
  );
}

const root = document.getElementById('root');
if (root) {
  // Test builds show the design components' gallery at #gallery; release builds leave it out.
  if (__TEST_HOOKS__ && location.hash === '#gallery') {
    void import('./ds/gallery').then(({ Gallery }) => createRoot(root).render(<Gallery />));
  } else {
    createRoot(root).render(<App />);
  }
  requestAnimationFrame(() => document.documentElement.setAttribute('data-booted', '1'));
}
