import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppController, type AppController } from './controller';
import { fail, fakeCore, settle, type FakeCore } from './fakeDeps.test-support';
import type { Settings } from './settings';
import type { AppState } from './state';
import { codingAnswer, designAnswer, settingsWith } from './fixtures.test-support';
import { registerAnswerCache } from '../render/answerCaches';

const SETTINGS: Settings = settingsWith({
  ui: { mode: 'coding', codingTheme: 'Nord', designTheme: 'Paper', codeLanguage: 'rust' },
  llm: {
    model: 'claude-sonnet-4-5',
    language: 'German',
    designLevel: 'Staff',
    codingVerbosity: 'explanatory',
    designVerbosity: 'concise',
  },
});

const PROBLEM = { problem_found: true, title: 'Two Sum', description: 'Find two numbers.', constraints: ['n < 10'] };
const CODING = codingAnswer({ code: 'def f(): pass' });
const CODING_2 = codingAnswer({ code: 'def g(): pass' });
const DESIGN = designAnswer();
const CAPTURE = { data: 'iVBORw0K', width: 10, height: 10, method: 'fullscreen' };
const WINDOW = {
  id: 77,
  title: 'LeetCode - Two Sum - a very long browser title',
  app_name: 'Browser',
  x: 0,
  y: 0,
  width: 800,
  height: 600,
};

function clone<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}

let core: FakeCore;
let app: AppController;

function setup(state: Partial<AppState> = {}, settings: Settings | null = clone(SETTINGS)) {
  core = fakeCore();
  app = createAppController(core.deps);
  app.shell.store.set({ settings, ...state });
  core.reply('capture_fullscreen', CAPTURE);
  core.reply('capture_window', { ...CAPTURE, method: 'window' });
  core.reply('read_clipboard', 'Given an array, find two numbers.');
  core.reply('extract_problem', PROBLEM);
  core.reply('extract_problem_from_text', PROBLEM);
  core.reply('generate_solution', CODING);
  core.reply('debug_solution', CODING_2);
  core.reply('enhance_solution', { ...DESIGN, title: 'Chat v2' });
}

const state = () => app.shell.store.get();

// Every status text shown from now on, in order.
function statusHistory(): string[] {
  const seen: string[] = [];
  let last = state().statusText;
  app.shell.store.subscribe(() => {
    const t = state().statusText;
    if (t !== last) seen.push(t);
    last = t;
  });
  return seen;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  app?.dispose();
  vi.useRealTimers();
});

describe('workflow transitions', () => {
  type Case = {
    name: string;
    start?: Partial<AppState>;
    settings?: Settings | null;
    replies?: Record<string, unknown>;
    run: (a: AppController) => Promise<void>;
    state: AppState['workflowState'];
    status?: [string, AppState['statusLevel']];
    dialog?: { message: string; resolution?: string } | null;
  };
  const withCoding = { workflowState: 'Solution', generatedSolution: CODING } as const;
  const withDesign = { workflowState: 'Solution', generatedSolution: DESIGN } as const;
  const cases: Case[] = [
    {
      name: 'screen solve',
      run: (a) => a.flows.captureScreenAndGenerate(),
      state: 'Solution',
      status: ['Solution generated!', 'info'],
      dialog: null,
    },
    {
      name: 'clipboard solve',
      run: (a) => a.flows.captureClipboardAndGenerate(),
      state: 'Solution',
      status: ['Solution generated!', 'info'],
    },
    {
      name: 'window solve',
      start: { selectedWindow: WINDOW },
      run: (a) => a.flows.solveSelectedWindow(),
      state: 'Solution',
    },
    {
      name: 'no problem on screen',
      replies: { extract_problem: { problem_found: false, title: '', description: '' } },
      run: (a) => a.flows.captureScreenAndGenerate(),
      state: 'Capture',
      status: ['No problem found — make sure the problem statement is visible and try again', 'error'],
    },
    {
      name: 'no problem in clipboard',
      replies: { extract_problem_from_text: { title: '', description: '' } },
      run: (a) => a.flows.captureClipboardAndGenerate(),
      state: 'Capture',
      status: ['No problem found in clipboard — make sure you copied a problem statement', 'error'],
    },
    {
      name: 'capture failure',
      replies: { capture_fullscreen: fail('No monitors detected') },
      run: (a) => a.flows.captureScreenAndGenerate(),
      state: 'Capture',
      dialog: { message: 'Failed: No monitors detected', resolution: 'Check permissions and try again' },
    },
    {
      name: 'extraction failure',
      replies: { extract_problem: fail('Please wait 2 seconds before making another extraction request') },
      run: (a) => a.flows.captureScreenAndGenerate(),
      state: 'Capture',
      dialog: {
        message: 'Failed: Please wait 2 seconds before making another extraction request',
        resolution: 'Check permissions and try again',
      },
    },
    {
      name: 'clipboard holding an image',
      replies: { read_clipboard: fail('Clipboard has no text content (may contain an image or be empty)') },
      run: (a) => a.flows.captureClipboardAndGenerate(),
      state: 'Capture',
      status: ['Clipboard is empty', 'warning'],
      dialog: null,
    },
    {
      name: 'clipboard of white space refused by the core',
      replies: { read_clipboard: fail('Clipboard contains no text (may have image or other content)') },
      run: (a) => a.flows.captureClipboardAndGenerate(),
      state: 'Capture',
      dialog: {
        message: 'Failed: Clipboard contains no text (may have image or other content)',
        resolution: 'Copy a problem to clipboard first',
      },
    },
    {
      name: 'clipboard reply of white space',
      replies: { read_clipboard: ' \n\t ' },
      run: (a) => a.flows.captureClipboardAndGenerate(),
      state: 'Capture',
      dialog: { message: 'Clipboard is empty', resolution: 'Copy a problem to clipboard first' },
    },
    {
      name: 'solve without settings',
      settings: null,
      run: (a) => a.flows.captureScreenAndGenerate(),
      state: 'Capture',
      dialog: { message: 'Failed: Error: Settings not loaded', resolution: 'Check permissions and try again' },
    },
    {
      name: 'generation failure',
      replies: { generate_solution: fail('Claude API error (401 Unauthorized): bad key') },
      run: (a) => a.flows.captureScreenAndGenerate(),
      state: 'Capture',
      dialog: {
        message: 'Generation failed: Claude API error (401 Unauthorized): bad key',
        resolution: 'Check your API key in Settings and try again.',
      },
    },
    {
      name: 'debug from screen',
      start: withCoding,
      run: (a) => a.flows.debugFromScreen(),
      state: 'Solution',
      status: ['Solution updated!', 'info'],
    },
    {
      name: 'debug from clipboard',
      start: withCoding,
      run: (a) => a.flows.debugFromClipboard(),
      state: 'Solution',
      status: ['Solution updated!', 'info'],
    },
    {
      name: 'enhance from screen',
      start: withDesign,
      run: (a) => a.flows.enhanceFromScreen(),
      state: 'Solution',
      status: ['Design updated!', 'info'],
    },
    {
      name: 'debug failure',
      start: withCoding,
      replies: { debug_solution: fail('Request failed: Timeout was reached') },
      run: (a) => a.flows.debugFromScreen(),
      state: 'Solution',
      dialog: {
        message: 'Debug failed: Request failed: Timeout was reached',
        resolution: 'The request timed out. Try again or use a faster model.',
      },
    },
    {
      name: 'debug capture failure',
      start: withCoding,
      replies: { capture_fullscreen: fail('Failed to capture monitor: x') },
      run: (a) => a.flows.debugFromScreen(),
      state: 'Solution',
      dialog: { message: 'Debug failed: Failed to capture monitor: x', resolution: 'Check permissions and try again' },
    },
    {
      name: 'debug finds no problem',
      start: withCoding,
      replies: { extract_problem: { problem_found: false, title: '', description: '' } },
      run: (a) => a.flows.debugFromScreen(),
      state: 'Solution',
      status: ['No problem found — make sure the problem statement is visible and try again', 'error'],
    },
    {
      name: 'debug clipboard failure',
      start: withCoding,
      replies: { read_clipboard: fail('Failed to read clipboard: gone') },
      run: (a) => a.flows.debugFromClipboard(),
      state: 'Solution',
      dialog: {
        message: 'Debug failed: Failed to read clipboard: gone',
        resolution: 'Copy debug context to clipboard first',
      },
    },
    {
      name: 'enhance clipboard failure reads as a page error',
      start: withDesign,
      replies: { read_clipboard: fail('Failed to read clipboard: gone') },
      run: (a) => a.flows.enhanceFromClipboard(),
      state: 'Solution',
      dialog: {
        message: 'Enhance failed: Error: Failed to read clipboard: gone',
        resolution: 'Copy enhancement requirements to clipboard first',
      },
    },
    {
      name: 'enhance extraction failure shows the text directly',
      start: withDesign,
      replies: {
        extract_problem_from_text: fail('Clipboard text too large (60000 bytes). Maximum allowed: 51200 bytes (50KB)'),
      },
      run: (a) => a.flows.enhanceFromClipboard(),
      state: 'Solution',
      dialog: {
        message: 'Enhance failed: Clipboard text too large (60000 bytes). Maximum allowed: 51200 bytes (50KB)',
        resolution: 'Copy enhancement requirements to clipboard first',
      },
    },
    {
      name: 'enhance clipboard empty',
      start: withDesign,
      replies: { read_clipboard: fail('Clipboard has no text content (may contain an image or be empty)') },
      run: (a) => a.flows.enhanceFromClipboard(),
      state: 'Solution',
      status: ['Clipboard is empty', 'warning'],
      dialog: null,
    },
    {
      name: 'window gone',
      start: { selectedWindow: WINDOW },
      replies: { capture_window: fail('Window with ID 77 not found') },
      run: (a) => a.flows.solveSelectedWindow(),
      state: 'Capture',
      dialog: {
        message: 'Window no longer available: Window with ID 77 not found',
        resolution: 'Select a new window and try again',
      },
    },
    {
      name: 'window id refused',
      start: { ...withCoding, selectedWindow: WINDOW },
      replies: { capture_window: fail('Invalid window handle') },
      run: (a) => a.flows.debugSelectedWindow(),
      state: 'Solution',
      dialog: {
        message: 'Window no longer available: Invalid window handle',
        resolution: 'Select a new window and try again',
      },
    },
    {
      name: 'window capture failing otherwise',
      start: { ...withDesign, selectedWindow: WINDOW },
      replies: { capture_window: fail('Failed to encode PNG: x') },
      run: (a) => a.flows.enhanceSelectedWindow(),
      state: 'Solution',
      dialog: { message: 'Enhance failed: Failed to encode PNG: x', resolution: 'Check permissions and try again' },
    },
    {
      name: 'reset',
      start: { ...withCoding, iterationCount: 3, selectedWindow: WINDOW, capturedImage: 'data:x' },
      run: async (a) => a.shell.resetSession(),
      state: 'Capture',
      status: ['Session reset', 'info'],
    },
  ];

  it.each(cases)('$name', async (c) => {
    setup(c.start, c.settings === undefined ? clone(SETTINGS) : c.settings);
    for (const [name, reply] of Object.entries(c.replies ?? {})) core.reply(name, reply);
    await c.run(app);
    await settle();
    const s = state();
    expect(s.workflowState).toBe(c.state);
    if (c.status) expect([s.statusText, s.statusLevel]).toEqual(c.status);
    if (c.dialog !== undefined) expect(s.errorDialog).toEqual(c.dialog);
    expect(s.extracting).toBe(false);
    expect(s.generating).toBe(false);
    expect(app.shell.streamed.get()).toBe('');
    expect(app.shell.slot.current).toBeNull();
  });
});

describe('preconditions', () => {
  it.each<[string, Partial<AppState>, (a: AppController) => Promise<void>]>([
    ['debug without an answer', {}, (a) => a.flows.debugFromScreen()],
    [
      'debug on a design answer',
      { workflowState: 'Solution', generatedSolution: DESIGN },
      (a) => a.flows.debugFromClipboard(),
    ],
    [
      'enhance on a coding answer',
      { workflowState: 'Solution', generatedSolution: CODING },
      (a) => a.flows.enhanceFromScreen(),
    ],
    ['window solve without a chosen window', {}, (a) => a.flows.solveSelectedWindow()],
  ])('%s does nothing', async (_name, start, run) => {
    setup(start);
    await run(app);
    expect(core.calls).toEqual([]);
    expect(state().statusText).toBe('');
  });

  it('refuses a sixth iteration with the limit warning', async () => {
    setup({ workflowState: 'Solution', generatedSolution: CODING, iterationCount: 5 });
    await app.flows.debugFromScreen();
    expect(core.calls).toEqual([]);
    expect([state().statusText, state().statusLevel]).toEqual([
      'Max iterations reached (5). Reset to start fresh.',
      'warning',
    ]);
  });
});

describe('screen solve', () => {
  it('sends the exact arguments and ends on the returned record', async () => {
    setup();
    const messages = statusHistory();
    await app.flows.captureScreenAndGenerate();
    expect(core.names()).toEqual(['capture_fullscreen', 'extract_problem', 'generate_solution']);
    expect(core.argsOf('extract_problem')).toEqual({
      imageData: 'data:image/png;base64,iVBORw0K',
      model: 'claude-sonnet-4-5',
      language: 'German',
      mode: 'coding',
    });
    expect(core.argsOf('generate_solution')).toEqual({
      problem: PROBLEM,
      mode: 'coding',
      model: 'claude-sonnet-4-5',
      language: 'German',
      programmingLanguage: 'rust',
      designLevel: 'Staff',
      verbosity: 'explanatory',
    });
    expect(messages).toEqual([
      'Capturing screen...',
      'Extracting problem...',
      'Generating Code solution...',
      'Solution generated!',
    ]);
    expect(state()).toMatchObject({
      generatedSolution: CODING,
      displayVerbosity: 'explanatory',
      iterationCount: 0,
      capturedImage: 'data:image/png;base64,iVBORw0K',
      captureSource: 'screen',
    });
  });

  it('lets go of what the answers before kept once a new answer streams, after a debug and at a reset', async () => {
    setup();
    const forgotten: string[] = [];
    registerAnswerCache(() => forgotten.push(`${state().workflowState} ${core.names().at(-1)}`));
    await app.flows.captureScreenAndGenerate();
    expect(forgotten).toEqual(['Processing extract_problem']);
    await app.flows.debugFromScreen();
    expect(forgotten.at(-1)).toBe('Solution debug_solution');
    app.shell.resetSession();
    expect(forgotten).toHaveLength(3);
  });

  it('fills empty settings with the defaults and sends the design verbosity in design mode', async () => {
    setup(
      {},
      settingsWith({
        ui: { mode: 'system-design', codeLanguage: '' },
        llm: { model: 'gpt-5.4', language: '', designLevel: '', designVerbosity: '' },
      }),
    );
    core.reply('generate_solution', DESIGN);
    await app.flows.captureClipboardAndGenerate();
    expect(core.argsOf('extract_problem_from_text')).toEqual({
      text: 'Given an array, find two numbers.',
      model: 'gpt-5.4',
      language: 'English',
      mode: 'system-design',
    });
    expect(core.argsOf('generate_solution')).toEqual({
      problem: PROBLEM,
      mode: 'system-design',
      model: 'gpt-5.4',
      language: 'English',
      programmingLanguage: 'python',
      designLevel: 'Mid',
      verbosity: 'normal',
    });
    expect(state().generatedSolution).toEqual(DESIGN);
  });

  it('streams chunks into the streamed text only while its command runs', async () => {
    setup();
    const generation = core.hold('generate_solution');
    const done = app.flows.captureScreenAndGenerate();
    await settle();
    expect(core.listeners('generate:chunk')).toBe(1);
    core.emit('generate:chunk', { content: '{"code": "def' });
    core.emit('generate:chunk', { content: ' f"' });
    expect(app.shell.streamed.get()).toBe('{"code": "def f"');
    expect(app.shell.received.get()).toBe('{"code": "def f"');
    expect(state()).toMatchObject({ workflowState: 'Processing', generating: true, currentJobType: 'solve' });
    generation.resolve(CODING);
    await done;
    expect(core.listeners('generate:chunk')).toBe(0);
    expect(app.shell.streamed.get()).toBe('');
    expect(app.shell.received.get()).toBe('');
    expect(state().generating).toBe(false);
  });
});

describe('cancellation', () => {
  it('a second capture drops the first job; only the new record is shown', async () => {
    setup();
    const firstGeneration = core.hold('generate_solution');
    const first = app.flows.captureScreenAndGenerate();
    await settle();
    core.emit('generate:chunk', { content: '{"code": "old' });

    const secondGeneration = core.hold('generate_solution');
    const seen = statusHistory();
    const second = app.flows.captureScreenAndGenerate();
    expect(seen[0]).toBe('Cancelled previous job - starting fresh');
    expect(state().workflowState).toBe('Processing');
    await settle();

    // The old command still streams (chunks carry no job) and then finishes.
    core.emit('generate:chunk', { content: ' stream"' });
    firstGeneration.resolve({ ...CODING, code: 'OLD' });
    await first;
    expect(state().generatedSolution).toBeNull();
    expect(state().workflowState).toBe('Processing');
    expect(state().statusText).toBe('Generating Code solution...');
    expect(core.listeners('generate:chunk')).toBe(1);
    expect(core.logs).toContain('Generation was cancelled');

    secondGeneration.resolve(CODING_2);
    await second;
    expect(state().generatedSolution).toEqual(CODING_2);
    expect(state().statusText).toBe('Solution generated!');
  });

  it('a failure of the cancelled job shows nothing', async () => {
    setup();
    const firstExtraction = core.hold('extract_problem');
    const first = app.flows.captureScreenAndGenerate();
    await settle();
    const secondExtraction = core.hold('extract_problem');
    const second = app.flows.captureScreenAndGenerate();
    await settle();
    firstExtraction.reject('Please wait 1 seconds before making another extraction request');
    await first;
    expect(state().errorDialog).toBeNull();
    expect(state().extracting).toBe(true);
    expect(core.logs).toContain('Capture cancelled after extraction');
    secondExtraction.resolve(PROBLEM);
    await second;
    expect(state().workflowState).toBe('Solution');
  });

  it('a reset during extraction returns home at once and the late reply only clears the indicator', async () => {
    setup({ selectedWindow: WINDOW });
    const extraction = core.hold('extract_problem');
    const flow = app.flows.captureScreenAndGenerate();
    await settle();
    expect(state().extracting).toBe(true);
    app.shell.resetSession();
    expect(state()).toMatchObject({
      workflowState: 'Capture',
      capturedImage: null,
      selectedWindow: null,
      statusText: 'Session reset',
      extracting: true,
    });
    extraction.resolve(PROBLEM);
    await flow;
    expect(core.names()).not.toContain('generate_solution');
    expect(state()).toMatchObject({ workflowState: 'Capture', extracting: false, statusText: 'Session reset' });
  });

  it('a generation answer landing just after a reset is dropped', async () => {
    setup();
    const generation = core.hold('generate_solution');
    const flow = app.flows.captureScreenAndGenerate();
    await settle();
    app.shell.resetSession();
    generation.reject('Claude API error (500 Internal Server Error): x');
    await flow;
    expect(state().errorDialog).toBeNull();
    expect(state().workflowState).toBe('Capture');
  });

  // The guard covers jobs from before the reset only: a solve started right after it whose
  // replies all land within the guard's 100 ms still shows its answer.
  it.each([
    {
      name: 'screen solve',
      run: (a: AppController) => a.flows.captureScreenAndGenerate(),
      status: 'Solution generated!',
    },
    {
      name: 'clipboard solve',
      run: (a: AppController) => a.flows.captureClipboardAndGenerate(),
      status: 'Solution generated!',
    },
    {
      name: 'demo',
      run: (a: AppController) => a.flows.runGeneration(null, null, async () => DESIGN),
      status: 'Demo loaded!',
    },
  ])('a $name started right after a reset is not dropped by the guard', async ({ run, status }) => {
    setup();
    app.shell.resetSession();
    await run(app);
    expect(state()).toMatchObject({ workflowState: 'Solution', generating: false, statusText: status });
  });

  it('a debug iteration started right after a reset on a new answer is not dropped', async () => {
    setup();
    app.shell.resetSession();
    app.shell.store.set({ workflowState: 'Solution', generatedSolution: CODING });
    await app.flows.debugFromScreen();
    expect(state()).toMatchObject({
      generatedSolution: CODING_2,
      iterationCount: 1,
      generating: false,
      statusText: 'Solution updated!',
    });
  });

  it('a debug flow does not announce the job it replaces', async () => {
    setup({ workflowState: 'Solution', generatedSolution: CODING });
    core.hold('debug_solution');
    void app.flows.debugFromScreen();
    await settle();
    const seen = statusHistory();
    void app.flows.debugFromClipboard();
    expect(seen).not.toContain('Cancelled previous job - starting fresh');
    expect(seen[0]).toBe('Reading clipboard for debug...');
  });
});

describe('debug and enhance iterations', () => {
  it('counts progress against the previous answer and flashes the frame', async () => {
    setup({ workflowState: 'Solution', generatedSolution: CODING, iterationCount: 2 });
    const reply = core.hold('debug_solution');
    const flow = app.flows.debugFromScreen();
    await settle();
    expect(state().previousAnswerSize).toBe(JSON.stringify(CODING).length);
    expect(state().statusText).toBe('Debugging Solution: Generating...');
    core.emit('debug:chunk', { content: 'abc' });
    core.emit('debug:chunk', { content: 'de' });
    expect(app.shell.streamed.get()).toBe('abcde');
    expect(core.argsOf('debug_solution')).toEqual({
      previousSolution: CODING,
      newProblem: PROBLEM,
      model: 'claude-sonnet-4-5',
      language: 'German',
      programmingLanguage: 'rust',
    });
    reply.resolve(CODING_2);
    await flow;
    expect(state()).toMatchObject({
      generatedSolution: CODING_2,
      iterationCount: 3,
      refreshHighlight: 'purple',
      displayVerbosity: 'explanatory',
      generating: false,
    });
    expect(core.listeners('debug:chunk')).toBe(0);
    vi.advanceTimersByTime(6999);
    expect(state().refreshHighlight).toBe('purple');
    vi.advanceTimersByTime(1);
    expect(state().refreshHighlight).toBe('fading');
    vi.advanceTimersByTime(7000);
    expect(state().refreshHighlight).toBe('none');
  });

  it('sends the design level to enhance', async () => {
    const s = clone(SETTINGS);
    s.ui.mode = 'system-design';
    s.llm.designLevel = '';
    setup({ workflowState: 'Solution', generatedSolution: DESIGN }, s);
    await app.flows.enhanceFromScreen();
    expect(core.argsOf('extract_problem')).toMatchObject({ mode: 'system-design' });
    expect(core.argsOf('enhance_solution')).toEqual({
      previousSolution: DESIGN,
      newProblem: PROBLEM,
      model: 'claude-sonnet-4-5',
      language: 'German',
      designLevel: 'Mid',
    });
    expect(state()).toMatchObject({ iterationCount: 1, generatedSolution: { title: 'Chat v2' } });
  });

  it('reaches the limit after five iterations', async () => {
    setup({ workflowState: 'Solution', generatedSolution: CODING });
    for (let i = 0; i < 5; i++) await app.flows.debugFromClipboard();
    expect(state().iterationCount).toBe(5);
    const before = core.calls.length;
    await app.flows.debugFromScreen();
    expect(core.calls.length).toBe(before);
    expect(state().statusText).toBe('Max iterations reached (5). Reset to start fresh.');
    app.shell.resetSession();
    expect(state().iterationCount).toBe(0);
  });
});

describe('window choice', () => {
  it('lists, selects with a cut title and clears the message after 3 s', async () => {
    setup();
    core.reply('list_windows', [WINDOW, { ...WINDOW, id: 78, title: 'Notes' }]);
    await app.flows.openWindowPicker();
    expect(state()).toMatchObject({ isWindowPickerOpen: true, highlightedIndex: 0, filteredCount: 2 });
    app.flows.selectWindow(WINDOW);
    expect(state()).toMatchObject({ isWindowPickerOpen: false, selectedWindow: WINDOW });
    expect(state().statusText).toBe('Selected: Browser - LeetCode - Two Sum - a very lo...');
    vi.advanceTimersByTime(3000);
    expect(state().statusText).toBe('');
    await app.flows.solveSelectedWindow();
    expect(core.argsOf('capture_window')).toEqual({ windowId: 77 });
  });

  it.each([
    [[], 'Error listing windows: Error: No windows available to capture'],
    [fail('Failed to enumerate windows: x'), 'Error listing windows: Failed to enumerate windows: x'],
  ])('reports a list it cannot offer', async (reply, text) => {
    setup();
    core.reply('list_windows', reply);
    await app.flows.openWindowPicker();
    expect(state().isWindowPickerOpen).toBe(false);
    expect(state().statusText).toBe(text);
  });
});

describe('status setters', () => {
  it('keep levels, clear timers and the dialog apart', () => {
    setup();
    const { shell } = app;
    shell.showInfo('one', 1000);
    shell.setStatusText('two');
    expect([state().statusText, state().statusLevel]).toEqual(['two', 'info']);
    vi.advanceTimersByTime(1000);
    expect(state().statusText).toBe('');
    shell.showWarning('three', 1000);
    shell.showError('four');
    vi.advanceTimersByTime(5000);
    expect([state().statusText, state().statusLevel]).toEqual(['four', 'error']);
    shell.showInfo('five', 500);
    shell.showErrorDialog('Broken', 'Fix it');
    expect(state().statusText).toBe('');
    expect(state().errorDialog).toEqual({ message: 'Broken', resolution: 'Fix it' });
    shell.setStatusText('six');
    vi.advanceTimersByTime(500);
    expect(state().statusText).toBe('six');
    shell.showErrorDialog('Other');
    expect(state().errorDialog).toEqual({ message: 'Other' });
  });
});
