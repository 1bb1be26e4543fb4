import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { commands, currentWindow, errorText, getVersion } from './core';
import { AppMark, PlatformSupportBadge, UpdateBanner } from './shared';
import { DEFAULT_CODING_THEME, DEFAULT_DESIGN_THEME } from './theme';
import './theme/index.css';

// A minimal page until the application shell takes over: it starts, reports and reveals.
function Placeholder() {
  const [status, setStatus] = useState('Starting…');
  const [appVersion, setAppVersion] = useState('');
  const [latestVersion, setLatestVersion] = useState('');
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    let cancelled = false;
    getVersion().then((v) => !cancelled && setAppVersion(v), () => {});
    commands.checkLatestVersion().then((v) => !cancelled && setLatestVersion(v.trim()), () => {});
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
    <div style={{ position: 'relative', height: '100%' }}>
      <header
        style={{
          height: 'var(--header-height)', display: 'flex', alignItems: 'center', gap: 8, padding: '0 10px',
          background: 'var(--bg-secondary-effective)', borderBottom: '1px solid var(--theme-border)',
        }}
      >
        <AppMark size="var(--icon-svg)" />
        <span style={{ fontSize: 'var(--fs-md)', fontWeight: 600, flex: 1 }}>Tindrel</span>
        <PlatformSupportBadge />
      </header>
      <UpdateBanner
        appVersion={appVersion}
        latestVersion={latestVersion}
        dismissed={dismissed}
        onDismiss={() => setDismissed(true)}
      />
      <main style={{ padding: '16px 20px' }}>
        <p id="status" style={{ fontSize: 'var(--fs-base)', color: 'var(--theme-text-secondary)' }}>
          {status}
        </p>
      </main>
    </div>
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
