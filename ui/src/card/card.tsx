import { createRoot } from 'react-dom/client';
import { useEffect, useState } from 'react';
import { AppWindow } from '@phosphor-icons/react';
import { insideShell, cardGet } from '../lib/card-api';
import '../styles/style.css';

function Card() {
  const [data, setData] = useState<unknown>(null);
  useEffect(() => {
    if (insideShell()) {
      cardGet().then(setData, () => setData(null));
    } else {
      import('./fixture').then((m) => setData(m.fixture));
    }
  }, []);
  return (
    <div className="tc-card" data-ready={data ? '1' : '0'}>
      <AppWindow aria-hidden="true" />
    </div>
  );
}

const root = document.getElementById('card');
if (root) createRoot(root).render(<Card />);
