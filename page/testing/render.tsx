// Renders a React tree into jsdom for component tests; every update runs inside act().
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  rerender(node: ReactNode): void;
  unmount(): void;
}

const mounted = new Set<Rendered>();

export function render(node: ReactNode): Rendered {
  const container = document.createElement('div');
  document.body.append(container);
  let root: Root;
  act(() => {
    root = createRoot(container);
    root.render(node);
  });
  const r: Rendered = {
    container,
    rerender: (next) => act(() => root.render(next)),
    unmount: () => {
      act(() => root.unmount());
      container.remove();
      mounted.delete(r);
    },
  };
  mounted.add(r);
  return r;
}

// Unmounts whatever a test left behind.
export function cleanup(): void {
  for (const r of [...mounted]) r.unmount();
}

export function fire(el: Element, type: string, init: EventInit = { bubbles: true }): void {
  act(() => {
    el.dispatchEvent(
      type === 'click' ? new MouseEvent(type, { bubbles: true, cancelable: true }) : new Event(type, init),
    );
  });
}

export function focus(el: HTMLElement): void {
  act(() => el.focus());
}

export function blur(el: HTMLElement): void {
  act(() => el.blur());
}
