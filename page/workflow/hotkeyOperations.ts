// The operations behind the hotkeys that are not solve flows: mode, font, transparency, privacy,
// diagram direction, scrolling and moving the window. Each reads the settings as the page last
// stored them.
import { errorText } from '../bridge';
import { FALLBACK_WORK_AREA, FONT_SCALE_MAX, FONT_SCALE_MIN, SCROLL_VIEWPORT_SHARE } from './hotkeySteps';
import type { MoveDirection, ScrollDirection } from './hotkeys';
import type { Settings } from './settings';
import type { Shell } from './shellState';

export interface MoveCache {
  x: number;
  y: number;
  width: number;
  height: number;
  monitorX: number;
  monitorY: number;
  monitorW: number;
  monitorH: number;
}

export interface HotkeyOperations {
  toggleMode(): Promise<void>;
  changeFontSize(delta: 1 | -1): Promise<void>;
  setTransparency(step: number): Promise<void>;
  togglePrivacyOverlay(): Promise<void>;
  toggleDiagramOrientation(): Promise<void>;
  scrollSolution(direction: ScrollDirection, pixels: number): void;
  moveWindow(direction: MoveDirection, pixels: number): Promise<void>;
  clearMoveCache(): void;
  windowPickerNavigate(delta: 1 | -1): void;
}

export const clampFontScale = (scale: number) => Math.min(FONT_SCALE_MAX, Math.max(FONT_SCALE_MIN, scale));

export function createHotkeyOperations(
  shell: Shell,
  applyBackgroundOpacity: (value: number) => void,
): HotkeyOperations {
  const { deps, store } = shell;
  let moveCache: MoveCache | null = null;
  const settings = () => store.get().settings;
  const persist = (s: Settings) => deps.core.persistSettings(s);

  async function readGeometry(): Promise<MoveCache> {
    const scale = await deps.window.scaleFactor();
    const pos = await deps.window.outerPosition();
    const size = await deps.window.outerSize();
    const monitor = await deps.window.currentMonitor();
    const area = monitor
      ? { x: monitor.x / scale, y: monitor.y / scale, width: monitor.width / scale, height: monitor.height / scale }
      : FALLBACK_WORK_AREA;
    return {
      x: pos.x / scale,
      y: pos.y / scale,
      width: size.width / scale,
      height: size.height / scale,
      monitorX: area.x,
      monitorY: area.y,
      monitorW: area.width,
      monitorH: area.height,
    };
  }

  return {
    async toggleMode() {
      const s = settings();
      if (!s) return;
      const mode = s.ui.mode === 'coding' ? 'system-design' : 'coding';
      const next: Settings = { ...s, ui: { ...s.ui, mode } };
      store.set({ settings: next });
      try {
        await persist(next);
      } catch (error) {
        deps.console.error('Error persisting mode:', error);
      }
      shell.showInfo(`Switched to ${mode === 'coding' ? 'Coding' : 'System Design'} mode`);
    },

    async changeFontSize(delta) {
      const s = settings();
      if (!s) return;
      const scale = clampFontScale((s.ui.fontScale || 1) + 0.1 * delta);
      const next: Settings = { ...s, ui: { ...s.ui, fontScale: scale } };
      try {
        await persist(next);
      } catch (error) {
        deps.console.error('Failed to save font scale:', error);
        return;
      }
      // Another change may have landed meanwhile; only the scale is this action's.
      const latest = settings() ?? next;
      store.set({ settings: { ...latest, ui: { ...latest.ui, fontScale: scale } } });
      shell.showInfo(`Font scale: ${Math.round(scale * 100)}%`);
    },

    async setTransparency(step) {
      const s = settings();
      if (!s) return;
      let opacity: number;
      try {
        opacity = await deps.core.setWindowTransparency(step);
      } catch (error) {
        deps.console.error('Error setting transparency:', error);
        return;
      }
      const latest = settings() ?? s;
      const next: Settings = { ...latest, ui: { ...latest.ui, currentTransparency: step } };
      store.set({ settings: next });
      persist(next).catch((error) => deps.console.error('Failed to persist transparency:', error));
      applyBackgroundOpacity(opacity);
    },

    async togglePrivacyOverlay() {
      const { privacyOn, nativeAntiCapture } = store.get();
      const enabled = !privacyOn;
      const state = enabled ? 'enabled' : 'disabled';
      if (!nativeAntiCapture) {
        store.set({ privacyOn: enabled });
        shell.showInfo(`Privacy mode ${state}`);
        return;
      }
      try {
        await deps.core.setWindowsAntiCapture(enabled);
        store.set({ privacyOn: enabled });
        const s = settings();
        if (s) {
          const next: Settings = { ...s, privacy: { ...s.privacy, windowsExcludeFromCapture: enabled } };
          store.set({ settings: next });
          await persist(next);
        }
        shell.showInfo(`Privacy mode ${state} (anti-capture)`);
      } catch (error) {
        deps.console.error('Failed to toggle Windows anti-capture:', error);
        shell.showInfo(`Failed to toggle privacy mode: ${errorText(error)}`);
      }
    },

    async toggleDiagramOrientation() {
      const s = settings();
      if (!s) return;
      const value = s.llm.diagramOrientation === 'TB' ? 'LR' : 'TB';
      const next: Settings = { ...s, llm: { ...s.llm, diagramOrientation: value } };
      try {
        await persist(next);
      } catch (error) {
        shell.showInfo(`Error toggling diagram orientation: ${errorText(error)}`, 3000);
        return;
      }
      const latest = settings() ?? next;
      store.set({ settings: { ...latest, llm: { ...latest.llm, diagramOrientation: value } } });
      shell.showInfo(`Diagram orientation: ${value}`);
    },

    scrollSolution(direction, pixels) {
      if (direction === 'left' || direction === 'right') {
        const by = direction === 'left' ? -pixels : pixels;
        for (const el of Array.from(deps.root.ownerDocument.querySelectorAll<HTMLElement>('.scrollable-diagram'))) {
          el.scrollBy({ left: by, behavior: 'instant' as ScrollBehavior });
        }
        return;
      }
      const container = shell.answerContainer.current;
      if (!container) return;
      const amount = Math.min(pixels, Math.round(SCROLL_VIEWPORT_SHARE * container.clientHeight));
      container.scrollBy({ top: direction === 'up' ? -amount : amount, behavior: 'instant' as ScrollBehavior });
    },

    async moveWindow(direction, pixels) {
      let from = moveCache;
      if (!from) {
        try {
          from = await readGeometry();
        } catch (error) {
          deps.console.error('Error reading window position:', error);
          return;
        }
        // A step that finished meanwhile holds the newer position.
        if (moveCache) from = moveCache;
      }
      let { x, y } = from;
      if (direction === 'left') x = Math.max(from.monitorX, x - pixels);
      else if (direction === 'right') x = Math.min(from.monitorX + from.monitorW - from.width, x + pixels);
      else if (direction === 'up') y = Math.max(from.monitorY, y - pixels);
      else y = Math.min(from.monitorY + from.monitorH - from.height, y + pixels);
      moveCache = { ...from, x, y };
      try {
        await deps.window.setPosition(x, y);
      } catch (error) {
        deps.console.error('Error moving window:', error);
      }
    },

    clearMoveCache() {
      moveCache = null;
    },

    windowPickerNavigate(delta) {
      const { highlightedIndex, filteredCount } = store.get();
      const index = filteredCount === 0 ? 0 : Math.min(filteredCount - 1, Math.max(0, highlightedIndex + delta));
      store.set({ highlightedIndex: index });
    },
  };
}
