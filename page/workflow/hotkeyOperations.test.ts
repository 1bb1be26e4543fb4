import { describe, expect, it } from 'vitest';
import { createHotkeyOperations } from './hotkeyOperations';
import { createShell } from './shellState';
import { fail, fakeCore, type FakeCore } from './fakeDeps.test-support';
import { settingsWith } from './fixtures.test-support';
import type { Settings } from './settings';

function setup(settings: Settings | null = settingsWith(), patch: Partial<FakeCore['deps']['window']> = {}) {
  const core = fakeCore();
  Object.assign(core.deps.window, patch);
  const shell = createShell(core.deps);
  shell.store.set({ settings });
  const opacities: number[] = [];
  const ops = createHotkeyOperations(shell, (v) => opacities.push(v));
  return { core, shell, ops, opacities };
}
const persisted = (core: FakeCore) =>
  core.calls.filter((c) => c.name === 'persist_settings').map((c) => c.args.settings as Settings);

describe('font scale', () => {
  it.each([
    [1, 1, 1.1, 'Font scale: 110%'],
    [1.5, 1, 1.5, 'Font scale: 150%'],
    [0.7, -1, 0.7, 'Font scale: 70%'],
    [0, 1, 1.1, 'Font scale: 110%'],
  ])('from %f by %i', async (from, delta, want, text) => {
    const { core, shell, ops } = setup(settingsWith({ ui: { fontScale: from } }));
    await ops.changeFontSize(delta as 1 | -1);
    expect(persisted(core).map((s) => s.ui.fontScale)).toEqual([want]);
    expect(shell.store.get().settings?.ui.fontScale).toBe(want);
    expect(shell.store.get().statusText).toBe(text);
  });

  it('changes nothing when the write fails', async () => {
    const { core, shell, ops } = setup();
    core.reply('persist_settings', fail('disk full'));
    await ops.changeFontSize(1);
    expect(shell.store.get().settings?.ui.fontScale).toBe(1);
    expect(core.logs).toContain('Failed to save font scale: disk full');
  });
});

describe('transparency', () => {
  it('stores the step and applies the reply opacity', async () => {
    const { core, shell, ops, opacities } = setup();
    core.reply('set_window_transparency', 0.2);
    await ops.setTransparency(8);
    expect(core.argsOf('set_window_transparency')).toEqual({ transparency: 8 });
    expect(shell.store.get().settings?.ui.currentTransparency).toBe(8);
    expect(persisted(core).map((s) => s.ui.currentTransparency)).toEqual([8]);
    expect(opacities).toEqual([0.2]);
  });

  it('changes nothing when the window refuses', async () => {
    const { core, shell, ops, opacities } = setup();
    core.reply('set_window_transparency', fail('no compositor'));
    await ops.setTransparency(8);
    expect([shell.store.get().settings?.ui.currentTransparency, persisted(core).length, opacities]).toEqual([7, 0, []]);
  });
});

describe('privacy', () => {
  it('on x11 only shows the overlay and stores nothing', async () => {
    const { core, shell, ops } = setup();
    await ops.togglePrivacyOverlay();
    expect([shell.store.get().privacyOn, shell.store.get().statusText]).toEqual([true, 'Privacy mode enabled']);
    expect(core.names()).not.toContain('set_windows_anti_capture');
  });

  it('on win32 switches anti-capture and stores it', async () => {
    const { core, shell, ops } = setup(settingsWith({ privacy: { windowsExcludeFromCapture: false } }));
    shell.store.set({ nativeAntiCapture: true });
    await ops.togglePrivacyOverlay();
    expect(core.argsOf('set_windows_anti_capture')).toEqual({ enabled: true });
    expect(persisted(core).map((s) => s.privacy.windowsExcludeFromCapture)).toEqual([true]);
    expect(shell.store.get().statusText).toBe('Privacy mode enabled (anti-capture)');
  });

  it('on win32 reports a refusal', async () => {
    const { core, shell, ops } = setup();
    shell.store.set({ nativeAntiCapture: true });
    core.reply('set_windows_anti_capture', fail('denied'));
    await ops.togglePrivacyOverlay();
    expect([shell.store.get().privacyOn, shell.store.get().statusText]).toEqual([
      false,
      'Failed to toggle privacy mode: denied',
    ]);
  });
});

describe('mode and diagram orientation', () => {
  it('toggles the mode at once and says so', async () => {
    const { core, shell, ops } = setup();
    await ops.toggleMode();
    expect(shell.store.get().settings?.ui.mode).toBe('system-design');
    expect(persisted(core)).toHaveLength(1);
    expect(shell.store.get().statusText).toBe('Switched to System Design mode');
  });

  it('keeps the orientation when the write fails', async () => {
    const { core, shell, ops } = setup();
    core.reply('persist_settings', fail('bad'));
    await ops.toggleDiagramOrientation();
    expect([shell.store.get().settings?.llm.diagramOrientation, shell.store.get().statusText]).toEqual([
      'TB',
      'Error toggling diagram orientation: bad',
    ]);
  });
});

describe('moving the window', () => {
  // Scale 2: the fake window is at (100.5, 49.5) logical, 500.5 x 800 logical.
  it('reads the window once per hold and stops at the work area edge', async () => {
    let reads = 0;
    const { core, ops } = setup(settingsWith(), {
      scaleFactor: async () => {
        reads += 1;
        return 2;
      },
      currentMonitor: async () => ({ x: 0, y: 0, width: 1600, height: 2000 }),
    });
    for (const px of [12, 28, 45, 63, 83, 103, 124]) await ops.moveWindow('right', px);
    const xs = core.calls.filter((c) => c.name === 'plugin:window|set_position').map((c) => c.args.x);
    // Work area 800 logical wide, window 500.5: the right edge is reached at 299.5.
    expect(xs).toEqual([112.5, 140.5, 185.5, 248.5, 299.5, 299.5, 299.5]);
    expect(reads).toBe(1);
    ops.clearMoveCache();
    await ops.moveWindow('up', 100);
    expect(reads).toBe(2);
    expect(core.calls.at(-1)?.args).toEqual({ x: 100.5, y: 0 });
  });

  it('uses a 3840 x 2160 area without a monitor and stops on a read failure', async () => {
    const { core, ops } = setup(settingsWith(), { currentMonitor: async () => null });
    await ops.moveWindow('down', 5000);
    expect(core.calls.at(-1)?.args).toEqual({ x: 100.5, y: 2160 - 800 });
    ops.clearMoveCache();
    const broken = setup(settingsWith(), { outerPosition: () => Promise.reject('gone') });
    await broken.ops.moveWindow('left', 12);
    expect(broken.core.names()).not.toContain('plugin:window|set_position');
    expect(broken.core.logs).toContain('Error reading window position: gone');
  });
});

describe('picker navigation', () => {
  it.each([
    [0, 3, -1, 0],
    [1, 3, 1, 2],
    [2, 3, 1, 2],
    [4, 0, 1, 0],
  ])('from %i of %i by %i', (from, count, delta, want) => {
    const { shell, ops } = setup();
    shell.store.set({ highlightedIndex: from, filteredCount: count });
    ops.windowPickerNavigate(delta as 1 | -1);
    expect(shell.store.get().highlightedIndex).toBe(want);
  });
});
