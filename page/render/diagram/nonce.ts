// The page's style nonce: a style element applies under the page's policy only with it, and
// markup parsed anywhere in the page is checked (and reported) against that policy.

// Browsers hide a connected element's nonce attribute (it reads as empty); the property keeps it.
export function nonceOf(element: HTMLElement | null): string {
  return element?.nonce || element?.getAttribute('nonce') || '';
}

export function pageStyleNonce(): string {
  return nonceOf(document.querySelector<HTMLStyleElement>('style[nonce]'));
}

// The markup with the nonce on each style element that has none.
export function withStyleNonce(markup: string, nonce: string): string {
  if (!nonce) return markup;
  return markup.replace(/<style\b(?![^>]*\snonce\s*=)/gi, `<style nonce="${nonce.replace(/[^\w+/=-]/g, '')}"`);
}
