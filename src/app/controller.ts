// The shell and its flows, built once per page.
import type { ShellDeps } from './deps';
import type { Demo } from './demo';
import { createDemo } from './demo';
import type { Flows } from './flows';
import { createFlows } from './flows';
import type { Shell } from './shell';
import { createShell } from './shell';
import { applyOpacity, startUp } from './startup';

export interface AppController {
  shell: Shell;
  flows: Flows;
  demo: Demo;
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
  let started = false;
  return {
    shell,
    flows,
    demo,
    hotkeyHandler,
    applyBackgroundOpacity: (value) => applyOpacity(shell, value),
    start() {
      if (started) return;
      started = true;
      startUp(shell, { onHotkey: (payload) => hotkeyHandler.current(payload) });
    },
    dispose: () => shell.dispose(),
  };
}
