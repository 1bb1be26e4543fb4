import { describe, expect, it } from 'vitest';
import { settingsWith } from '../workflow/fixtures.test-support';
import { INITIAL_STATE } from '../workflow/state';
import { fitWordmark } from './Header';
import { contentInsets } from './Overlay';
import { bindingOf, chipKey } from './hotkeys';
import { filterWindows, pickerCountText, pickerNavigationText } from './WindowPicker';

describe('chipKey', () => {
  it.each([
    ['Ctrl+Alt+W', 'W'],
    ['Ctrl+Alt+=', '+'],
    ['Ctrl+Alt+-', '-'],
    ['Ctrl+Alt+Left', '←'],
    ['Ctrl+Alt+Right', '→'],
    ['Shift+Up', '↑'],
    ['Ctrl+Alt+Down', '↓'],
    ['F5', 'F5'],
    ['Ctrl+Alt+[', '['],
  ])('%s → %s', (binding, key) => expect(chipKey(binding)).toBe(key));
});

describe('bindingOf', () => {
  it('takes the user binding and falls back to the default when missing or empty', () => {
    const s = settingsWith();
    s.hotkeys.captureWindow = 'Shift+Alt+Q';
    s.hotkeys.captureFull = '';
    delete (s.hotkeys as Partial<typeof s.hotkeys>).fontUp;
    expect([
      bindingOf(s, 'captureWindow'),
      bindingOf(s, 'captureFull'),
      bindingOf(s, 'fontUp'),
      bindingOf(null, 'reset'),
    ]).toEqual(['Shift+Alt+Q', 'Ctrl+Alt+F', 'Ctrl+Alt+=', 'Ctrl+Alt+R']);
  });
});

describe('window picker texts', () => {
  const w = (id: number, title: string, app_name: string) => ({ id, title, app_name, x: 0, y: 0, width: 1, height: 1 });
  const windows = [w(1, 'Meeting NOTES', 'Editor'), w(2, 'Shell', 'notes-cli'), w(3, 'Music', 'Player')];

  it.each([
    ['', [1, 2, 3]],
    ['   ', [1, 2, 3]],
    [' Notes ', [1, 2]],
    ['PLAY', [3]],
    ['zzz', []],
  ])('filter %j keeps %j', (filter, ids) => expect(filterWindows(windows, filter).map((x) => x.id)).toEqual(ids));

  it.each([
    [3, 3, false, '3 of 3 windows'],
    [1, 1, false, '1 of 1 window'],
    [0, 1, true, '0 of 1 window (filtered)'],
    [1, 4, true, '1 of 4 windows (filtered)'],
  ])('count %i of %i filtered=%s', (shown, total, filtered, text) =>
    expect(pickerCountText(shown, total, filtered)).toBe(text),
  );

  it.each([
    ['K', 'J', 'W', 'K/J to navigate, W to select'],
    ['K', undefined, 'W', 'Scroll Up/Down to navigate, W to select'],
    ['K', 'J', '', 'K/J to navigate, Capture Window to select'],
  ])('navigation %s/%s/%s', (up, down, confirm, text) => expect(pickerNavigationText(up, down, confirm)).toBe(text));
});

describe('contentInsets', () => {
  it.each([
    ['Capture', false, false, { top: 48, left: 50, right: 50, bottom: 50 }],
    ['Capture', false, true, { top: 76, left: 50, right: 50, bottom: 50 }],
    ['Processing', false, false, { top: 48, left: 50, right: 50, bottom: 50 }],
    ['Processing', true, false, { top: 48, left: 15, right: 15, bottom: 50 }],
    ['Solution', false, true, { top: 72, left: 15, right: 15, bottom: 35 }],
  ] as const)('%s streaming=%s banner=%s', (workflowState, streaming, banner, insets) => {
    expect(contentInsets({ ...INITIAL_STATE, workflowState }, streaming, banner)).toEqual(insets);
  });
});

describe('fitWordmark', () => {
  // A 480 px header whose model name ends at 60 and whose buttons begin at 360; the wordmark is
  // 100 px wide with its text, 16 px without.
  const room = { width: 480, leftEnd: 60, rightStart: 360, full: 100, mark: 16 };
  it.each([
    ['centred where it fits', room, { text: true, shown: true, shift: 0 }],
    ['moved left, off the buttons', { ...room, rightStart: 280 }, { text: true, shown: true, shift: -18 }],
    ['moved right, off a long model name', { ...room, leftEnd: 200 }, { text: true, shown: true, shift: 18 }],
    [
      'the mark alone when the text has no room',
      { ...room, leftEnd: 170, rightStart: 270 },
      { text: false, shown: true, shift: 0 },
    ],
    [
      'nothing when not even the mark fits',
      { ...room, leftEnd: 230, rightStart: 250 },
      { text: false, shown: false, shift: 0 },
    ],
  ])('%s', (_, r, fit) => expect(fitWordmark(r)).toEqual(fit));
});
