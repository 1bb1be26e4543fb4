// The streamed answer's text that is still arriving: the string value the JSON text is cut in.
// Only that one can end in Markdown marks whose closing marks are still to come.
import { closeOpenMarks } from '../render/openMarks';

export type JsonPath = Array<string | number>;

type Level = { kind: 'object'; key: string | null; expectKey: boolean } | { kind: 'array'; index: number };

// Where the string value that the text ends inside stands, or null when the text does not end
// inside a string value (it ends between values, or inside a key).
export function openStringPath(text: string): JsonPath | null {
  const stack: Level[] = [];
  let start = -1;
  let isKey = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (start >= 0) {
      if (c === '\\') i++;
      else if (c === '"') {
        const top = stack[stack.length - 1];
        if (isKey && top?.kind === 'object') {
          try {
            top.key = JSON.parse(text.slice(start, i + 1)) as string;
          } catch {
            top.key = null;
          }
        }
        start = -1;
      }
      continue;
    }
    const top = stack[stack.length - 1];
    if (c === '"') {
      start = i;
      isKey = top?.kind === 'object' && top.expectKey;
    } else if (c === '{') stack.push({ kind: 'object', key: null, expectKey: true });
    else if (c === '[') stack.push({ kind: 'array', index: 0 });
    else if (c === '}' || c === ']') stack.pop();
    else if (c === ':' && top?.kind === 'object') top.expectKey = false;
    else if (c === ',' && top?.kind === 'object') top.expectKey = true;
    else if (c === ',' && top?.kind === 'array') top.index++;
  }
  if (start < 0 || isKey) return null;
  const path: JsonPath = [];
  for (const level of stack) {
    if (level.kind === 'array') path.push(level.index);
    else if (level.key === null) return null;
    else path.push(level.key);
  }
  return path;
}

// Texts drawn as code or as plain text, where marks are characters like any other.
const PLAIN = [/^code$/, /^data_model$/, /^api_design$/, /^complexity\.(time|space)$/, /^deep_dives\.\d+\.title$/];

function isMarkdown(path: JsonPath): boolean {
  const name = path.join('.');
  return !PLAIN.some((p) => p.test(name));
}

// The record with the Markdown text at `path` as it will read once complete; the objects along
// the path are copied, everything else is shared.
export function withOpenMarksClosed<T>(record: T, path: JsonPath | null): T {
  if (!path || path.length === 0 || !isMarkdown(path)) return record;
  const step = (value: unknown, depth: number): unknown => {
    if (depth === path.length) return typeof value === 'string' ? closeOpenMarks(value) : value;
    const key = path[depth];
    if (Array.isArray(value) && typeof key === 'number' && key < value.length) {
      const inner = step(value[key], depth + 1);
      if (inner === value[key]) return value;
      const copy = value.slice();
      copy[key] = inner;
      return copy;
    }
    if (value && typeof value === 'object' && !Array.isArray(value) && typeof key === 'string' && key in value) {
      const own = (value as Record<string, unknown>)[key];
      const inner = step(own, depth + 1);
      return inner === own ? value : { ...(value as Record<string, unknown>), [key]: inner };
    }
    return value;
  };
  return step(record, 0) as T;
}
