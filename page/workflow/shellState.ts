// The shell's state, its status setters and the operations shared by every flow.
import { REFRESH_CLEAR_MS, REFRESH_FADE_MS, RESET_GUARD_MS } from './constants';
import type { ShellDeps } from './deps';
import type { Job } from './jobs';
import { JobSlot } from './jobs';
import type { AppState } from './state';
import { INITIAL_STATE } from './state';
import type { Store } from './store';
import { createStore } from './store';
import type { StreamedText } from './streamedText';
import { createStreamedText } from './streamedText';
import type { GeneratedSolution } from '../bridge';
import { forgetAnswerCaches } from '../render/answerCaches';

type TimerName = 'status' | 'refreshFade' | 'refreshClear' | 'resetGuard' | 'toast' | 'geometry' | 'reveal';

export interface Shell {
  deps: ShellDeps;
  store: Store<AppState>;
  streamed: StreamedText;
  // The text the current generation has received, ahead of what the typewriter has shown.
  received: StreamedText;
  slot: JobSlot;
  // The scrolling box of the streamed and the final answer view.
  answerContainer: { current: HTMLElement | null };
  mounted(): boolean;
  // Records a job's start, so the reset guard can tell jobs from before a reset.
  jobStarted(job: Job): void;
  // True for 100 ms after a reset, for jobs started before that reset.
  withinResetGuard(job: Job): boolean;
  setTimer(name: TimerName, ms: number, run: () => void): void;
  clearTimer(name: TimerName): void;
  dispose(): void;
  showInfo(text: string, clearAfterMs?: number): void;
  showWarning(text: string, clearAfterMs?: number): void;
  showError(text: string): void;
  setStatusText(text: string): void;
  showErrorDialog(message: string, resolution?: string): void;
  closeErrorDialog(): void;
  flashRefreshHighlight(): void;
  showSolution(answer: GeneratedSolution, message?: string, isDemo?: boolean): void;
  // Told by the answer panel once the answer on screen has been drawn, before it is painted.
  answerDrawn(): void;
  resetSession(): void;
  // Part of the page's shutdown: after this nothing is shown any more.
  onDispose(cleanup: () => void): void;
}

export function createShell(deps: ShellDeps): Shell {
  const store = createStore<AppState>({ ...INITIAL_STATE });
  const streamed = createStreamedText();
  const received = createStreamedText();
  const slot = new JobSlot();
  const timers = new Map<TimerName, ReturnType<typeof setTimeout>>();
  const cleanups: Array<() => void> = [];
  const restoreTimers = new Set<ReturnType<typeof setTimeout>>();
  let restoreObserver: MutationObserver | null = null;
  // The view position saved by showSolution until the final view has been drawn.
  let pendingRestore: ViewPosition | null = null;
  let heldRoom: { container: HTMLElement; release: () => void } | null = null;
  let alive = true;
  let resetGuard = false;
  let resets = 0;
  const startedAfterResets = new WeakMap<Job, number>();

  const setTimer = (name: TimerName, ms: number, run: () => void) => {
    clearTimer(name);
    timers.set(
      name,
      setTimeout(() => {
        timers.delete(name);
        run();
      }, ms),
    );
  };
  const clearTimer = (name: TimerName) => {
    const t = timers.get(name);
    if (t !== undefined) clearTimeout(t);
    timers.delete(name);
  };

  const setLevelled = (level: AppState['statusLevel'], text: string, clearAfterMs = 0) => {
    clearTimer('status');
    store.set({ statusText: text, statusLevel: level });
    if (clearAfterMs > 0) setTimer('status', clearAfterMs, () => store.set({ statusText: '' }));
  };

  const shell: Shell = {
    deps,
    store,
    streamed,
    received,
    slot,
    answerContainer: { current: null },
    mounted: () => alive,
    jobStarted: (job) => {
      startedAfterResets.set(job, resets);
    },
    withinResetGuard: (job) => resetGuard && (startedAfterResets.get(job) ?? -1) < resets,
    setTimer,
    clearTimer,
    dispose() {
      alive = false;
      for (const t of timers.values()) clearTimeout(t);
      timers.clear();
      for (const t of restoreTimers) clearTimeout(t);
      restoreTimers.clear();
      restoreObserver?.disconnect();
      heldRoom?.release();
      for (const c of cleanups.splice(0)) c();
    },
    onDispose(cleanup) {
      if (alive) cleanups.push(cleanup);
      else cleanup();
    },
    showInfo: (text, ms) => setLevelled('info', text, ms),
    showWarning: (text, ms) => setLevelled('warning', text, ms),
    showError: (text) => setLevelled('error', text),
    setStatusText: (text) => store.set({ statusText: text }),
    showErrorDialog(message, resolution) {
      clearTimer('status');
      store.set({ statusText: '', errorDialog: resolution === undefined ? { message } : { message, resolution } });
    },
    closeErrorDialog: () => store.set({ errorDialog: null }),

    flashRefreshHighlight() {
      clearTimer('refreshFade');
      clearTimer('refreshClear');
      store.set({ refreshHighlight: 'purple' });
      shell.answerContainer.current?.scrollTo({ top: 0 });
      setTimer('refreshFade', REFRESH_FADE_MS, () => store.set({ refreshHighlight: 'fading' }));
      setTimer('refreshClear', REFRESH_CLEAR_MS, () => store.set({ refreshHighlight: 'none' }));
    },

    showSolution(answer, message = 'Solution generated!', isDemo = false) {
      const saved = saveViewPosition(shell.answerContainer.current);
      if (saved)
        deps.console.log('Captured complete viewing state:', {
          top: saved.top,
          left: saved.left,
          diagrams: saved.diagrams,
        });
      const { settings } = store.get();
      const patch: Partial<AppState> = {
        generatedSolution: answer,
        generating: false,
        workflowState: 'Solution',
      };
      if (answer.type === 'coding' && !isDemo) patch.displayVerbosity = settings?.llm.codingVerbosity || 'normal';
      pendingRestore = saved;
      heldRoom?.release();
      store.set(patch);
      shell.showInfo(message);
      if (saved) restoreViewPosition(saved);
    },

    answerDrawn() {
      const saved = pendingRestore;
      pendingRestore = null;
      const container = shell.answerContainer.current;
      if (!saved || !container) return;
      keepReaderInPlace(container, saved);
      container.scrollTop = saved.top;
      container.scrollLeft = saved.left;
    },

    resetSession() {
      resets += 1;
      resetGuard = true;
      setTimer('resetGuard', RESET_GUARD_MS, () => {
        resetGuard = false;
      });
      slot.cancel();
      clearTimer('refreshFade');
      clearTimer('refreshClear');
      streamed.set('');
      received.set('');
      pendingRestore = null;
      heldRoom?.release();
      forgetAnswerCaches();
      store.set({
        currentJobType: null,
        capturedImage: null,
        captureSource: null,
        clipboardText: null,
        generatedSolution: null,
        refreshHighlight: 'none',
        selectedWindow: null,
        workflowState: 'Capture',
        iterationCount: 0,
        isDemo: false,
        extractionFailed: false,
        generating: false,
      });
      shell.showInfo('Session reset');
    },
  };

  interface ViewPosition {
    top: number;
    left: number;
    diagrams: number[];
    // The section at the middle of the view and where it stood on screen.
    anchor: { element: HTMLElement; key: string; screenTop: number } | null;
  }

  // Where an element's box stands in the page, without the transforms of its ancestors (the
  // final panel slides in from a little lower).
  function layoutTop(el: HTMLElement): number {
    let top = 0;
    for (let e: HTMLElement | null = el; e; e = e.offsetParent as HTMLElement | null) {
      top += e.offsetTop + ((e.offsetParent as HTMLElement | null)?.clientTop ?? 0);
    }
    return top;
  }

  // Where an element inside the container stands on screen, transforms left out.
  function screenTopIn(container: HTMLElement, el: HTMLElement): number {
    return layoutTop(container) + el.getBoundingClientRect().top - container.getBoundingClientRect().top;
  }

  function anchorOf(container: HTMLElement): ViewPosition['anchor'] {
    const middle = container.getBoundingClientRect().top + container.clientHeight / 2;
    let below: HTMLElement | null = null;
    for (const el of container.querySelectorAll<HTMLElement>('[data-section]')) {
      const r = el.getBoundingClientRect();
      if (r.bottom <= middle) continue;
      if (r.top <= middle) return { element: el, key: el.dataset.section ?? '', screenTop: screenTopIn(container, el) };
      below ??= el;
    }
    return below
      ? { element: below, key: below.dataset.section ?? '', screenTop: screenTopIn(container, below) }
      : null;
  }

  // The final view's offsets that put the section the reader was reading back where it stood on
  // screen: the panel around the answer changes its size and place at the hand-over. Where the
  // answer then ends too soon for that, room is held below it until the reader scrolls away.
  // Done once, at the first measure after the final view is drawn; later restores re-apply it.
  function keepReaderInPlace(container: HTMLElement, saved: ViewPosition) {
    const anchor = saved.anchor;
    if (!anchor) return;
    saved.anchor = null;
    const element =
      anchor.element.isConnected && container.contains(anchor.element)
        ? anchor.element
        : container.querySelector<HTMLElement>(`[data-section="${anchor.key}"]`);
    if (!element) return;
    const target = container.scrollTop + screenTopIn(container, element) - anchor.screenTop;
    const short = Math.ceil(target - (container.scrollHeight - container.clientHeight));
    if (short > 0) holdRoom(container, short);
    saved.top = Math.max(0, Math.round(target));
  }

  function holdRoom(container: HTMLElement, px: number) {
    heldRoom?.release();
    const before = container.style.paddingBottom;
    const base = parseFloat(getComputedStyle(container).paddingBottom) || 0;
    container.style.paddingBottom = `${base + px}px`;
    // Once the held room is out of sight it goes, which moves nothing on screen.
    const onScroll = () => {
      if (container.scrollTop + container.clientHeight <= container.scrollHeight - px) release();
    };
    const release = () => {
      container.removeEventListener('scroll', onScroll);
      container.style.paddingBottom = before;
      if (heldRoom?.container === container) heldRoom = null;
    };
    container.addEventListener('scroll', onScroll, { passive: true });
    heldRoom = { container, release };
  }

  function diagramsOf(container: HTMLElement): HTMLElement[] {
    return Array.from(container.querySelectorAll<HTMLElement>('.scrollable-diagram'));
  }

  function saveViewPosition(container: HTMLElement | null): ViewPosition | null {
    if (!container) return null;
    return {
      top: container.scrollTop,
      left: container.scrollLeft,
      diagrams: diagramsOf(container).map((d) => d.scrollLeft),
      anchor: anchorOf(container),
    };
  }

  // The final view replaces the streamed one in the same container; put the reader back where
  // they were, also while its diagrams finish rendering and change the layout.
  function restoreViewPosition(saved: ViewPosition) {
    restoreObserver?.disconnect();
    for (const t of restoreTimers) clearTimeout(t);
    restoreTimers.clear();

    const applyDiagrams = (container: HTMLElement, onlyDiffering: boolean, log?: (i: number) => void) => {
      diagramsOf(container).forEach((d, i) => {
        const want = saved.diagrams[i] ?? 0;
        if (want > 0 && (!onlyDiffering || d.scrollLeft !== want)) {
          d.scrollLeft = want;
          log?.(i);
        }
      });
    };
    const containerDiffers = (c: HTMLElement) => c.scrollTop !== saved.top || c.scrollLeft !== saved.left;

    void (async () => {
      for (let i = 0; i < 3; i++) await deps.frame();
      const container = shell.answerContainer.current;
      if (!alive || !container) return;
      if (pendingRestore === saved) pendingRestore = null;
      keepReaderInPlace(container, saved);
      container.scrollTop = saved.top;
      container.scrollLeft = saved.left;
      applyDiagrams(container, false);
      deps.console.log('Applied complete viewing state:', {
        top: saved.top,
        left: saved.left,
        diagrams: saved.diagrams,
      });

      let containerReapplied = false;
      if (typeof MutationObserver !== 'undefined') {
        const observer = new MutationObserver(() => {
          const c = shell.answerContainer.current;
          if (!c) return;
          if (!containerReapplied && containerDiffers(c)) {
            c.scrollTop = saved.top;
            c.scrollLeft = saved.left;
            containerReapplied = true;
          }
          applyDiagrams(c, true);
        });
        observer.observe(container, { childList: true, subtree: true, attributes: true, attributeFilter: ['style'] });
        restoreObserver = observer;
        const stop = setTimeout(() => {
          restoreTimers.delete(stop);
          observer.disconnect();
          if (restoreObserver === observer) restoreObserver = null;
        }, 300);
        restoreTimers.add(stop);
      }
      [50, 100, 200].forEach((ms, n) => {
        const t = setTimeout(() => {
          restoreTimers.delete(t);
          const c = shell.answerContainer.current;
          if (!alive || !c) return;
          if (containerDiffers(c)) {
            c.scrollTop = saved.top;
            c.scrollLeft = saved.left;
            deps.console.log(`Retry attempt ${n + 1} (${ms}ms) - container`);
          }
          applyDiagrams(c, true, (i) => deps.console.log(`Retry attempt ${n + 1} (${ms}ms) - element ${i}`));
        }, ms);
        restoreTimers.add(t);
      });
    })();
  }

  return shell;
}
