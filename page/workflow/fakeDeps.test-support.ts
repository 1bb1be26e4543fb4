// A scripted stand-in for the core and the window, for the shell's unit tests.
import { coreCommands, type Invoke } from '../bridge';
import type { TypewriterBuffer } from '../streaming/typewriter';
import type { ShellDeps } from './deps';

type Handler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export interface FakeCore {
  deps: ShellDeps;
  calls: Array<{ name: string; args: Record<string, unknown> }>;
  names(): string[];
  argsOf(name: string): Record<string, unknown> | undefined;
  // A reply for a command: a value, a function of the arguments, or a rejection via `fail`.
  reply(name: string, handler: Handler | unknown): void;
  // The next call of `name` waits on the returned deferred.
  hold<T = unknown>(name: string): Deferred<T>;
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
  logs: string[];
}

export const fail = (message: string) => () => Promise.reject(message);

export function fakeCore(overrides: Partial<ShellDeps> = {}): FakeCore {
  const handlers = new Map<string, Handler>();
  const held = new Map<string, Deferred[]>();
  const subs = new Map<string, Set<(e: { payload: unknown }) => void>>();
  const calls: FakeCore['calls'] = [];
  const logs: string[] = [];
  const record = (...args: unknown[]) => logs.push(args.map(String).join(' '));

  const listen = async (event: string, cb: (e: { payload: unknown }) => void) => {
    if (!subs.has(event)) subs.set(event, new Set());
    subs.get(event)!.add(cb);
    return async () => {
      subs.get(event)?.delete(cb);
    };
  };

  const invoke = async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args });
    const queue = held.get(name);
    if (queue && queue.length > 0) return queue.shift()!.promise;
    const h = handlers.get(name);
    return h ? h(args) : null;
  };

  const deps: ShellDeps = {
    core: coreCommands(invoke as Invoke),
    listen: listen as ShellDeps['listen'],
    async listenWithTypewriter(event, onUpdate, mounted, onReceive) {
      let text = '';
      let aborted = false;
      const buffer: TypewriterBuffer = {
        append(t) {
          if (aborted) return;
          text += t;
          onReceive?.(text);
          onUpdate(text);
        },
        finish: () => Promise.resolve(),
        abort() {
          aborted = true;
        },
      };
      const unlisten = await listen(event, (e) => {
        if (mounted()) buffer.append((e.payload as { content?: string })?.content ?? '');
      });
      return { buffer, unlisten };
    },
    window: {
      show: async () => {
        calls.push({ name: 'plugin:window|show', args: {} });
      },
      scaleFactor: async () => 2,
      outerPosition: async () => ({ x: 201, y: 99 }),
      outerSize: async () => ({ width: 1001, height: 1600 }),
      onMoved: (cb) => listen('test:moved', cb),
      onResized: (cb) => listen('test:resized', cb),
      setPosition: async (x, y) => {
        calls.push({ name: 'plugin:window|set_position', args: { x, y } });
      },
      currentMonitor: async () => ({ x: 0, y: 0, width: 3840, height: 2160 }),
    },
    getVersion: async () => {
      calls.push({ name: 'plugin:app|version', args: {} });
      return '1.4.1';
    },
    frame: () => Promise.resolve(),
    frameBeforeShow: () => Promise.resolve(),
    now: () => 1700000000000,
    console: { log: record, warn: record, error: record, group: record, groupEnd: () => {} },
    root: document.documentElement,
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15',
    prefersLight: () => false,
    ...overrides,
  };

  return {
    deps,
    calls,
    logs,
    names: () => calls.map((c) => c.name),
    argsOf: (name) => calls.find((c) => c.name === name)?.args,
    reply(name, handler) {
      handlers.set(name, typeof handler === 'function' ? (handler as Handler) : () => handler);
    },
    hold<T>(name: string) {
      const d = deferred<T>();
      if (!held.has(name)) held.set(name, []);
      held.get(name)!.push(d as Deferred);
      return d;
    },
    emit(event, payload) {
      for (const cb of [...(subs.get(event) ?? [])]) cb({ payload });
    },
    listeners: (event) => subs.get(event)?.size ?? 0,
  };
}

// Lets every pending promise callback run.
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
