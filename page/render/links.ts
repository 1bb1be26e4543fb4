// Links in rendered model content never navigate the overlay: an http(s) link opens in the
// system's browser, any other link does nothing.
import type { MouseEvent } from 'react';
import { openUrl } from '../bridge';

export function isExternalLink(href: string): boolean {
  return /^https?:\/\/[^\s]/i.test(href.trim());
}

export function openExternalLink(href: string): void {
  openUrl(href.trim()).catch((e: unknown) => console.error('Failed to open link:', e));
}

function linkTarget(event: MouseEvent): Element | null {
  const target = event.target;
  return target instanceof Element ? target.closest('a') : null;
}

function hrefOf(anchor: Element): string {
  return anchor.getAttribute('href') ?? anchor.getAttributeNS('http://www.w3.org/1999/xlink', 'href') ?? '';
}

// For onClick and onAuxClick of a container holding rendered content.
export function interceptLinkClick(event: MouseEvent, open: (href: string) => void = openExternalLink): void {
  const anchor = linkTarget(event);
  if (!anchor) return;
  event.preventDefault();
  const href = hrefOf(anchor);
  if (event.type === 'click' && isExternalLink(href)) open(href);
}
