// Finished diagram pictures by everything that shapes them (source, direction, colours, size).
// The final view replaces the streamed one with the same diagrams: it shows them at once instead
// of laying them out again. Failed renders are not kept, so a Retry always renders.
// Beside them, the newest renderer output of each chart by what shapes its layout (source,
// direction, size; not colours), from which a theme change recolours it (recolour.ts).
import type { ThemeColours } from './colours';
import type { DrawnLayout } from './recolour';
import { registerAnswerCache } from '../answerCaches';

const LIMIT = 32;

// The least recently used entry leaves first.
class Kept<V> {
  private readonly entries = new Map<string, V>();

  get(key: string): V | undefined {
    const value = this.entries.get(key);
    if (value !== undefined) {
      this.entries.delete(key);
      this.entries.set(key, value);
    }
    return value;
  }

  set(key: string, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, value);
    if (this.entries.size > LIMIT) this.entries.delete(this.entries.keys().next().value as string);
  }

  clear(): void {
    this.entries.clear();
  }
}

const pictures = new Kept<string>();
const layouts = new Kept<DrawnLayout>();

export function diagramKey(
  source: string,
  direction: string | undefined,
  colours: ThemeColours,
  fontSize: number,
): string {
  return JSON.stringify([source, direction ?? '', fontSize, colours]);
}

export function cachedDiagram(key: string): string | undefined {
  return pictures.get(key);
}

export function rememberDiagram(key: string, svg: string): void {
  pictures.set(key, svg);
}

export function layoutKey(source: string, direction: string | undefined, fontSize: number): string {
  return JSON.stringify([source, direction ?? '', fontSize]);
}

export function keptLayout(key: string): DrawnLayout | undefined {
  return layouts.get(key);
}

export function keepLayout(key: string, layout: DrawnLayout): void {
  layouts.set(key, layout);
}

export function forgetDiagrams(): void {
  pictures.clear();
  layouts.clear();
}

registerAnswerCache(forgetDiagrams);
