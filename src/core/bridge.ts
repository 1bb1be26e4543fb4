// The page's only door to the core: typed wrappers over the global the desktop layer injects.

export interface CoreEvent<T> {
  event: string;
  payload: T;
}

export type Unlisten = () => Promise<void>;

interface TindrelGlobal {
  invoke(name: string, args?: unknown): Promise<unknown>;
  listen(event: string, cb: (e: CoreEvent<unknown>) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __TINDREL__?: TindrelGlobal;
  }
}

function core(): TindrelGlobal {
  const g = window.__TINDREL__;
  if (!g) throw new Error('The Tindrel core is not available in this page');
  return g;
}

// Resolves with the command's reply; rejects with the core's message text.
export async function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await core().invoke(name, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  }
}

export async function listen<T>(event: string, cb: (e: CoreEvent<T>) => void): Promise<Unlisten> {
  return core().listen(event, cb as (e: CoreEvent<unknown>) => void);
}

export function showWindow(): Promise<void> {
  return invoke<void>('plugin:window|show');
}
