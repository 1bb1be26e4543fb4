// Equality by content for the JSON-shaped values of an answer: the streaming view parses a fresh
// record at every step, and only a section whose content changed may draw again.
export function sameContent(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((v, i) => sameContent(v, other[i]));
  }
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every(
    (k) => Object.hasOwn(b, k) && sameContent((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]),
  );
}

// For React.memo: every property equal by content.
export function samePropsByContent<P extends object>(prev: P, next: P): boolean {
  return sameContent(prev, next);
}
