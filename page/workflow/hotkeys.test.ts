import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createHotkeyHandler, normaliseHotkeyPayload, type HotkeyTable } from './hotkeys';
import { moveStep, scrollStep } from './hotkeySteps';
import { settingsWith } from './fixtures.test-support';
import { codingAnswer as codingSolution, designAnswer as designSolution } from './fixtures.test-support';

describe('repeat steps', () => {
  it.each([
    [0, 60, 12],
    [1, 133, 28],
    [2, 212, 45],
    [3, 295, 63],
    [4, 382, 83],
    [5, 471, 103],
    [6, 562, 124],
    [7, 656, 146],
    [8, 751, 168],
    [9, 848, 180],
    [10, 946, 180],
  ])('step %i scrolls %i and moves %i pixels', (n, scroll, move) => {
    expect([scrollStep(n), moveStep(n)]).toEqual([scroll, move]);
  });
});

describe('payload normalisation', () => {
  it.each([
    ['reset', { action: 'reset', state: 'pressed' }],
    ['scrollUp', null],
    [
      { action: 'scrollUp', state: 'released' },
      { action: 'scrollUp', state: 'released' },
    ],
    [{ state: 'pressed' }, null],
    [42, null],
  ])('%j', (payload, want) => expect(normaliseHotkeyPayload(payload)).toEqual(want));
});

type Calls = Array<[string, ...unknown[]]>;

function tableWith(calls: Calls, patch: Partial<HotkeyTable> = {}): HotkeyTable {
  const op =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  const names = [
    'toggleMode',
    'captureScreenAndGenerate',
    'openWindowPicker',
    'captureClipboardAndGenerate',
    'debugFromScreen',
    'debugFromClipboard',
    'enhanceFromScreen',
    'enhanceFromClipboard',
    'solveSelectedWindow',
    'debugSelectedWindow',
    'enhanceSelectedWindow',
    'resetSession',
    'togglePrivacyOverlay',
    'toggleDiagramOrientation',
    'setTransparency',
    'scrollSolution',
    'moveWindow',
    'clearMoveCache',
    'changeFontSize',
    'showInfo',
    'windowPickerNavigate',
    'windowPickerConfirm',
    'closeWindowPicker',
    'toggleQuickReference',
  ];
  const ops = Object.fromEntries(names.map((n) => [n, op(n)])) as Record<string, unknown>;
  return {
    isWindowPickerOpen: false,
    selectedWindow: null,
    settings: settingsWith(),
    workflowState: 'Capture',
    generatedSolution: null,
    extractionFailed: false,
    ...ops,
    quitApp: async () => {
      calls.push(['quitApp']);
    },
    ...patch,
  } as HotkeyTable;
}

const clock = () => ({
  now: () => Date.now(),
  setTimeout: (r: () => void, ms: number) => setTimeout(r, ms),
  clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (r: () => void, ms: number) => setInterval(r, ms),
  clearInterval: (h: unknown) => clearInterval(h as ReturnType<typeof setInterval>),
});
const quiet = { log: () => {}, warn: () => {}, error: () => {} };
const press = (action: string) => ({ action, state: 'pressed' });
const release = (action: string) => ({ action, state: 'released' });

describe('hotkey handler', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it('drops a second non-repeatable press within 300 ms, whatever its action', () => {
    const calls: Calls = [];
    const h = createHotkeyHandler(() => tableWith(calls), clock(), quiet);
    h.handle(press('fontUp'));
    vi.advanceTimersByTime(299);
    h.handle(press('fontDown'));
    h.handle(release('fontUp'));
    vi.advanceTimersByTime(1);
    h.handle(press('fontDown'));
    expect(calls).toEqual([
      ['changeFontSize', 1],
      ['changeFontSize', -1],
    ]);
  });

  it('repeats a held move key in growing steps at 0, 400, 450 ms and stops on release', () => {
    const calls: Calls = [];
    const h = createHotkeyHandler(() => tableWith(calls), clock(), quiet);
    h.handle(press('moveWindowRight'));
    const at = (ms: number) => {
      vi.advanceTimersByTime(ms);
      return calls.filter((c) => c[0] === 'moveWindow').map((c) => c[2]);
    };
    expect(at(0)).toEqual([12]);
    expect(at(399)).toEqual([12]);
    expect(at(1)).toEqual([12, 28]);
    expect(at(50)).toEqual([12, 28, 45]);
    h.handle(release('moveWindowRight'));
    expect(at(1000)).toEqual([12, 28, 45]);
    expect(calls.at(-1)).toEqual(['clearMoveCache']);
  });

  it('moves the picker highlight every 200 ms after 550 ms while the picker is open', () => {
    const calls: Calls = [];
    const h = createHotkeyHandler(() => tableWith(calls, { isWindowPickerOpen: true }), clock(), quiet);
    h.handle(press('scrollDown'));
    vi.advanceTimersByTime(549);
    expect(calls).toEqual([['windowPickerNavigate', 1]]);
    vi.advanceTimersByTime(1 + 200);
    expect(calls).toHaveLength(3);
    h.handle(release('scrollDown'));
  });

  it('restarts a held key from step 0 on a second press; held keys are never debounced', () => {
    const calls: Calls = [];
    const h = createHotkeyHandler(() => tableWith(calls), clock(), quiet);
    h.handle(press('scrollDown'));
    vi.advanceTimersByTime(450);
    h.handle(press('scrollDown'));
    vi.advanceTimersByTime(100);
    h.handle(release('scrollDown'));
    vi.advanceTimersByTime(1000);
    expect(calls.map((c) => c[2])).toEqual([60, 133, 212, 60]);
  });

  it('reads the table at event time, not at subscription', () => {
    const calls: Calls = [];
    let table = tableWith(calls, { workflowState: 'Processing' });
    const h = createHotkeyHandler(() => table, clock(), quiet);
    table = tableWith(calls);
    h.handle(press('modeToggle'));
    expect(calls).toEqual([['toggleMode']]);
  });

  const coding = { workflowState: 'Solution' as const, generatedSolution: codingSolution() };
  const design = { workflowState: 'Solution' as const, generatedSolution: designSolution() };
  const win = { id: 1, title: 't', app_name: 'a', width: 1, height: 1 } as unknown as HotkeyTable['selectedWindow'];
  it.each<[string, Partial<HotkeyTable>, Calls]>([
    ['captureFull', {}, [['captureScreenAndGenerate']]],
    ['captureFull', coding, [['debugFromScreen']]],
    ['captureFull', design, [['enhanceFromScreen']]],
    ['captureClipboard', design, [['enhanceFromClipboard']]],
    ['captureClipboard', {}, [['captureClipboardAndGenerate']]],
    ['captureWindow', {}, [['openWindowPicker']]],
    ['captureWindow', { isWindowPickerOpen: true }, [['windowPickerConfirm']]],
    ['captureWindow', { selectedWindow: win }, [['solveSelectedWindow']]],
    ['captureWindow', { ...coding, selectedWindow: win }, [['debugSelectedWindow']]],
    ['modeToggle', coding, [['showInfo', 'Mode toggle only available on home screen']]],
    ['modeToggle', { extractionFailed: true }, [['showInfo', 'Mode toggle disabled — reset first']]],
    ['debug', design, [['showInfo', 'Debug requires a coding solution first']]],
    ['enhance', coding, [['showInfo', 'Enhance requires a design solution first']]],
    ['enhance', design, [['enhanceFromScreen']]],
    ['reset', { isWindowPickerOpen: true }, [['closeWindowPicker'], ['resetSession']]],
    ['transparencyUp', { settings: settingsWith({ ui: { currentTransparency: 9 } }) }, [['setTransparency', 9]]],
    ['transparencyDown', { settings: settingsWith({ ui: { currentTransparency: 0 } }) }, [['setTransparency', 0]]],
    ['transparencyUp', { settings: null }, [['setTransparency', 1]]],
    ['info', {}, [['toggleQuickReference']]],
    ['quit', {}, [['quitApp']]],
    ['foo', {}, [['showInfo', 'Unknown action: foo']]],
  ])('%s in %j', (action, patch, want) => {
    const calls: Calls = [];
    createHotkeyHandler(() => tableWith(calls, patch), clock(), quiet).handle(press(action));
    expect(calls).toEqual(want);
  });

  it('logs a failed quit and keeps handling events', async () => {
    const calls: Calls = [];
    const errors: unknown[][] = [];
    const table = tableWith(calls, { quitApp: () => Promise.reject('gone') });
    const h = createHotkeyHandler(() => table, clock(), { ...quiet, error: (...a) => errors.push(a) });
    h.handle(press('quit'));
    await vi.advanceTimersByTimeAsync(300);
    h.handle(press('reset'));
    expect(errors).toEqual([['Failed to quit app:', 'gone']]);
    expect(calls).toEqual([['resetSession']]);
  });

  it('dispose stops running repeats', () => {
    const calls: Calls = [];
    const h = createHotkeyHandler(() => tableWith(calls), clock(), quiet);
    h.handle(press('scrollLeft'));
    h.dispose();
    vi.advanceTimersByTime(2000);
    expect(calls).toEqual([['scrollSolution', 'left', 60]]);
  });
});
