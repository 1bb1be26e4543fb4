import type { Store } from './store';
import { createStore } from './store';

// The text the current generation has shown (or an iteration has received) so far.
export interface StreamedText {
  get(): string;
  set(text: string): void;
  append(text: string): void;
  subscribe(listener: () => void): () => void;
}

export function createStreamedText(): StreamedText {
  const store: Store<{ text: string }> = createStore({ text: '' });
  return {
    get: () => store.get().text,
    set: (text) => {
      if (store.get().text !== text) store.set({ text });
    },
    append: (text) => store.set((s) => ({ text: s.text + text })),
    subscribe: store.subscribe,
  };
}
