// Page script, spliced into a bench's instrumentation where `h` is its record and `h.timerStart`
// the start of the timer task running now: notes when the final view replaces the streamed one
// (h.solutionAt), the timer task that did it (h.handStart) and the first frame after (h.painted).
export const WATCH_HANDOVER = `  new MutationObserver(() => {
    if (!h.solutionAt && document.querySelector('.processing-panel .solution-container')) h.streaming = true;
    if (!h.solutionAt && h.streaming && document.querySelector('.solution-panel')) {
      h.solutionAt = performance.now();
      h.handStart = h.timerStart;
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => { h.painted = performance.now(); };
        ch.port2.postMessage(0);
      });
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });`;
