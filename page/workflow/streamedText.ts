import type { TextStore } from '../streaming/streamStore';
import { createTextStore } from '../streaming/streamStore';

// The text the current generation has shown (or an iteration has received) so far.
export interface StreamedText extends TextStore {
  append(text: string): void;
}

export function createStreamedText(): StreamedText {
  const store = createTextStore();
  return { ...store, append: (text) => store.set(store.get() + text) };
}
