import { describe, expect, it } from 'vitest';
import { errorText } from '../bridge';
import { frameModifierClass, type FrameInputs } from './frameState';
import { friendlyErrorHint } from './friendlyErrorHint';
import { JobSlot, createJob, isCancelled } from './jobs';
import { iterationPercent, streamedKilobytes } from './progress';
import { isLinuxUserAgent } from './documentAttributes';

const FORMAT = 'The AI returned an unexpected response format. Try generating again.';
const KEY = 'Check your API key in Settings and try again.';
const RATE = 'Rate limit reached. Please wait a moment and try again.';
const TIMEOUT = 'The request timed out. Try again or use a faster model.';
const NETWORK = 'Network error. Check your internet connection and try again.';
const OTHER = 'An unexpected error occurred. Check your settings and try again.';

describe('friendlyErrorHint', () => {
  it.each([
    ['Failed to parse solution: EOF', FORMAT],
    ['invalid type: null, expected a string', FORMAT],
    ['expected a string at line 1', FORMAT],
    ['No API key configured for openai', KEY],
    ['missing api_key', KEY],
    ['Unauthorized', KEY],
    ['Claude API error (401 Unauthorized): ...', KEY],
    ['Rate limit exceeded', RATE],
    ['API error: 429 - slow down', RATE],
    ['Please wait 2 seconds before making another generation request', OTHER],
    ['Request failed: timeout was reached', TIMEOUT],
    ['Timeout exceeded', TIMEOUT],
    ['fetch failed', NETWORK],
    ['connect ECONNREFUSED 127.0.0.1:443', NETWORK],
    ['Failed to fetch', NETWORK],
    ['a network error', NETWORK],
    // Case-sensitive: these spellings are not in the table.
    ['Network error: reset', OTHER],
    ['TIMEOUT', OTHER],
    ['rate limit hit', OTHER],
    ['api key missing', OTHER],
    ['FAILED TO PARSE', OTHER],
    ['', OTHER],
    // The first matching row wins.
    ['Failed to parse reply of 429 from network', FORMAT],
    ['401 after timeout', KEY],
    ['429 Timeout', RATE],
    ['timeout on network', TIMEOUT],
  ])('%j', (error, hint) => {
    expect(friendlyErrorHint(error)).toBe(hint);
  });
});

describe('errorText', () => {
  it.each([
    ['Command failed', 'Command failed'],
    [new Error('Settings not loaded'), 'Error: Settings not loaded'],
    [new TypeError('x is undefined'), 'TypeError: x is undefined'],
    [42, '42'],
  ])('%j', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe('job ids', () => {
  it.each([
    ['screen-solve-', 'solve', 'screen-solve-1700000000123'],
    ['clipboard-solve-', 'solve', 'clipboard-solve-1700000000123'],
    ['solve-window-', 'solve', 'solve-window-1700000000123'],
    ['debug-window-', 'debug', 'debug-window-1700000000123'],
    ['enhance-window-', 'enhance', 'enhance-window-1700000000123'],
    ['debug-screen-', 'debug', 'debug-screen-1700000000123'],
    ['enhance-clipboard-', 'enhance', 'enhance-clipboard-1700000000123'],
    ['demo-', 'generate', 'demo-1700000000123'],
  ] as const)('%s', (prefix, type, id) => {
    const job = createJob(prefix, type, 1700000000123);
    expect(job).toMatchObject({ id, type, startTime: 1700000000123 });
    expect(isCancelled(job)).toBe(false);
  });
});

describe('JobSlot', () => {
  it('cancels the holder when a new job takes it and only the holder releases it', () => {
    const slot = new JobSlot();
    const a = createJob('screen-solve-', 'solve', 1);
    const b = createJob('clipboard-solve-', 'solve', 2);
    expect(slot.take(a)).toBe(false);
    expect(slot.take(b)).toBe(true);
    expect(isCancelled(a)).toBe(true);
    expect(isCancelled(b)).toBe(false);
    expect(slot.ownedBy(a)).toBe(false);
    slot.release(a);
    expect(slot.current).toBe(b);
    slot.release(b);
    expect(slot.current).toBeNull();
    // An empty slot lets a cancelled flow clean up after itself.
    expect(slot.ownedBy(a)).toBe(true);
  });

  it('cancel empties the slot and sets the handle', () => {
    const slot = new JobSlot();
    const a = createJob('debug-screen-', 'debug', 1);
    slot.take(a);
    slot.cancel();
    expect(isCancelled(a)).toBe(true);
    expect(slot.current).toBeNull();
  });
});

describe('progress figures', () => {
  it.each([
    [2500, 4000, 50],
    [0, 4000, 0],
    [4749, 4000, 95],
    [6000, 4000, 95],
    [1_000_000, 4000, 95],
    [1, 4000, 0],
    [25, 4000, 1],
  ])('%i streamed of a %i-character answer is %i %%', (streamed, previous, percent) => {
    expect(iterationPercent(streamed, previous)).toBe(percent);
  });

  it.each([
    [0, 0],
    [511, 0],
    [512, 1],
    [27_000, 26],
  ])('%i characters show %i KB', (length, kb) => {
    expect(streamedKilobytes(length)).toBe(kb);
  });
});

describe('frame modifier', () => {
  const base: FrameInputs = {
    iterationCount: 0,
    extractionFailed: false,
    extracting: false,
    generating: false,
    workflowState: 'Capture',
    refreshHighlight: 'none',
  };
  it.each<[Partial<FrameInputs>, string | null]>([
    [{}, null],
    [{ workflowState: 'Processing' }, null],
    [{ iterationCount: 5, extracting: true, workflowState: 'Solution' }, 'workflow-border--locked'],
    [{ extractionFailed: true, generating: true }, 'workflow-border--locked'],
    [{ extracting: true, generating: true }, 'workflow-border--extracting'],
    [{ generating: true, workflowState: 'Solution', refreshHighlight: 'purple' }, 'workflow-border--generating'],
    [{ workflowState: 'Solution', refreshHighlight: 'purple' }, 'workflow-border--refreshed'],
    [{ workflowState: 'Solution', refreshHighlight: 'fading' }, 'workflow-border--refreshed-fading'],
    [{ workflowState: 'Solution', iterationCount: 4 }, 'workflow-border--solution'],
    [{ workflowState: 'Capture', refreshHighlight: 'purple' }, null],
  ])('%j', (inputs, expected) => {
    expect(frameModifierClass({ ...base, ...inputs })).toBe(expected);
  });
});

describe('Linux detection', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', true],
    ['Mozilla/5.0 (X11; LINUX x86_64)', true],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120', false],
    ['Mozilla/5.0 (Windows; Linux subsystem)', false],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', false],
  ])('%s', (ua, linux) => {
    expect(isLinuxUserAgent(ua)).toBe(linux);
  });
});
