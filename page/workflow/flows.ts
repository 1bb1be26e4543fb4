// The capture flows and the steps they feed: extraction, generation, debug and enhance.
import {
  DEFAULT_DESIGN_LEVEL,
  DEFAULT_LANGUAGE,
  DEFAULT_PROGRAMMING_LANGUAGE,
  DEFAULT_VERBOSITY,
  MAX_ITERATIONS,
  SELECTION_MESSAGE_MS,
} from './constants';
import { createTypewriterBuffer, type TypewriterBuffer } from '../streaming/typewriter';
import { forgetAnswerCaches } from '../render/answerCaches';
import { CHUNK_EVENT, errorText, type ChunkPayload } from '../bridge';
import { isCodingSolution, isDesignSolution } from '../shared/solutionKind';
import type { WorkflowState } from './frameState';
import { friendlyErrorHint } from './friendlyErrorHint';
import type { Job, JobType } from './jobs';
import { createJob, isCancelled } from './jobs';
import { isCodingMode, modeOf } from './settings';
import type { Shell } from './shellState';
import type { CaptureSource } from './state';
import type {
  CodingSolution,
  GeneratedSolution,
  ProblemExtraction,
  SystemDesignSolution,
  Unlisten,
  WindowInfo,
} from '../bridge';

type Pipeline = 'generate' | 'debug' | 'enhance';
// Fills the buffer with a demo answer's text and returns the answer; the signal is the job's.
export type DemoLoader = (buffer: TypewriterBuffer, signal: AbortSignal) => Promise<GeneratedSolution>;
type Input = 'screen' | 'clipboard' | 'window';

interface FlowDefinition {
  idPrefix: string;
  jobType: JobType;
  input: Input;
  captureMessage: string;
  extractMessage: string;
  pipeline: Pipeline;
  fallbackState: WorkflowState;
  errorPrefix: string;
  resolution: string;
  // Console lines when the flow finds itself cancelled; window flows log nothing.
  cancelledAfterCapture?: string;
  cancelledAfterExtraction?: string;
  // The enhance clipboard flow reports a clipboard failure as an error raised in the page.
  clipboardFailureAsPageError?: boolean;
}

const SOLVE = {
  jobType: 'solve',
  extractMessage: 'Extracting problem...',
  pipeline: 'generate',
  fallbackState: 'Capture',
  errorPrefix: 'Failed',
} as const;
const DEBUG = {
  jobType: 'debug',
  extractMessage: 'Debugging Solution: Extracting...',
  pipeline: 'debug',
  fallbackState: 'Solution',
  errorPrefix: 'Debug failed',
} as const;
const ENHANCE = {
  jobType: 'enhance',
  extractMessage: 'Enhancing Design: Extracting...',
  pipeline: 'enhance',
  fallbackState: 'Solution',
  errorPrefix: 'Enhance failed',
} as const;
const PERMISSIONS = 'Check permissions and try again';

export const FLOWS = {
  captureScreenAndGenerate: {
    ...SOLVE,
    idPrefix: 'screen-solve-',
    input: 'screen',
    captureMessage: 'Capturing screen...',
    resolution: PERMISSIONS,
    cancelledAfterCapture: 'Capture cancelled after screen grab',
    cancelledAfterExtraction: 'Capture cancelled after extraction',
  },
  captureClipboardAndGenerate: {
    ...SOLVE,
    idPrefix: 'clipboard-solve-',
    input: 'clipboard',
    captureMessage: 'Reading clipboard...',
    resolution: 'Copy a problem to clipboard first',
    cancelledAfterCapture: 'Clipboard solve cancelled after read',
    cancelledAfterExtraction: 'Clipboard solve cancelled after extraction',
  },
  solveSelectedWindow: {
    ...SOLVE,
    idPrefix: 'solve-window-',
    input: 'window',
    captureMessage: 'Capturing window...',
    resolution: PERMISSIONS,
  },
  debugFromScreen: {
    ...DEBUG,
    idPrefix: 'debug-screen-',
    input: 'screen',
    captureMessage: 'Capturing for debug...',
    resolution: PERMISSIONS,
    cancelledAfterCapture: 'Debug cancelled after capture',
    cancelledAfterExtraction: 'Debug cancelled after extraction',
  },
  debugFromClipboard: {
    ...DEBUG,
    idPrefix: 'debug-clipboard-',
    input: 'clipboard',
    captureMessage: 'Reading clipboard for debug...',
    resolution: 'Copy debug context to clipboard first',
    cancelledAfterCapture: 'Debug cancelled after clipboard read',
    cancelledAfterExtraction: 'Debug cancelled after extraction',
  },
  debugSelectedWindow: {
    ...DEBUG,
    idPrefix: 'debug-window-',
    input: 'window',
    captureMessage: 'Capturing window for debug...',
    resolution: PERMISSIONS,
  },
  enhanceFromScreen: {
    ...ENHANCE,
    idPrefix: 'enhance-screen-',
    input: 'screen',
    captureMessage: 'Capturing for enhance...',
    resolution: PERMISSIONS,
    cancelledAfterCapture: 'Enhance cancelled after capture',
    cancelledAfterExtraction: 'Enhance cancelled after extraction',
  },
  enhanceFromClipboard: {
    ...ENHANCE,
    idPrefix: 'enhance-clipboard-',
    input: 'clipboard',
    captureMessage: 'Reading clipboard for enhance...',
    resolution: 'Copy enhancement requirements to clipboard first',
    cancelledAfterCapture: 'Enhance cancelled after clipboard read',
    cancelledAfterExtraction: 'Enhance cancelled after extraction',
    clipboardFailureAsPageError: true,
  },
  enhanceSelectedWindow: {
    ...ENHANCE,
    idPrefix: 'enhance-window-',
    input: 'window',
    captureMessage: 'Capturing window for enhance...',
    resolution: PERMISSIONS,
  },
} satisfies Record<string, FlowDefinition>;

export type FlowName = keyof typeof FLOWS;

export interface Flows {
  captureScreenAndGenerate(): Promise<void>;
  captureClipboardAndGenerate(): Promise<void>;
  solveSelectedWindow(): Promise<void>;
  debugFromScreen(): Promise<void>;
  debugFromClipboard(): Promise<void>;
  debugSelectedWindow(): Promise<void>;
  enhanceFromScreen(): Promise<void>;
  enhanceFromClipboard(): Promise<void>;
  enhanceSelectedWindow(): Promise<void>;
  openWindowPicker(): Promise<void>;
  selectWindow(window: WindowInfo): void;
  closeWindowPicker(): void;
  // Without a record the generation replays a demo answer loaded by `loadDemo`.
  runGeneration(record: ProblemExtraction | null, job: Job | null, loadDemo?: DemoLoader): Promise<void>;
}

// A failure of the capture command itself, which the clipboard and window rules look at.
class CaptureFailure {
  constructor(readonly error: unknown) {}
}

export function createFlows(shell: Shell): Flows {
  const { deps, store, streamed, slot } = shell;

  const settingsArgs = () => {
    const s = store.get().settings!;
    return { model: s.llm.model, language: s.llm.language || DEFAULT_LANGUAGE, mode: s.ui.mode };
  };

  // Result or error of a job that was cancelled, or of one from before a reset that lands just
  // after it, is dropped.
  const dropped = (job: Job) => isCancelled(job) || shell.withinResetGuard(job);

  async function paint() {
    await deps.frame();
    await deps.frame();
  }

  function reportNoProblemFound(source: CaptureSource, fallbackState: WorkflowState) {
    store.set({ extracting: false, extractionFailed: true, workflowState: fallbackState });
    if (source === 'clipboard') {
      store.set({ clipboardText: null });
      shell.showError('No problem found in clipboard — make sure you copied a problem statement');
    } else {
      shell.showError('No problem found — make sure the problem statement is visible and try again');
    }
  }

  function preconditionsHold(flow: FlowDefinition): boolean {
    const s = store.get();
    if (!s.settings && flow.pipeline !== 'generate') return false;
    if (flow.input === 'window' && (!s.selectedWindow || !s.settings)) return false;
    const answer = s.generatedSolution;
    if (flow.pipeline === 'debug' && !(answer && isCodingSolution(answer))) return false;
    if (flow.pipeline === 'enhance' && !(answer && isDesignSolution(answer))) return false;
    if (flow.pipeline !== 'generate' && s.iterationCount >= MAX_ITERATIONS) {
      shell.showWarning(`Max iterations reached (${MAX_ITERATIONS}). Reset to start fresh.`);
      return false;
    }
    return true;
  }

  async function runFlow(flow: FlowDefinition): Promise<void> {
    if (!preconditionsHold(flow)) return;
    const job = createJob(flow.idPrefix, flow.jobType, deps.now());
    shell.jobStarted(job);
    const cancelledPrevious = slot.take(job);
    if (cancelledPrevious && flow.pipeline === 'generate') shell.showInfo('Cancelled previous job - starting fresh');
    const source: CaptureSource = flow.input === 'clipboard' ? 'clipboard' : 'screen';

    const patch: Parameters<typeof store.set>[0] = {
      currentJobType: job.type,
      captureSource: source,
      capturedImage: null,
    };
    if (source === 'screen') patch.clipboardText = null;
    if (flow.pipeline === 'generate')
      Object.assign(patch, { generatedSolution: null, workflowState: 'Processing', iterationCount: 0 });
    store.set(patch);
    if (flow.pipeline === 'generate') {
      streamed.set('');
      shell.received.set('');
    }

    const cancelled = (line?: string) => {
      if (!isCancelled(job)) return false;
      if (line) deps.console.log(line);
      return true;
    };

    try {
      shell.showWarning(flow.captureMessage);
      if (source === 'screen') await paint();

      let input: string;
      try {
        if (flow.input === 'clipboard') {
          input = await readClipboard(flow);
        } else {
          const reply =
            flow.input === 'screen'
              ? await deps.core.captureFullscreen()
              : await deps.core.captureWindow(store.get().selectedWindow!.id);
          input = `data:image/png;base64,${reply.data}`;
        }
      } catch (error) {
        if (cancelled(flow.cancelledAfterCapture)) return;
        throw new CaptureFailure(error);
      }
      if (cancelled(flow.cancelledAfterCapture)) return;

      if (source === 'screen') {
        store.set({ capturedImage: input });
      } else {
        if (flow.jobType === 'solve' && input.trim() === '') {
          store.set({ workflowState: 'Capture' });
          shell.showErrorDialog('Clipboard is empty', 'Copy a problem to clipboard first');
          return;
        }
        store.set({ clipboardText: input });
      }
      if (flow.pipeline === 'generate' && !store.get().settings) throw new Error('Settings not loaded');

      store.set({ extracting: true, extractionFailed: false });
      shell.showWarning(flow.extractMessage);
      let record: ProblemExtraction;
      try {
        record =
          source === 'screen'
            ? await deps.core.extractProblem(input, settingsArgs())
            : await deps.core.extractProblemFromText(input, settingsArgs());
      } catch (error) {
        if (cancelled(flow.cancelledAfterExtraction)) return;
        throw error;
      }
      if (cancelled(flow.cancelledAfterExtraction)) return;

      if (!record.problem_found) {
        reportNoProblemFound(source, flow.fallbackState);
        return;
      }
      store.set({ extracting: false });
      if (flow.pipeline === 'generate') await runGeneration(record, job);
      else await runIteration(flow.pipeline, record, job);
    } catch (failure) {
      if (isCancelled(job)) return;
      reportFailure(flow, failure);
    } finally {
      if (slot.ownedBy(job)) {
        if (isCancelled(job)) store.set({ extracting: false, currentJobType: null });
        else if (slot.current === job) store.set({ currentJobType: null });
      }
      slot.release(job);
    }
  }

  async function readClipboard(flow: FlowDefinition): Promise<string> {
    try {
      return await deps.core.readClipboard();
    } catch (error) {
      if (flow.clipboardFailureAsPageError) throw new Error(errorText(error));
      throw error;
    }
  }

  function reportFailure(flow: FlowDefinition, failure: unknown) {
    const atCapture = failure instanceof CaptureFailure;
    const text = errorText(atCapture ? failure.error : failure);
    store.set({ extracting: false, workflowState: flow.fallbackState });
    if (flow.input === 'clipboard') store.set({ clipboardText: null });
    if (atCapture && flow.input === 'clipboard' && text.includes('empty')) {
      shell.showWarning('Clipboard is empty');
      return;
    }
    if (atCapture && flow.input === 'window' && /not found|invalid/i.test(text)) {
      store.set({ selectedWindow: null });
      shell.showErrorDialog(`Window no longer available: ${text}`, 'Select a new window and try again');
      return;
    }
    shell.showErrorDialog(`${flow.errorPrefix}: ${text}`, flow.resolution);
  }

  async function runGeneration(
    record: ProblemExtraction | null,
    givenJob: Job | null,
    loadDemo?: DemoLoader,
  ): Promise<void> {
    const settings = store.get().settings;
    if (!settings) throw new Error('Settings not loaded');
    let job = givenJob;
    const tookSlot = job === null;
    if (job === null) {
      job = createJob('demo-', 'generate', deps.now());
      shell.jobStarted(job);
      slot.take(job);
      store.set({ currentJobType: job.type });
    }
    const owned = () => slot.ownedBy(job);
    const show = (shown: string) => {
      if (!isCancelled(job)) streamed.set(shown);
    };
    const receive = (text: string) => {
      if (!isCancelled(job)) shell.received.set(text);
    };
    store.set({ generating: true });
    // What was kept for drawing the answers before this one goes with them.
    forgetAnswerCaches();

    let buffer: TypewriterBuffer | null = null;
    let unlisten: Unlisten | null = null;
    try {
      let answer: GeneratedSolution;
      if (record) {
        shell.showWarning(`Generating ${isCodingMode(settings) ? 'Code' : 'Design'} solution...`);
        const subscription = await deps.listenWithTypewriter(CHUNK_EVENT.generate, show, shell.mounted, receive);
        buffer = subscription.buffer;
        unlisten = subscription.unlisten;
        if (isCancelled(job)) return;
        const coding = isCodingMode(settings);
        answer = await deps.core.generateSolution({
          problem: record,
          mode: modeOf(settings),
          model: settings.llm.model,
          language: settings.llm.language || DEFAULT_LANGUAGE,
          programmingLanguage: settings.ui.codeLanguage || DEFAULT_PROGRAMMING_LANGUAGE,
          designLevel: settings.llm.designLevel || DEFAULT_DESIGN_LEVEL,
          verbosity: (coding ? settings.llm.codingVerbosity : settings.llm.designVerbosity) || DEFAULT_VERBOSITY,
        });
      } else {
        buffer = deps.createTypewriter
          ? deps.createTypewriter(show, receive)
          : createTypewriterBuffer(show, { onReceive: receive });
        answer = await loadDemo!(buffer, job.abortController.signal);
      }
      if (isCancelled(job)) {
        deps.console.log('Generation was cancelled');
        return;
      }
      await buffer?.finish();
      if (dropped(job)) return;
      shell.showSolution(answer, record ? 'Solution generated!' : 'Demo loaded!', !record);
    } catch (error) {
      if (dropped(job)) return;
      const text = errorText(error);
      store.set({ workflowState: 'Capture', generating: false });
      shell.showErrorDialog(`Generation failed: ${text}`, friendlyErrorHint(text));
    } finally {
      buffer?.abort();
      await unlisten?.();
      if (tookSlot) {
        if (slot.current === job) store.set({ currentJobType: null });
        slot.release(job);
      }
      if (owned()) {
        streamed.set('');
        shell.received.set('');
      }
    }
  }

  async function runIteration(kind: 'debug' | 'enhance', record: ProblemExtraction, job: Job): Promise<void> {
    const { settings, generatedSolution } = store.get();
    if (!settings || !generatedSolution) return;
    store.set({ generating: true, previousAnswerSize: JSON.stringify(generatedSolution).length });
    shell.showWarning(kind === 'debug' ? 'Debugging Solution: Generating...' : 'Enhancing Design: Generating...');

    let unlisten: Unlisten | null = null;
    let wasCancelled = false;
    try {
      unlisten = await deps.listen<ChunkPayload>(CHUNK_EVENT[kind], (e) => {
        if (!isCancelled(job) && shell.mounted()) streamed.append(e.payload?.content ?? '');
      });
      const language = settings.llm.language || DEFAULT_LANGUAGE;
      // preconditionsHold let a debug start only on a coding answer, an enhance only on a design one.
      const reply =
        kind === 'debug'
          ? await deps.core.debugSolution({
              previousSolution: generatedSolution as CodingSolution,
              newProblem: record,
              model: settings.llm.model,
              language,
              programmingLanguage: settings.ui.codeLanguage || DEFAULT_PROGRAMMING_LANGUAGE,
            })
          : await deps.core.enhanceSolution({
              previousSolution: generatedSolution as SystemDesignSolution,
              newProblem: record,
              model: settings.llm.model,
              language,
              designLevel: settings.llm.designLevel || DEFAULT_DESIGN_LEVEL,
            });
      if (dropped(job)) {
        wasCancelled = true;
        deps.console.log(kind === 'debug' ? 'Debug was cancelled' : 'Enhance was cancelled');
        return;
      }
      const patch: Parameters<typeof store.set>[0] = {
        generatedSolution: reply,
        workflowState: 'Solution',
        iterationCount: store.get().iterationCount + 1,
      };
      if (kind === 'debug' && reply.type === 'coding')
        patch.displayVerbosity = settings.llm.codingVerbosity || 'normal';
      forgetAnswerCaches();
      store.set(patch);
      shell.flashRefreshHighlight();
      shell.showInfo(kind === 'debug' ? 'Solution updated!' : 'Design updated!');
    } catch (error) {
      if (dropped(job)) {
        wasCancelled = true;
        return;
      }
      const text = errorText(error);
      store.set({ workflowState: 'Solution' });
      shell.showErrorDialog(`${kind === 'debug' ? 'Debug' : 'Enhance'} failed: ${text}`, friendlyErrorHint(text));
    } finally {
      if (slot.ownedBy(job)) {
        if (!wasCancelled && !isCancelled(job)) store.set({ generating: false });
        streamed.set('');
      }
      await unlisten?.();
    }
  }

  async function openWindowPicker() {
    try {
      const windows = await deps.core.listWindows();
      if (windows.length === 0) throw new Error('No windows available to capture');
      store.set({ windowList: windows, highlightedIndex: 0, filteredCount: windows.length, isWindowPickerOpen: true });
    } catch (error) {
      shell.setStatusText(`Error listing windows: ${errorText(error)}`);
    }
  }

  function selectWindow(window: WindowInfo) {
    store.set({ selectedWindow: window, isWindowPickerOpen: false });
    const title = window.title.length > 30 ? `${window.title.slice(0, 30)}...` : window.title;
    shell.showInfo(`Selected: ${window.app_name} - ${title}`, SELECTION_MESSAGE_MS);
  }

  return {
    captureScreenAndGenerate: () => runFlow(FLOWS.captureScreenAndGenerate),
    captureClipboardAndGenerate: () => runFlow(FLOWS.captureClipboardAndGenerate),
    solveSelectedWindow: () => runFlow(FLOWS.solveSelectedWindow),
    debugFromScreen: () => runFlow(FLOWS.debugFromScreen),
    debugFromClipboard: () => runFlow(FLOWS.debugFromClipboard),
    debugSelectedWindow: () => runFlow(FLOWS.debugSelectedWindow),
    enhanceFromScreen: () => runFlow(FLOWS.enhanceFromScreen),
    enhanceFromClipboard: () => runFlow(FLOWS.enhanceFromClipboard),
    enhanceSelectedWindow: () => runFlow(FLOWS.enhanceSelectedWindow),
    openWindowPicker,
    selectWindow,
    closeWindowPicker: () => store.set({ isWindowPickerOpen: false }),
    runGeneration,
  };
}
