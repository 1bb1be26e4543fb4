// After start-up, once the page is idle: fetches and runs the diagram renderer's module, so that
// the first diagram does not wait for it. Nothing is drawn. Imported on its own so that the
// page's entry stays without the renderer's code.
// Start-up (the first paint and its first commands) is over well before this.
const PREFETCH_DELAY_MS = 3000;

export function prefetchDiagramRenderer(afterMs = PREFETCH_DELAY_MS): void {
  const idle = (run: () => void) => {
    if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(run, { timeout: 5000 });
    else run();
  };
  setTimeout(
    () =>
      idle(() => {
        import('./renderer').then((m) => m.loadDiagramRenderer()).catch(() => undefined);
      }),
    afterMs,
  );
}
