// The framework built-ins the page uses: the current window, its monitor, the application's
// version and the system browser. Positions and sizes come back in physical pixels; set_position
// takes logical ones.
import { invoke, listen, type CoreEvent, type Unlisten } from './transport';
import { EVENTS } from './events';
import type { Monitor, PhysicalPosition, PhysicalSize } from './types';

export const currentWindow = {
  show: () => invoke<null>('plugin:window|show'),
  close: () => invoke<null>('plugin:window|close'),
  minimize: () => invoke<null>('plugin:window|minimize'),
  startDragging: () => invoke<null>('plugin:window|start_dragging'),
  setPosition: (x: number, y: number) => invoke<null>('plugin:window|set_position', { x, y }),
  scaleFactor: () => invoke<number>('plugin:window|scale_factor'),
  outerPosition: () => invoke<PhysicalPosition>('plugin:window|outer_position'),
  outerSize: () => invoke<PhysicalSize>('plugin:window|outer_size'),
  currentMonitor: () => invoke<Monitor | null>('plugin:window|current_monitor'),
  onMoved: (cb: (e: CoreEvent<PhysicalPosition>) => void): Promise<Unlisten> => listen(EVENTS.windowMoved, cb),
  onResized: (cb: (e: CoreEvent<PhysicalSize>) => void): Promise<Unlisten> => listen(EVENTS.windowResized, cb),
} as const;

export const getVersion = () => invoke<string>('plugin:app|version');

// The core opens only addresses inside the opener's scope (http, https, mailto, tel).
export const openUrl = (url: string) => invoke<null>('plugin:opener|open_url', { url });
