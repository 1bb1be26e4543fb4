import { useEffect, useRef } from 'react';

export function PrivacyOverlay({ binding, onToggle }: { binding: string; onToggle(): void }) {
  const layer = useRef<HTMLDivElement>(null);
  // Focused so that Escape reaches it without a click first.
  useEffect(() => layer.current?.focus(), []);
  return (
    <div
      ref={layer}
      className="privacy-overlay"
      role="dialog"
      aria-label="Privacy overlay active"
      aria-live="polite"
      tabIndex={0}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          onToggle();
        }
      }}
      style={{
        position: 'fixed', inset: 0, zIndex: 9999, background: '#000000', display: 'flex', alignItems: 'center',
        justifyContent: 'center', outline: 'none',
      }}
    >
      <div style={{ maxWidth: '32rem', padding: '0 1.5rem', textAlign: 'center' }}>
        <div role="img" aria-label="Shield icon" style={{ fontSize: '3.75rem' }}>🛡️</div>
        <h1 style={{ fontSize: '1.875rem', fontWeight: 700, color: 'var(--theme-text)', margin: '0 0 1rem' }}>Privacy Mode Active</h1>
        <p style={{ fontSize: '1.25rem', margin: 0, color: 'var(--theme-text)' }}>{`Press ${binding || 'Ctrl+Alt+P'} or Escape to toggle`}</p>
        <p style={{ fontSize: 'var(--fs-base)', color: 'var(--theme-text-secondary)', marginTop: '0.75rem', marginBottom: 0 }}>
          Note: This overlay may not protect against all capture methods
        </p>
      </div>
    </div>
  );
}
