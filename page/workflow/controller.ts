// The shell and its flows, built once per page.
import type { ShellDeps } from './deps';
import type { Demo } from './demo';
import { createDemo } from './demo';
import type { Flows } from './flows';
import { createFlows } from './flows';
import type { Shell } from './shellState';
import { createShell } from './shellState';
import { applyOpacity, startUp } from './startup';
import type { PanelHost } from './panelHost';
import { createPanelHost } from './panelHost';

export interface AppController {
  shell: Shell;
  flows: Flows;
  demo: Demo;
  // Opens, closes and saves the settings and quick-reference panels (header buttons use it too).
  panels: PanelHost;
  applyBackgroundOpacity(value: number): void;
  // The hotkey actions install their handler here; events arriving before it are dropped.
  hotkeyHandler: { current: (payload: unknown) => void };
  start(): void;
  dispose(): void;
}

export function createAppController(deps: ShellDeps): AppController {
  const shell = createShell(deps);
  const flows = createFlows(shell);
  const demo = createDemo(shell, flows, {
    fetchFile: deps.fetchFile ?? ((path, signal) => fetch(path, { signal })),
    random: () => Math.random(),
  });
  const hotkeyHandler = { current: (_payload: unknown) => {} };
  const panels = createPanelHost(shell);
  let started = false;
  return {
    shell,
    flows,
    demo,
    panels,
    hotkeyHandler,
    applyBackgroundOpacity: (value) => applyOpacity(shell, value),
    start() {
      if (started) return;
      started = true;
      startUp(shell, {
        onHotkey: (payload) => hotkeyHandler.current(payload),
        // As the Quit action: a document saved in the panel a moment ago is written first.
        onExitRequested: () => {
          void panels
            .flushSettings()
            .then(() => deps.core.quitApp())
            .catch((error) => deps.console.error('Failed to quit app:', error));
        },
      });
    },
    dispose: () => shell.dispose(),
  };
}
