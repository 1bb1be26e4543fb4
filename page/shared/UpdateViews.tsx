import type { CSSProperties, MouseEvent } from 'react';
import { DOWNLOADS_URL, openDownloadsPage } from './links';
import { bareVersion, isNewerVersion, shouldShowUpdateBanner, shouldShowUpdateNotice } from './version';

export interface VersionProps {
  appVersion: string;
  latestVersion: string;
}

export const UPDATE_BANNER_HEIGHT = 28;

const link: CSSProperties = { color: 'var(--theme-accent)', textDecoration: 'underline', cursor: 'pointer' };

function DownloadLink() {
  const onClick = (e: MouseEvent) => {
    e.preventDefault();
    openDownloadsPage();
  };
  return (
    <a href={DOWNLOADS_URL} style={link} onClick={onClick}>
      Download
    </a>
  );
}

const banner: CSSProperties = {
  position: 'absolute',
  top: 'var(--header-height)',
  left: 0,
  right: 0,
  height: UPDATE_BANNER_HEIGHT,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'space-between',
  padding: '0 10px',
  fontFamily: 'var(--font-mono)',
  fontSize: 'var(--fs-xs)',
  color: 'var(--theme-text-secondary)',
  background: 'color-mix(in srgb, var(--theme-warning) 15%, var(--theme-bg-secondary))',
  borderBottom: '1px solid color-mix(in srgb, var(--theme-warning) 25%, transparent)',
  zIndex: 50,
};

export interface UpdateBannerProps extends VersionProps {
  dismissed: boolean;
  onDismiss: () => void;
}

// The notice under the shell's header; dismissed until the program restarts.
export function UpdateBanner({ appVersion, latestVersion, dismissed, onDismiss }: UpdateBannerProps) {
  if (!shouldShowUpdateBanner(appVersion, latestVersion, dismissed)) return null;
  return (
    <div role="status" style={banner}>
      <span>
        Update available: <b style={{ color: 'var(--theme-text)' }}>v{bareVersion(latestVersion)}</b> · <DownloadLink />
      </span>
      <button
        type="button"
        aria-label="Dismiss update notification"
        onClick={onDismiss}
        style={{ background: 'none', border: 'none', cursor: 'pointer', color: 'inherit', padding: '0 4px' }}
      >
        ✕
      </button>
    </div>
  );
}

const notice: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  gap: 6,
  padding: '6px 10px',
  marginBottom: 12,
  fontFamily: 'var(--font-mono)',
  fontSize: 'var(--fs-xs)',
  color: 'var(--theme-warning)',
  background: 'color-mix(in srgb, var(--theme-warning) 10%, var(--theme-bg-secondary))',
  border: '1px solid color-mix(in srgb, var(--theme-warning) 25%, transparent)',
  borderRadius: 6,
};

// First row of the settings and quick-reference panels.
export function UpdateNotice({ appVersion, latestVersion }: VersionProps) {
  if (!shouldShowUpdateNotice(appVersion, latestVersion)) return null;
  return (
    <div style={notice}>
      <span aria-hidden="true">⚠</span>
      <span>
        v{bareVersion(appVersion)} → v{bareVersion(latestVersion)} available · <DownloadLink />
      </span>
    </div>
  );
}

// Last line of both panels; opens the downloads page.
export function VersionFooter({ appVersion, latestVersion }: VersionProps) {
  if (appVersion === '') return null;
  const newer = latestVersion !== '' && isNewerVersion(appVersion, latestVersion);
  const line: CSSProperties = {
    display: 'block',
    width: '100%',
    textAlign: 'center',
    padding: '12px 0',
    fontFamily: 'var(--font-mono)',
    fontSize: 'var(--fs-xs)',
    background: 'none',
    border: 'none',
    cursor: 'pointer',
    color: newer ? 'var(--theme-warning)' : 'var(--theme-text-secondary)',
    opacity: newer ? 0.8 : 0.5,
  };
  return (
    <button type="button" style={line} title="Open downloads page" onClick={openDownloadsPage}>
      {newer ? (
        <>
          ⚠ v{bareVersion(appVersion)}{' '}
          <span style={{ color: 'var(--theme-text-secondary)' }}>→ v{bareVersion(latestVersion)}</span>
        </>
      ) : (
        <>v{bareVersion(appVersion)}</>
      )}
    </button>
  );
}
