// The caches kept by an answer's content (Markdown, diagram pictures and layouts): each
// registers how it is emptied, and a new answer empties them all, so that the page holds the
// answer on screen and nothing of the ones before it. Kept apart from the caches themselves: the
// shell calls it without loading what draws the answers.
const clears = new Set<() => void>();

export function registerAnswerCache(clear: () => void): void {
  clears.add(clear);
}

export function forgetAnswerCaches(): void {
  for (const clear of clears) clear();
}
