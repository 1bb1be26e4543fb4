// What the shell needs from the outside world. The page wires the real core and window; tests
// pass fakes.
import type { Commands, PhysicalPosition, PhysicalSize, Unlisten } from '../bridge';
import type { TypewriterBuffer } from '../streaming/typewriter';

export interface CoreEventLike<T> {
  payload: T;
}

export interface WindowOps {
  show(): Promise<unknown>;
  scaleFactor(): Promise<number>;
  outerPosition(): Promise<PhysicalPosition>;
  outerSize(): Promise<PhysicalSize>;
  onMoved(cb: () => void): Promise<Unlisten>;
  onResized(cb: () => void): Promise<Unlisten>;
  // Logical pixels.
  setPosition(x: number, y: number): Promise<unknown>;
  currentMonitor(): Promise<MonitorArea | null>;
}

// The monitor's work area in physical pixels.
export interface MonitorArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ShellConsole {
  log(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
  group(...args: unknown[]): void;
  groupEnd(): void;
}

export interface ShellDeps {
  // The core's typed commands; tests build them over an invoke that records what goes out.
  core: Commands;
  listen<T>(event: string, cb: (e: CoreEventLike<T>) => void): Promise<Unlisten>;
  // A paced buffer fed by the named chunk event while `mounted()` holds.
  listenWithTypewriter(
    event: string,
    onUpdate: (shown: string) => void,
    mounted: () => boolean,
    onReceive?: (received: string) => void,
  ): Promise<{ buffer: TypewriterBuffer; unlisten: Unlisten }>;
  // A paced buffer without a subscription (the demo's replay); the streaming module's by default.
  // `onReceive`, when given, is told the whole text appended so far, ahead of what is shown.
  createTypewriter?(onUpdate: (shown: string) => void, onReceive?: (received: string) => void): TypewriterBuffer;
  // A same-origin read of an embedded file (the demo answers); `fetch` by default.
  fetchFile?(path: string, signal: AbortSignal): Promise<{ ok: boolean; text(): Promise<string> }>;
  window: WindowOps;
  getVersion(): Promise<string>;
  // Resolves at the next display frame.
  frame(): Promise<void>;
  // The same for the reveal, which waits for the page's first frames before the window is shown:
  // a page that gets frames unseen waits for them however long the first one takes.
  frameBeforeShow(): Promise<void>;
  now(): number;
  console: ShellConsole;
  root: HTMLElement;
  userAgent: string;
  prefersLight(): boolean;
}
