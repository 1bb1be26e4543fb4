import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { commands, currentWindow, errorText } from './core';
import { DEFAULT_CODING_THEME, DEFAULT_DESIGN_THEME } from './theme';
import './theme/index.css';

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
      document.documentElement.style.opacity = '1';
    })();
    return () => {
      cancelled = true;
    };
  }, []);

  return (
    <main style={{ padding: '16px 20px', background: 'var(--bg-secondary-effective)', height: '100%' }}>
      <h1 style={{ fontSize: 'var(--fs-2xl)', color: 'var(--theme-accent)', marginBottom: 8 }}>Tindrel</h1>
      <p id="status" style={{ fontSize: 'var(--fs-base)', color: 'var(--theme-text-secondary)' }}>
        {status}
      </p>
    </main>
  );
}

const root = document.documentElement;
if (!root.hasAttribute('data-theme')) {
  const light = window.matchMedia?.('(prefers-color-scheme: light)').matches;
  root.setAttribute('data-theme', light ? DEFAULT_DESIGN_THEME : DEFAULT_CODING_THEME);
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
