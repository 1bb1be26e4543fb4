// Subscribes App to the hotkeys once; every event reads the table of the latest render.
import { useEffect, useRef, useState } from 'react';
import type { AppController } from './controller';
import { createHotkeyHandler } from './hotkeys';
import { createHotkeyOperations, type HotkeyOperations } from './hotkeyOperations';
import { buildHotkeyTable } from './hotkeyTable';
import type { AppState } from './state';

export function useHotkeyActions(controller: AppController, state: AppState): HotkeyOperations {
  const [ops] = useState(() => createHotkeyOperations(controller.shell, controller.applyBackgroundOpacity));
  const table = useRef(buildHotkeyTable(controller, ops, state));
  table.current = buildHotkeyTable(controller, ops, state);
  useEffect(() => {
    const { console: log } = controller.shell.deps;
    const handler = createHotkeyHandler(
      () => table.current,
      {
        now: () => Date.now(),
        setTimeout: (run, ms) => setTimeout(run, ms),
        clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
        setInterval: (run, ms) => setInterval(run, ms),
        clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
      },
      log,
    );
    controller.hotkeyHandler.current = handler.handle;
    return () => {
      handler.dispose();
      controller.hotkeyHandler.current = () => {};
    };
  }, [controller, ops]);
  return ops;
}
