// Version texts are dotted numbers, with or without a leading "v".

// The version without its leading "v", as the views print it after their own "v".
export function bareVersion(version: string): string {
  return version.startsWith('v') ? version.slice(1) : version;
}

function parts(version: string): number[] {
  const text = bareVersion(version);
  const pieces = text.split('.');
  // A missing part counts as 0; a part that is not a number compares false with everything.
  return [0, 1, 2].map((i) => (pieces[i] === undefined ? 0 : /^\d+$/.test(pieces[i]) ? Number(pieces[i]) : NaN));
}

// True when `latest` is a newer release than `current` (major, then minor, then patch).
export function isNewerVersion(current: string, latest: string): boolean {
  const a = parts(current);
  const b = parts(latest);
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return b[i] > a[i];
  }
  return false;
}

// The banner under the header: a known running version, a newer latest one, not dismissed.
export function shouldShowUpdateBanner(appVersion: string, latestVersion: string, dismissed: boolean): boolean {
  return (
    !dismissed &&
    appVersion !== '' &&
    appVersion !== '0.0.0' &&
    latestVersion !== '' &&
    isNewerVersion(appVersion, latestVersion)
  );
}

// The notice inside the panels compares whenever both versions are known.
export function shouldShowUpdateNotice(appVersion: string, latestVersion: string): boolean {
  return appVersion !== '' && latestVersion !== '' && isNewerVersion(appVersion, latestVersion);
}
