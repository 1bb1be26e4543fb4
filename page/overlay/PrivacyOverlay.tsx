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
        position: 'fixed',
        inset: 0,
        zIndex: 9999,
        background: '#000000',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        outline: 'none',
      }}
    >
      <div style={{ maxWidth: '32rem', padding: '0 1.5rem', textAlign: 'center' }}>
        <div role="img" aria-label="Shield icon" style={{ fontSize: '3.75rem' }}>
          🛡️
        </div>
        <h1 className="privacy-overlay-text" style={{ fontSize: '1.875rem', fontWeight: 700, margin: '0 0 1rem' }}>
          Privacy Mode Active
        </h1>
        <p
          className="privacy-overlay-text"
          style={{ fontSize: '1.25rem', margin: 0 }}
        >{`Press ${binding || 'Ctrl+Alt+P'} or Escape to toggle`}</p>
        <p
          className="privacy-overlay-note"
          style={{ fontSize: 'var(--fs-base)', marginTop: '0.75rem', marginBottom: 0 }}
        >
          Note: This overlay may not protect against all capture methods
        </p>
      </div>
    </div>
  );
}
