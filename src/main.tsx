import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke, showWindow } from './core/bridge';
import './style.css';

function App() {
  const [status, setStatus] = useState('Starting…');

  useEffect(() => {
    let cancelled = false;
    (async () => {
      try {
        const screenshotMode = await invoke<boolean>('get_screenshot_mode');
        if (!cancelled) setStatus(screenshotMode ? 'Ready (screenshot mode)' : 'Ready');
      } catch (e) {
        if (!cancelled) setStatus(`Start-up failed: ${(e as Error).message}`);
      }
      try {
        await showWindow();
      } catch {
        // The core shows the window itself a few seconds after start.
      }
      document.documentElement.classList.add('revealed');
      document.documentElement.style.opacity = '1';
    })();
    return () => {
      cancelled = true;
    };
  }, []);

  return (
    <main className="card">
      <h1>Tindrel</h1>
      <p id="status">{status}</p>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
