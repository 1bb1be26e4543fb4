import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { commands, currentWindow, errorText } from './core';
import './style.css';

// A minimal page until the application shell takes over: it starts, reports and reveals.
function Placeholder() {
  const [status, setStatus] = useState('Starting…');

  useEffect(() => {
    let cancelled = false;
    (async () => {
      try {
        const screenshotMode = await commands.getScreenshotMode();
        if (!cancelled) setStatus(screenshotMode ? 'Ready (screenshot mode)' : 'Ready');
      } catch (e) {
        if (!cancelled) setStatus(`Start-up failed: ${errorText(e)}`);
      }
      try {
        await currentWindow.show();
      } catch {
        // The core shows the window itself a few seconds after start.
      }
      document.documentElement.classList.add('revealed');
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
    <Placeholder />
  </StrictMode>,
);
