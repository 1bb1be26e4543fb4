// The streamed text lives outside React state: only the components that read it (the streaming
// view, the status bar) re-render when it changes.
import { useCallback, useSyncExternalStore } from 'react';

export interface TextStore {
  get(): string;
  set(text: string): void;
  subscribe(listener: () => void): () => void;
}

export function createTextStore(initial = ''): TextStore {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(text) {
      if (text === value) return;
      value = text;
      for (const l of [...listeners]) l();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

// The whole text; re-renders on every change.
export function useStreamedText(store: TextStore): string {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

// A value derived from the text (its length, say); re-renders only when that value changes.
export function useStreamedValue<T>(store: TextStore, select: (text: string) => T): T {
  const read = useCallback(() => select(store.get()), [store, select]);
  return useSyncExternalStore(store.subscribe, read, read);
}
