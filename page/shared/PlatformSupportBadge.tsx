import type { CSSProperties } from 'react';
import { HoverTooltip } from './HoverTooltip';
import {
  FULL_SUPPORT_FEATURES,
  currentLimitations,
  detectPlatform,
  platformDisplayName,
  type Platform,
} from './platform';

const button: CSSProperties = {
  width: 'var(--icon-btn)',
  height: 'var(--icon-btn)',
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: 'none',
  border: 'none',
  cursor: 'default',
};

const icon: CSSProperties = { width: 'var(--icon-svg)', height: 'var(--icon-svg)' };
const heading: CSSProperties = { color: 'var(--theme-accent)', fontWeight: 600, marginBottom: 4 };

function CheckCircle() {
  return (
    <svg viewBox="0 0 24 24" style={{ ...icon, fill: 'var(--theme-success)' }} aria-hidden="true" data-icon="check">
      <path
        fillRule="evenodd"
        d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm4.7 7.7-5.6 5.6a1 1 0 0 1-1.4 0l-2.4-2.4 1.4-1.4 1.7 1.7 4.9-4.9z"
      />
    </svg>
  );
}

function WarningTriangle() {
  return (
    <svg viewBox="0 0 24 24" style={{ ...icon, fill: 'var(--theme-warning)' }} aria-hidden="true" data-icon="warning">
      <path
        fillRule="evenodd"
        d="M10.3 3.3a2 2 0 0 1 3.4 0l8 14A2 2 0 0 1 20 20.3H4a2 2 0 0 1-1.7-3zM11 9v5h2V9zm0 6.5v2h2v-2z"
      />
    </svg>
  );
}

export interface PlatformSupportBadgeProps {
  // For tests and previews; the badge reads the running platform otherwise.
  platform?: Platform;
  // The capabilities named a Wayland session.
  waylandSession?: boolean;
}

// A header icon that tells whether every feature works here; the details are in its tooltip.
export function PlatformSupportBadge({
  platform = detectPlatform(),
  waylandSession = false,
}: PlatformSupportBadgeProps) {
  const limits = currentLimitations(platform, waylandSession);
  const name = platformDisplayName(platform);
  const content =
    limits.length === 0 ? (
      <span style={{ display: 'block' }}>
        <span style={{ ...heading, display: 'block' }}>All features on {name}:</span>
        {FULL_SUPPORT_FEATURES.map((f) => (
          <span key={f.label} style={{ display: 'block' }}>
            <span style={{ color: 'var(--theme-success)' }}>{f.label}</span>: {f.description}
          </span>
        ))}
      </span>
    ) : (
      <span style={{ display: 'block' }}>
        <span style={{ ...heading, display: 'block' }}>Partial features on {name}:</span>
        {limits.map((l) => (
          <span key={l.label} style={{ display: 'block', marginBottom: 2 }}>
            <span style={{ color: 'var(--theme-warning)' }}>{l.label}</span>: {l.reason}
          </span>
        ))}
        <span
          style={{
            display: 'block',
            borderTop: '1px solid var(--theme-border)',
            marginTop: 6,
            paddingTop: 6,
            color: 'var(--theme-success)',
          }}
        >
          ✓ Use Windows for full support
        </span>
      </span>
    );
  return (
    <HoverTooltip content={content}>
      <button type="button" style={button} aria-label="Platform feature support">
        {limits.length === 0 ? <CheckCircle /> : <WarningTriangle />}
      </button>
    </HoverTooltip>
  );
}
