// Finished diagram pictures by everything that shapes them (source, direction, colours, size).
// The final view replaces the streamed one with the same diagrams: it shows them at once instead
// of laying them out again. Failed renders are not kept, so a Retry always renders.
import type { ThemeColours } from './colours';

const LIMIT = 32;
const pictures = new Map<string, string>();

export function diagramKey(source: string, direction: string | undefined, colours: ThemeColours, fontSize: number): string {
  return JSON.stringify([source, direction ?? '', fontSize, colours]);
}

export function cachedDiagram(key: string): string | undefined {
  const svg = pictures.get(key);
  if (svg !== undefined) {
    pictures.delete(key);
    pictures.set(key, svg);
  }
  return svg;
}

export function rememberDiagram(key: string, svg: string): void {
  pictures.delete(key);
  pictures.set(key, svg);
  if (pictures.size > LIMIT) pictures.delete(pictures.keys().next().value as string);
}

export function forgetDiagrams(): void {
  pictures.clear();
}
