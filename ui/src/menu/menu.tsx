import { createRoot } from 'react-dom/client';
import { AppWindow, X } from '@phosphor-icons/react';
import '../styles/style.css';

function Menu() {
  return (
    <div className="tm-menu">
      <AppWindow aria-hidden="true" />
      <X aria-hidden="true" />
    </div>
  );
}

const root = document.getElementById('menu');
if (root) createRoot(root).render(<Menu />);
