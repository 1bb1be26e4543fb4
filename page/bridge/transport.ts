// The page's only door to the core. Everything else in the page goes through `invoke` and
// `listen`; tests and tools swap only the transport (the global the desktop layer injects).

export interface CoreEvent<T> {
  event: string;
  payload: T;
}

export type Unlisten = () => Promise<void>;

export interface CoreTransport {
  invoke(name: string, args?: unknown): Promise<unknown>;
  listen(event: string, cb: (e: CoreEvent<unknown>) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __TINDREL__?: CoreTransport;
  }
}

export const CORE_MISSING = 'The Tindrel core is not available in this page';

function transport(): CoreTransport {
  const t = window.__TINDREL__;
  // Raised in the page, so it is an Error and reads "Error: …" when shown.
  if (!t) throw new Error(CORE_MISSING);
  return t;
}

// Resolves with the command's reply. A core failure rejects with the core's plain message
// string (not an Error), so `String(error)` shows the message alone; texts shown to the user
// depend on that difference.
export function invoke<T>(name: string, args: object = {}): Promise<T> {
  try {
    return transport().invoke(name, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

// Subscribes to a core event; resolves with the function that ends the subscription once the
// core delivers the event to this page.
export function listen<T>(event: string, cb: (e: CoreEvent<T>) => void): Promise<Unlisten> {
  try {
    return transport().listen(event, cb as (e: CoreEvent<unknown>) => void);
  } catch (e) {
    return Promise.reject(e);
  }
}

// The text a failure shows: a core message as it stands, a page error as "Error: …".
export function errorText(error: unknown): string {
  return String(error);
}
