// The keyboard focus of a slide-in panel: moved into it when it opens, kept inside it (or inside
// its dialog) while it is open, and given back to what had it before when it closes.
import { useEffect, useRef, type RefObject } from 'react';

const FOCUSABLE = 'a[href], area[href], button, input, select, textarea, summary, [tabindex], [contenteditable]';

// What Tab can reach inside the container, in document order.
export function tabStops(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) =>
      el.tabIndex >= 0 &&
      !el.matches(':disabled') &&
      el.closest('[inert]') === null &&
      // Not drawn (display none, or inside something that is) cannot take the focus.
      el.getClientRects().length > 0,
  );
}

function usable(el: Element | null): el is HTMLElement {
  return el instanceof HTMLElement && el !== document.body && el.isConnected && el.closest('[inert]') === null;
}

// `container()` is where the focus must stay (the panel, or its dialog while that is open);
// `fallback()` takes the focus back when what had it before opening cannot.
export function useModalFocus(
  isOpen: boolean,
  panel: RefObject<HTMLElement | null>,
  container: () => HTMLElement | null,
  fallback: () => HTMLElement | null,
): void {
  const opener = useRef<Element | null>(null);
  const wasOpen = useRef(false);
  const within = useRef(container);
  within.current = container;

  useEffect(() => {
    if (isOpen && !wasOpen.current) {
      opener.current = document.activeElement;
      panel.current?.focus({ preventScroll: true });
    } else if (!isOpen && wasOpen.current) {
      const active = document.activeElement;
      const lost = !usable(active) || (panel.current?.contains(active) ?? false);
      if (lost) {
        const target = usable(opener.current) ? opener.current : fallback();
        target?.focus({ preventScroll: true });
      }
      opener.current = null;
    }
    wasOpen.current = isOpen;
  }, [isOpen, panel, fallback]);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || e.altKey || e.ctrlKey || e.metaKey) return;
      const box = within.current();
      if (!box) return;
      const stops = tabStops(box);
      const active = document.activeElement;
      const inside = active instanceof Node && box.contains(active);
      let next: HTMLElement | null = null;
      if (stops.length === 0) next = box;
      else if (e.shiftKey && (!inside || active === box || active === stops[0])) next = stops[stops.length - 1];
      else if (!e.shiftKey && (!inside || active === stops[stops.length - 1])) next = stops[0];
      if (!next) return;
      e.preventDefault();
      next.focus({ preventScroll: true });
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, [isOpen]);
}
