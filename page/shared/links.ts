// The maker's site and its downloads page; the address is a setting of the build
// (VITE_TINDREL_SITE_URL).
import { openUrl } from '../bridge/window';

export const SITE_URL: string = import.meta.env.VITE_TINDREL_SITE_URL ?? 'https://tindrel.app';
export const DOWNLOADS_URL = `${SITE_URL}/download`;

function open(url: string): void {
  openUrl(url).catch((e: unknown) => console.error('Failed to open URL:', e));
}

export const openDownloadsPage = () => open(DOWNLOADS_URL);
export const openSitePage = () => open(SITE_URL);
