import { describe, expect, it } from 'vitest';
import { actionDisplayName, MISSING_MODIFIER, recordKeyPress, type KeyPress } from './hotkeyRecording';

const k = (key: string, mods = ''): KeyPress => ({
  key,
  ctrlKey: mods.includes('c'),
  metaKey: mods.includes('m'),
  altKey: mods.includes('a'),
  shiftKey: mods.includes('s'),
});

describe('recording a key press', () => {
  it.each<[KeyPress, unknown]>([
    [k('x', 'ca'), { binding: 'Ctrl+Alt+X' }],
    [k('ArrowUp', 'sc'), { binding: 'Ctrl+Shift+Up' }],
    [k('k', 'm'), { binding: 'Ctrl+K' }],
    [k('ArrowLeft', 'a'), { binding: 'Alt+Left' }],
    [k('ArrowDown', 'c'), { binding: 'Ctrl+Down' }],
    [k('ArrowRight', 'c'), { binding: 'Ctrl+Right' }],
    [k(' ', 'c'), { binding: 'Ctrl+Space' }],
    [k('=', 'ca'), { binding: 'Ctrl+Alt+=' }],
    [k('[', 'ca'), { binding: 'Ctrl+Alt+[' }],
    [k('F5', 's'), { binding: 'Shift+F5' }],
    [k('a'), { error: MISSING_MODIFIER }],
    [k('Enter'), { error: MISSING_MODIFIER }],
    [k('Control', 'c'), null],
    [k('Meta', 'm'), null],
    [k('Shift', 's'), null],
    [k('Alt', 'a'), null],
  ])('%j', (press, want) => expect(recordKeyPress(press, 'captureFull', {})).toEqual(want));

  it('refuses a binding another action has, but not the row own one', () => {
    const all = { captureFull: 'Ctrl+Alt+F', captureWindow: 'Ctrl+Alt+X' };
    expect(recordKeyPress(k('x', 'ca'), 'captureFull', all)).toEqual({ error: 'Already used by "Capture Window"' });
    expect(recordKeyPress(k('f', 'ca'), 'captureFull', all)).toEqual({ binding: 'Ctrl+Alt+F' });
  });

  it.each([
    ['captureFull', 'Capture Full'],
    ['diagramOrientationToggle', 'Diagram Orientation Toggle'],
    ['quit', 'Quit'],
  ])('names %s as %s', (a, want) => expect(actionDisplayName(a)).toBe(want));
});
